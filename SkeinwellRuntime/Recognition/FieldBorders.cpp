#include "SkeinwellRuntime/Recognition/FieldBorders.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace skeinwell::FieldBorders {

namespace {

constexpr std::uint8_t background = 255;

std::uint8_t valueAt(const GreyPage& page, int x, int y)
{
    return page
        .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) + static_cast<std::size_t>(x)];
}

bool near(int a, int b) { return std::abs(a - b) <= greyTolerance; }

// A bar of side-dark pixels, right and bottom exclusive, with its grey in
// the screenshot.
struct Bar {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    std::uint8_t grey = 0;

    int height() const { return bottom - top; }
};

// Whether the run of rows [top, bottom) of column `x` has one grey in
// `grey`, apart from the rows at its ends that may bend into a rounded
// corner, smoothed.
bool isOneGrey(const GreyPage& grey, int x, int top, int bottom)
{
    const int middle = valueAt(grey, x, (top + bottom) / 2);
    for (int y = top + cornerReach / 2; y < bottom - cornerReach / 2; ++y) {
        if (!near(valueAt(grey, x, y), middle))
            return false;
    }
    return true;
}

// Every column's runs of side-dark pixels as tall as a side and of one
// grey, as bars one column wide, top to bottom as they end.
std::vector<Bar> sideTallRuns(const GreyPage& page, const GreyPage& grey)
{
    std::vector<Bar> runs;
    std::vector<int> runStart(static_cast<std::size_t>(page.width), -1);
    const auto endRun = [&](int x, int end) {
        auto& start = runStart[static_cast<std::size_t>(x)];
        const int height = end - start;
        if (height >= shortestSide && height <= tallestSide && isOneGrey(grey, x, start, end))
            runs.push_back({x, x + 1, start, end, valueAt(grey, x, (start + end) / 2)});
        start = -1;
    };
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const bool dark = valueAt(page, x, y) < lightestSide;
            auto& start = runStart[static_cast<std::size_t>(x)];
            if (dark && start < 0)
                start = y;
            else if (!dark && start >= 0)
                endRun(x, y);
        }
    }
    for (int x = 0; x < page.width; ++x) {
        if (runStart[static_cast<std::size_t>(x)] >= 0)
            endRun(x, page.height);
    }
    return runs;
}

// The runs of neighbouring columns over the same rows made one bar (a
// row more or less where a rounded corner bends away); bars wider than a
// side are left out.
std::vector<Bar> sideBars(std::vector<Bar> runs, int width)
{
    std::sort(runs.begin(), runs.end(), [](const Bar& a, const Bar& b) { return a.left < b.left; });
    std::vector<Bar> bars;
    // The bars that end at each column, by their index in `bars`.
    std::vector<std::vector<std::size_t>> endingAt(static_cast<std::size_t>(width) + 1);
    for (const auto& run : runs) {
        auto& before = endingAt[static_cast<std::size_t>(run.left)];
        const auto joined = std::find_if(before.begin(), before.end(), [&](std::size_t i) {
            return std::abs(bars[i].top - run.top) <= 1 && std::abs(bars[i].bottom - run.bottom) <= 1;
        });
        std::size_t index = bars.size();
        if (joined != before.end()) {
            index = *joined;
            before.erase(joined);
            Bar& bar = bars[index];
            bar.right = run.right;
            bar.top = std::min(bar.top, run.top);
            bar.bottom = std::max(bar.bottom, run.bottom);
        } else {
            bars.push_back(run);
        }
        endingAt[static_cast<std::size_t>(run.right)].push_back(index);
    }
    std::erase_if(bars, [](const Bar& bar) { return bar.right - bar.left > widestSide; });
    return bars;
}

// Whether `grey` shows a row of `side`'s grey at `y` all the way from
// `left` to `right` (exclusive).
bool joinsAt(const GreyPage& grey, int left, int right, int y, int side)
{
    if (y < 0 || y >= grey.height)
        return false;
    for (int x = left; x < right; ++x) {
        if (!near(valueAt(grey, x, y), side))
            return false;
    }
    return true;
}

std::optional<int> joiningRow(const GreyPage& grey, int left, int right, std::pair<int, int> rows, int side)
{
    for (int y = rows.first; y < rows.second; ++y) {
        if (joinsAt(grey, left, right, y, side))
            return y;
    }
    return std::nullopt;
}

// Whether the bar's grey differs from the screenshot's on both sides of
// it: the edge of a letter, smoothed into the background, is a bar of a
// grey close to the background's, which the background then "joins".
bool standsOut(const GreyPage& grey, const Bar& bar)
{
    const int middle = (bar.top + bar.bottom) / 2;
    return bar.left > 0 && bar.right < grey.width && !near(valueAt(grey, bar.left - 1, middle), bar.grey)
        && !near(valueAt(grey, bar.right, middle), bar.grey);
}

