#include "SkeinwellRuntime/Recognition/LeftOutFragments.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::LeftOutFragments {

namespace {

bool isInk(std::uint8_t value)
{
    return value < 128;
}

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Dark pixels per row (`acrossRows`) or per column of `box`.
std::vector<int> inkProfile(const GreyPage& page, const Box& box, bool acrossRows)
{
    std::vector<int> ink(static_cast<std::size_t>(acrossRows ? box.bottom - box.top : box.right - box.left), 0);
    for (int y = box.top; y < box.bottom; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        for (int x = box.left; x < box.right; ++x) {
            if (isInk(row[x]))
                ++ink[static_cast<std::size_t>(acrossRows ? y - box.top : x - box.left)];
        }
    }
    return ink;
}

// The stretches of `ink` that hold some, apart by at least `gap` empty
// entries, each from its first to past its last inked entry.
std::vector<std::pair<int, int>> inkedStretches(const std::vector<int>& ink, int gap)
{
    std::vector<std::pair<int, int>> stretches;
    int blank = 0;
    for (int i = 0; i < static_cast<int>(ink.size()); ++i) {
        if (ink[static_cast<std::size_t>(i)] == 0) {
            ++blank;
            continue;
        }
        if (stretches.empty() || blank >= gap)
            stretches.emplace_back(i, i + 1);
        else
            stretches.back().second = i + 1;
        blank = 0;
    }
    return stretches;
}

// Cutting ends here at the latest; real pages need a handful of rounds.
constexpr int deepestCut = 16;

// Cuts `box` at blanks running across it (`rowGap` tall) or down it
// (`columnGap` wide) until none is left, adding the boxes of ink that
// remain, tight around it.
void cut(const GreyPage& page, Box box, int rowGap, int columnGap, int depth, std::vector<Box>& found)
{
    const auto rows = inkedStretches(inkProfile(page, box, true), rowGap);
    if (rows.empty())
        return;
    const int top = box.top;
    if (rows.size() > 1 && depth < deepestCut) {
        for (const auto& [from, to] : rows)
            cut(page, {box.left, top + from, box.right, top + to}, rowGap, columnGap, depth + 1, found);
        return;
    }
    box.top = top + rows.front().first;
    box.bottom = top + rows.back().second;
    const auto columns = inkedStretches(inkProfile(page, box, false), columnGap);
    const int left = box.left;
    if (columns.size() > 1 && depth < deepestCut) {
        for (const auto& [from, to] : columns)
            cut(page, {left + from, box.top, left + to, box.bottom}, rowGap, columnGap, depth + 1, found);
        return;
    }
    box.left = left + columns.front().first;
    box.right = left + columns.back().second;
    found.push_back(box);
}

int inkIn(const GreyPage& page, const Box& box)
{
    int ink = 0;
    for (const int count : inkProfile(page, box, true))
        ink += count;
    return ink;
}

// The line with text whose row `box` stands on and whose end it lies
// beside, nearer than half the line's height.
std::optional<std::size_t> lineBeside(const Box& box, const std::vector<PixelLine>& lines)
{
    const int middle = (box.top + box.bottom) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PixelLine& line = lines[i];
        if (middle < line.top || middle >= line.bottom || Text::trimmed(line.text).empty())
            continue;
        const int near = (line.bottom - line.top) / 2;
        if ((box.left >= line.right && box.left - line.right < near)
            || (box.right <= line.left && line.left - box.right < near))
            return i;
    }
    return std::nullopt;
}

int rowGapFor(int lineHeight)
{
    return std::max(1, lineHeight / 5);
}

} // namespace

std::optional<int> lineHeight(const std::vector<PixelLine>& lines)
{
    std::vector<int> heights;
    for (const auto& line : lines) {
        if (!Text::trimmed(line.text).empty())
            heights.push_back(line.bottom - line.top);
    }
    if (heights.empty())
        return std::nullopt;
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

bool holdsStackedRows(const GreyPage& page, const PixelLine& line, int lineHeight)
{
    const Box box{std::clamp(line.left, 0, page.width), std::clamp(line.top, 0, page.height),
        std::clamp(line.right, 0, page.width), std::clamp(line.bottom, 0, page.height)};
    if (box.bottom - box.top <= 2 * lineHeight || box.right <= box.left)
        return false;
    const auto rows = inkedStretches(inkProfile(page, box, true), rowGapFor(lineHeight));
    return std::count_if(rows.begin(), rows.end(), [lineHeight](const std::pair<int, int>& row) {
        return row.second - row.first >= shortestRowShare * lineHeight;
    }) >= 2;
}

std::vector<Fragment> fragments(const GreyPage& leftOut, const std::vector<PixelLine>& lines, int lineHeight)
{
    if (leftOut.width <= 0 || leftOut.height <= 0 || lineHeight <= 0)
        return {};
    std::vector<Box> boxes;
    cut(leftOut, {0, 0, leftOut.width, leftOut.height}, rowGapFor(lineHeight), lineHeight, 0, boxes);
    std::vector<Fragment> beside, alone;
    for (const auto& box : boxes) {
        if (inkIn(leftOut, box) < smallestFragmentInk)
            continue;
        if (const auto line = lineBeside(box, lines)) {
            beside.push_back({box.left, box.top, box.right, box.bottom, line});
            continue;
        }
        const int height = box.bottom - box.top;
        if (height >= shortestRowShare * lineHeight && height <= tallestFragmentShare * lineHeight)
            alone.push_back({box.left, box.top, box.right, box.bottom, std::nullopt});
    }
    std::move(alone.begin(), alone.end(), std::back_inserter(beside));
    if (beside.size() > mostFragments)
        beside.resize(mostFragments);
    return beside;
}

} // namespace skeinwell::LeftOutFragments