// A field's side: a bar joined at its top and at its bottom to rows of its
// grey that go on towards the field's inside, `inward` (1: to the right,
// -1: to the left).
struct Side {
    Bar bar;
    int inward = 1;
    int topRow = 0;
    int bottomRow = 0;
};

// The columns [from, to) over which a side's top and bottom must show its
// grey: past the reach of a rounded corner, at least as far as the side is
// tall (the arms of an "E" or a "[" are shorter, and so are a check
// box's top and bottom).
std::pair<int, int> ruleStretch(const Bar& bar, int inward)
{
    const int length = std::max(bar.height(), shortestSide);
    if (inward > 0)
        return {bar.right + cornerReach, bar.right + cornerReach + length};
    return {bar.left - cornerReach - length, bar.left - cornerReach};
}

std::optional<Side> sideOf(const GreyPage& grey, const Bar& bar)
{
    if (!standsOut(grey, bar))
        return std::nullopt;
    for (const int inward : {1, -1}) {
        const auto [from, to] = ruleStretch(bar, inward);
        if (from < 0 || to > grey.width)
            continue;
        // A rounded corner ends the side's bar up to its reach short of
        // the top and bottom; a square one, or a rule that parts a field
        // from its button, reaches them.
        const auto topRow = joiningRow(grey, from, to, {bar.top - cornerReach, bar.top + 3}, bar.grey);
        const auto bottomRow = joiningRow(grey, from, to, {bar.bottom - 3, bar.bottom + cornerReach}, bar.grey);
        if (topRow && bottomRow)
            return Side{bar, inward, *topRow, *bottomRow};
    }
    return std::nullopt;
}

std::uint8_t& pixelAt(GreyPage& page, int x, int y)
{
    return page
        .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) + static_cast<std::size_t>(x)];
}

// Clears the pixels of `page` in [left, right) × [top, bottom) that are no
// darker than the outline (`outline`, its value in the page): the smoothed
// bend of a corner, where text that comes close keeps its ink.
void clearCorner(GreyPage& page, int left, int right, int top, int bottom, int outline)
{
    for (int y = std::max(0, top); y < std::min(page.height, bottom); ++y) {
        for (int x = std::max(0, left); x < std::min(page.width, right); ++x) {
            if (pixelAt(page, x, y) >= outline - greyTolerance)
                pixelAt(page, x, y) = background;
        }
    }
}

// Clears the rows about `row` that join the side in `grey` (a top or
// bottom as thick as a side, where the page kept it), from past the
// corner's reach on to where the rule ends.
void clearRule(GreyPage& page, const GreyPage& grey, const Side& side, int row)
{
    const auto [from, to] = ruleStretch(side.bar, side.inward);
    for (int y = row - widestSide; y <= row + widestSide; ++y) {
        if (!joinsAt(grey, from, to, y, side.bar.grey))
            continue;
        for (int x = side.inward > 0 ? from : to - 1;
             x >= 0 && x < page.width && near(valueAt(grey, x, y), side.bar.grey); x += side.inward)
            pixelAt(page, x, y) = background;
    }
}

void clearSide(GreyPage& page, const GreyPage& grey, const Side& side)
{
    const Bar& bar = side.bar;
    const int outline = valueAt(page, bar.left, (bar.top + bar.bottom) / 2);
    for (int y = bar.top; y < bar.bottom; ++y) {
        for (int x = bar.left; x < bar.right; ++x)
            pixelAt(page, x, y) = background;
    }
    clearRule(page, grey, side, side.topRow);
    clearRule(page, grey, side, side.bottomRow);
    // The bends between the side and the top and bottom.
    const int left = side.inward > 0 ? bar.left - 1 : bar.left - cornerReach;
    const int right = side.inward > 0 ? bar.right + cornerReach : bar.right + 1;
    const int lastRow = bar.bottom - 1;
    clearCorner(page, left, right, std::min(side.topRow, bar.top) - 1, std::max(side.topRow, bar.top) + 2, outline);
    clearCorner(
        page, left, right, std::min(side.bottomRow, lastRow) - 1, std::max(side.bottomRow, lastRow) + 2, outline);
}

} // namespace

GreyPage withoutFieldBorders(GreyPage page, const GreyPage& grey)
{
    if (grey.width != page.width || grey.height != page.height)
        return page;
    std::vector<Side> sides;
    for (const auto& bar : sideBars(sideTallRuns(page, grey), page.width)) {
        if (auto side = sideOf(grey, bar))
            sides.push_back(*side);
    }
    for (const auto& side : sides)
        clearSide(page, grey, side);
    return page;
}

} // namespace skeinwell::FieldBorders
