#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::ScreenTextPage {

namespace {

// What counts as ink on a page of dark text on white.
bool isInk(std::uint8_t value)
{
    return value < 128;
}

// Rec. 709 luma in 8 bits, from the raster's red, green and blue.
std::uint8_t luma(const std::uint8_t* pixel)
{
    return static_cast<std::uint8_t>((pixel[0] * 54 + pixel[1] * 183 + pixel[2] * 19) >> 8);
}

} // namespace

GreyPage greyOf(const RasterImage& image)
{
    GreyPage page{image.width(), image.height(), {}};
    page.pixels.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height));
    auto* out = page.pixels.data();
    for (int y = 0; y < page.height; ++y) {
        const auto row = image.row(y);
        for (int x = 0; x < page.width; ++x)
            *out++ = luma(row.data() + 4 * x);
    }
    return page;
}

namespace {

// Backgrounds are found on a grid of small tiles: each tile's background is
// the most common grey (in bins of four grey levels) of the square of tiles
// around it, 40 pixels a side: wide enough that the ink of large bold
// digits never outnumbers their background, narrow enough for a table's
// header row or a button to keep its own.
constexpr int tileSide = 8;
constexpr int tileReach = 2;
constexpr int binShift = 2;
constexpr int bins = 256 >> binShift;

// A row of at least this many pixels of one grey is background: longer than
// the horizontal strokes of ordinary screen text.
constexpr int backgroundRun = 32;

using Histogram = std::array<std::uint16_t, bins>;

// One histogram of grey bins per tile.
std::vector<Histogram> tileHistograms(const GreyPage& page, int tilesAcross, int tilesDown)
{
    std::vector<Histogram> histograms(static_cast<std::size_t>(tilesAcross) * tilesDown, Histogram{});
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        Histogram* tileRow = histograms.data() + static_cast<std::size_t>(y / tileSide) * tilesAcross;
        for (int x = 0; x < page.width; ++x)
            ++tileRow[x / tileSide][row[x] >> binShift];
    }
    return histograms;
}

// The histograms summed over the tiles within `tileReach` along one axis.
std::vector<Histogram> summedAlong(const std::vector<Histogram>& histograms, int tilesAcross, int tilesDown, bool across)
{
    std::vector<Histogram> sums(histograms.size(), Histogram{});
    for (int ty = 0; ty < tilesDown; ++ty) {
        for (int tx = 0; tx < tilesAcross; ++tx) {
            Histogram& sum = sums[static_cast<std::size_t>(ty) * tilesAcross + tx];
            const int at = across ? tx : ty;
            const int count = across ? tilesAcross : tilesDown;
            for (int n = std::max(0, at - tileReach); n <= std::min(count - 1, at + tileReach); ++n) {
                const Histogram& add = across ? histograms[static_cast<std::size_t>(ty) * tilesAcross + n]
                                              : histograms[static_cast<std::size_t>(n) * tilesAcross + tx];
                for (int bin = 0; bin < bins; ++bin)
                    sum[bin] = static_cast<std::uint16_t>(sum[bin] + add[bin]);
            }
        }
    }
    return sums;
}

std::vector<std::uint8_t> tileBackgrounds(const GreyPage& page, int tilesAcross, int tilesDown)
{
    const auto around = summedAlong(summedAlong(tileHistograms(page, tilesAcross, tilesDown), tilesAcross,
                                        tilesDown, true),
        tilesAcross, tilesDown, false);
    std::vector<std::uint8_t> backgrounds(around.size());
    for (std::size_t tile = 0; tile < around.size(); ++tile) {
        const auto mode = std::max_element(around[tile].begin(), around[tile].end()) - around[tile].begin();
        backgrounds[tile] = static_cast<std::uint8_t>((mode << binShift) + (1 << binShift) / 2);
    }
    return backgrounds;
}

bool sharesRow(const PixelLine& a, const PixelLine& b)
{
    const int middleA = (a.top + a.bottom) / 2;
    const int middleB = (b.top + b.bottom) / 2;
    return middleA >= b.top && middleA < b.bottom && middleB >= a.top && middleB < a.bottom;
}

bool overlapSideBySide(const PixelLine& a, const PixelLine& b)
{
    return a.left < b.right && b.left < a.right;
}

} // namespace

GreyPage darkTextOnLight(const RasterImage& image)
{
    return darkTextOnLight(greyOf(image));
}

namespace {

// A column of at least this many pixels of one grey is a rule or a
// panel's side: taller than the stems of any text but headings'.
constexpr int ruleRun = 40;
// Text lies at most this far from the background rows above and below it.
constexpr int backgroundReach = 40;
// No background known for a pixel from the runs around it.
constexpr std::int16_t unknownBackground = -1;

// Marks the pixels of `page` that are background by themselves: rows of at
// least `backgroundRun` pixels of one grey and columns of at least
// `ruleRun`.
std::vector<std::uint8_t> backgroundRuns(const GreyPage& page)
{
    std::vector<std::uint8_t> runs(page.pixels.size(), 0);
    for (int y = 0; y < page.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * page.width;
        const std::uint8_t* row = page.pixels.data() + at;
        for (int x = 0; x < page.width;) {
            int end = x + 1;
            while (end < page.width && row[end] == row[x])
                ++end;
            if (end - x >= backgroundRun)
                std::fill(runs.begin() + static_cast<std::ptrdiff_t>(at) + x,
                    runs.begin() + static_cast<std::ptrdiff_t>(at) + end, std::uint8_t(1));
            x = end;
        }
    }
    std::vector<int> length(static_cast<std::size_t>(page.width), 0);
    const auto markColumn = [&](int x, int end) {
        const int run = length[static_cast<std::size_t>(x)];
        if (run >= ruleRun) {
            for (int y = end - run; y < end; ++y)
                runs[static_cast<std::size_t>(y) * page.width + x] = 1;
        }
    };
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        const std::uint8_t* above = y > 0 ? row - page.width : nullptr;
        for (int x = 0; x < page.width; ++x) {
            if (above && row[x] == above[x]) {
                ++length[static_cast<std::size_t>(x)];
                continue;
            }
            markColumn(x, y);
            length[static_cast<std::size_t>(x)] = 1;
        }
    }
    for (int x = 0; x < page.width; ++x)
        markColumn(x, page.height);
    return runs;
}

// For every pixel, the grey of the nearest background run above it in its
// column, when one lies within reach.
std::vector<std::int16_t> backgroundsAbove(const GreyPage& page, const std::vector<std::uint8_t>& runs)
{
    std::vector<std::int16_t> found(page.pixels.size(), unknownBackground);
    std::vector<std::int16_t> grey(static_cast<std::size_t>(page.width), unknownBackground);
    std::vector<int> at(static_cast<std::size_t>(page.width), 0);
    for (int y = 0; y < page.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * page.width;
        for (int x = 0; x < page.width; ++x) {
            const auto column = static_cast<std::size_t>(x);
            if (runs[row + column]) {
                grey[column] = page.pixels[row + column];
                at[column] = y;
            } else if (grey[column] != unknownBackground && y - at[column] <= backgroundReach) {
                found[row + column] = grey[column];
            }
        }
    }
    return found;
}

} // namespace

GreyPage darkTextOnLight(GreyPage page)
{
    const int tilesAcross = (page.width + tileSide - 1) / tileSide;
    const int tilesDown = (page.height + tileSide - 1) / tileSide;
    const auto backgrounds = tileBackgrounds(page, tilesAcross, tilesDown);
    const auto runs = backgroundRuns(page);
    const auto above = backgroundsAbove(page, runs);
    // From the bottom up, so the runs below a pixel are known when it is
    // drawn; a pixel is only ever read before it is drawn.
    std::vector<std::int16_t> below(static_cast<std::size_t>(page.width), unknownBackground);
    std::vector<int> belowAt(static_cast<std::size_t>(page.width), 0);
    for (int y = page.height - 1; y >= 0; --y) {
        const std::size_t at = static_cast<std::size_t>(y) * page.width;
        std::uint8_t* row = page.pixels.data() + at;
        const std::uint8_t* tileRow = backgrounds.data() + static_cast<std::size_t>(y / tileSide) * tilesAcross;
        for (int x = 0; x < page.width; ++x) {
            const auto column = static_cast<std::size_t>(x);
            // A long run of one grey is background whatever the tile says:
            // this keeps the edge of a panel from turning into a bar where
            // a tile reaches over it.
            if (runs[at + column]) {
                below[column] = row[x];
                belowAt[column] = y;
                row[x] = 255;
                continue;
            }
            // Between two runs of one grey, that grey is the background: a
            // badge or a button too small for a tile of its own keeps its
            // fill, and its white label turns dark.
            const int up = above[at + column];
            const int down = belowAt[column] - y <= backgroundReach ? below[column] : unknownBackground;
            const int background = up != unknownBackground && down != unknownBackground && std::abs(up - down) <= 4
                ? (up + down) / 2
                : tileRow[x / tileSide];
            const int distance = std::abs(int(row[x]) - background);
            row[x] = static_cast<std::uint8_t>(255 - std::min(255, distance));
        }
    }
    return page;
}

namespace {

// A run of ink on one row, right exclusive, and the first row of the stack
// of identical runs it ends.
struct InkRun {
    int left;
    int right;
    int top;
};

// The maximal runs of ink on row `y` of `page` as wide as a cursor block
// may be, each continuing the stack of `above` (the runs of the row above,
// left to right) with the same columns.
std::vector<InkRun> cursorWideRuns(const GreyPage& page, int y, const std::vector<InkRun>& above)
{
    std::vector<InkRun> runs;
    const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
    auto stack = above.begin();
    for (int x = 0; x < page.width;) {
        if (!isInk(row[x])) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < page.width && isInk(row[x]))
            ++x;
        const int width = x - left;
        if (width < narrowestCursorBlock || width > widestCursorBlock)
            continue;
        while (stack != above.end() && stack->left < left)
            ++stack;
        const bool continues = stack != above.end() && stack->left == left && stack->right == x;
        runs.push_back({left, x, continues ? stack->top : y});
    }
    return runs;
}

// Whether row `y` of `page` is ink from `left` to `right` (exclusive).
bool inkAcross(const GreyPage& page, int y, int left, int right)
{
    const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
    return std::all_of(row + left, row + right, isInk);
}

// Whether the stack `run` ending above row `bottom` is a block cursor: of
// its shape, the last ink of its rows (it follows what was typed), and with
// no stroke as wide as it within half its height above or below, where the
// rest of a letter would be (the flag and the foot of a bold "1", the bar
// of a "T", the dot of an "i").
bool isCursorBlock(const GreyPage& page, const InkRun& run, int bottom)
{
    const int width = run.right - run.left;
    const int height = bottom - run.top;
    if (height < shortestCursorBlock || height < leastCursorBlockAspect * width
        || height > mostCursorBlockAspect * width)
        return false;
    for (int y = std::max(0, run.top - height / 2); y < std::min(page.height, bottom + height / 2); ++y) {
        if ((y < run.top || y >= bottom) && inkAcross(page, y, run.left, run.right))
            return false;
    }
    for (int y = run.top; y < bottom; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        if (std::any_of(row + run.right, row + page.width, isInk))
            return false;
    }
    return true;
}

void clearStack(GreyPage& page, const InkRun& run, int bottom)
{
    for (int y = run.top; y < bottom; ++y) {
        std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        std::fill(row + run.left, row + run.right, std::uint8_t(255));
    }
}

} // namespace

GreyPage withoutCursorBlocks(GreyPage page)
{
    std::vector<InkRun> above;
    for (int y = 0; y <= page.height; ++y) {
        auto runs = y < page.height ? cursorWideRuns(page, y, above) : std::vector<InkRun>();
        // A stack of the row above that this row does not continue ends there.
        auto next = runs.begin();
        for (const auto& run : above) {
            while (next != runs.end() && next->left < run.left)
                ++next;
            const bool continued = next != runs.end() && next->left == run.left && next->right == run.right;
            if (!continued && isCursorBlock(page, run, y))
                clearStack(page, run, y);
        }
        above = std::move(runs);
    }
    return page;
}

namespace {

// Columns [left, right) that are ink on rows [top, bottom) and on no row
// next to them.
struct InkBar {
    int left;
    int right;
    int top;
    int bottom;
};

bool inkAt(const GreyPage& page, int x, int y)
{
    return isInk(page.pixels[static_cast<std::size_t>(y) * page.width + x]);
}

// The runs of ink down single columns as tall as a caret may be, side by
// side runs over the same rows joined into one bar.
std::vector<InkBar> caretTallBars(const GreyPage& page)
{
    std::vector<InkBar> runs;
    std::vector<int> start(page.width, -1);
    for (int y = 0; y <= page.height; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        for (int x = 0; x < page.width; ++x) {
            if (y < page.height && isInk(row[x])) {
                if (start[x] < 0)
                    start[x] = y;
                continue;
            }
            if (start[x] < 0)
                continue;
            const int height = y - start[x];
            if (height >= shortestCaretBar && height <= tallestCaretBar)
                runs.push_back({x, x + 1, start[x], y});
            start[x] = -1;
        }
    }
    std::ranges::sort(runs, {}, [](const InkBar& run) { return std::tuple(run.top, run.bottom, run.left); });
    std::vector<InkBar> bars;
    for (const InkBar& run : runs) {
        if (!bars.empty() && bars.back().top == run.top && bars.back().bottom == run.bottom
            && bars.back().right == run.left)
            bars.back().right = run.right;
        else
            bars.push_back(run);
    }
    return bars;
}

// Whether no ink lies beside the first and last rows of `bar`, where a
// rectangle's side meets its top and bottom.
bool endsFree(const GreyPage& page, const InkBar& bar)
{
    for (const int x : {bar.left - 1, bar.right}) {
        if (x >= 0 && x < page.width && (inkAt(page, x, bar.top) || inkAt(page, x, bar.bottom - 1)))
            return false;
    }
    return true;
}

// How many pixels of ink the columns within `reach` of `bar` on either
// side hold on row `y`.
int inkBeside(const GreyPage& page, const InkBar& bar, int reach, int y)
{
    const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
    return static_cast<int>(std::count_if(row + std::max(0, bar.left - reach), row + bar.left, isInk)
        + std::count_if(row + bar.right, row + std::min(page.width, bar.right + reach), isInk));
}

// Where the text beside `bar` stands: from the first to the last row that
// holds at least `busyRowShare` of the ink of its busiest row, its x-height
// (or the top of its capitals) and its baseline. The rows above and below
// hold only the ascenders and descenders of some letters. The row below the
// bar counts too: the stem of a small "t" ends a row above the baseline,
// where its foot turns.
struct TextRows {
    int top;
    int baseline;
};

constexpr double busyRowShare = 0.25;

std::optional<TextRows> textRowsBeside(const GreyPage& page, const InkBar& bar, int reach)
{
    std::vector<int> ink;
    for (int y = bar.top; y < std::min(page.height, bar.bottom + 1); ++y)
        ink.push_back(inkBeside(page, bar, reach, y));
    const int busiest = std::ranges::max(ink);
    if (busiest < 2)
        return std::nullopt;
    const auto busy = [&](int count) { return count >= busyRowShare * busiest; };
    const auto first = std::ranges::find_if(ink, busy);
    const auto last = std::ranges::find_if(ink.rbegin(), ink.rend(), busy);
    return TextRows{bar.top + static_cast<int>(first - ink.begin()), bar.top + static_cast<int>(ink.rend() - last) - 1};
}

// How many times as high above the baseline as the text beside it a caret
// reaches at least: the font's ascent is about 1.25 times the height of its
// capitals and 1.7 times that of its small letters, and the stem of a "p"
// or "q" is as high as the small letters.
constexpr double tallerThanText = 1.15;

// Whether `bar` is a caret: a bar as narrow as one, ending free, that
// starts above the text beside it and ends below its baseline.
bool isCaret(const GreyPage& page, const InkBar& bar)
{
    const int height = bar.bottom - bar.top;
    if (bar.right - bar.left > widestCaretBar || !endsFree(page, bar))
        return false;
    const int reach = 2 * height;
    // A caret starts at the font's ascent, about a seventh of its height
    // above the tallest letters; a "|" reaches about as high as they do.
    const int clearance = std::max(2, height / 8);
    for (int y = bar.top; y < bar.top + clearance; ++y) {
        if (inkBeside(page, bar, reach, y) > 0)
            return false;
    }
    const auto text = textRowsBeside(page, bar, reach);
    if (!text)
        return false;
    // It ends at the font's descent, about a fifth of its height below the
    // baseline, where the stem of an "l", "t" or "1" ends.
    if (bar.bottom - 1 - text->baseline < clearance)
        return false;
    return bar.top < text->baseline - tallerThanText * (text->baseline - text->top);
}

} // namespace

GreyPage withoutCaretBars(GreyPage page)
{
    for (const InkBar& bar : caretTallBars(page)) {
        if (!isCaret(page, bar))
            continue;
        for (int y = bar.top; y < bar.bottom; ++y) {
            std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
            std::fill(row + bar.left, row + bar.right, std::uint8_t(255));
        }
    }
    return page;
}

namespace {

// A band a few characters wide; runs shorter than a readable capital are
// rules and borders, runs taller than any line of text are panels' sides.
constexpr int textBandWidth = 32;
constexpr int shortestTextRun = 5;
constexpr int tallestTextRun = 120;

void addTextRuns(const GreyPage& page, int left, int right, std::vector<int>& heights)
{
    int run = 0;
    for (int y = 0; y <= page.height; ++y) {
        const std::uint8_t* row
            = page.pixels.data() + static_cast<std::size_t>(std::min(y, page.height - 1)) * page.width;
        if (y < page.height && std::any_of(row + left, row + right, isInk)) {
            ++run;
            continue;
        }
        if (run >= shortestTextRun && run <= tallestTextRun)
            heights.push_back(run);
        run = 0;
    }
}

// Source positions of the enlarged page's pixel centres along one axis, in
// 1/256 pixel, within the source.
std::vector<int> sourcePositions(int enlarged, int original)
{
    std::vector<int> positions(static_cast<std::size_t>(enlarged));
    for (int i = 0; i < enlarged; ++i) {
        const double source = (i + 0.5) * original / enlarged - 0.5;
        positions[static_cast<std::size_t>(i)] = std::clamp(int(std::lround(source * 256)), 0, (original - 1) * 256);
    }
    return positions;
}

} // namespace

std::optional<int> typicalTextHeight(const GreyPage& page)
{
    if (page.width <= 0 || page.height <= 0)
        return std::nullopt;
    std::vector<int> heights;
    for (int left = 0; left < page.width; left += textBandWidth)
        addTextRuns(page, left, std::min(page.width, left + textBandWidth), heights);
    if (heights.empty())
        return std::nullopt;
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

double textScale(const GreyPage& page)
{
    const auto height = typicalTextHeight(page);
    if (!height)
        return 1;
    return std::clamp(textHeightForEngine / *height, 1.0, largestTextScale);
}

GreyPage scaled(GreyPage page, double factor)
{
    const int width = int(std::lround(page.width * factor));
    const int height = int(std::lround(page.height * factor));
    if (page.pixels.empty() || (width == page.width && height == page.height))
        return page;
    const auto xs = sourcePositions(width, page.width);
    const auto ys = sourcePositions(height, page.height);
    GreyPage result{width, height, {}};
    result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint8_t* out = result.pixels.data();
    for (const int sy : ys) {
        const int y0 = sy >> 8;
        const int fy = sy & 255;
        const std::uint8_t* upper = page.pixels.data() + static_cast<std::size_t>(y0) * page.width;
        const std::uint8_t* lower
            = page.pixels.data() + static_cast<std::size_t>(std::min(y0 + 1, page.height - 1)) * page.width;
        for (const int sx : xs) {
            const int x0 = sx >> 8;
            const int fx = sx & 255;
            const int x1 = std::min(x0 + 1, page.width - 1);
            const int top = upper[x0] * (256 - fx) + upper[x1] * fx;
            const int bottom = lower[x0] * (256 - fx) + lower[x1] * fx;
            *out++ = static_cast<std::uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
        }
    }
    return result;
}

namespace {

// The part of `page` from `left`, `top` to `right`, `bottom` (exclusive,
// within the page) with `border` white pixels around it.
PageArea copiedArea(const GreyPage& page, int left, int top, int right, int bottom, int border)
{
    PageArea area{{right - left + 2 * border, bottom - top + 2 * border, {}}, left - border, top - border};
    area.page.pixels.assign(
        static_cast<std::size_t>(area.page.width) * static_cast<std::size_t>(area.page.height), std::uint8_t(255));
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        std::copy(row + left, row + right,
            area.page.pixels.begin() + static_cast<std::ptrdiff_t>(y - top + border) * area.page.width + border);
    }
    return area;
}

} // namespace

GreyPage withoutLines(GreyPage page, const std::vector<PixelLine>& lines)
{
    constexpr int margin = 2;
    for (const auto& line : lines) {
        if (Text::trimmed(line.text).empty())
            continue;
        const int left = std::clamp(line.left - margin, 0, page.width);
        const int right = std::clamp(line.right + margin, 0, page.width);
        for (int y = std::max(0, line.top - margin); y < std::min(page.height, line.bottom + margin); ++y) {
            std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
            std::fill(row + left, row + std::max(left, right), std::uint8_t(255));
        }
    }
    return page;
}

std::optional<PageArea> leftOutInk(const GreyPage& page, const std::vector<PixelLine>& lines)
{
    const GreyPage rest = withoutLines(page, lines);
    // The ink's bounds, right and bottom exclusive.
    std::ptrdiff_t ink = 0;
    int left = page.width, top = page.height, right = 0, bottom = 0;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = rest.pixels.data() + static_cast<std::size_t>(y) * page.width;
        const auto* first = std::find_if(row, row + page.width, isInk);
        if (first == row + page.width)
            continue;
        const auto last = std::find_if(std::make_reverse_iterator(row + page.width),
            std::make_reverse_iterator(first), isInk);
        ink += std::count_if(first, last.base(), isInk);
        left = std::min(left, int(first - row));
        right = std::max(right, int(last.base() - row));
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (ink < minimumLeftOutInk)
        return std::nullopt;
    left = std::max(0, left - leftOutBorder);
    top = std::max(0, top - leftOutBorder);
    right = std::min(page.width, right + leftOutBorder);
    bottom = std::min(page.height, bottom + leftOutBorder);
    return copiedArea(rest, left, top, right, bottom, 0);
}

PageArea areaAround(const GreyPage& page, int left, int top, int right, int bottom)
{
    left = std::clamp(left, 0, page.width);
    right = std::clamp(right, left, page.width);
    top = std::clamp(top, 0, page.height);
    bottom = std::clamp(bottom, top, page.height);
    return copiedArea(page, left, top, right, bottom, std::max(2, (bottom - top) / 4));
}

namespace {

// A change of grey between neighbouring columns that a rule or a
// background's edge makes; antialiased text and shading change less.
constexpr int ruleContrast = 12;

} // namespace

VerticalRules::VerticalRules(const GreyPage& grey, double scale)
{
    if (grey.width < 2 || grey.height <= 0)
        return;
    // Where the run of changed rows that reaches each column began.
    std::vector<int> runStart(static_cast<std::size_t>(grey.width), -1);
    const auto end = [&](int x, int y) {
        int& start = runStart[static_cast<std::size_t>(x)];
        if (start >= 0 && y - start >= shortestRule)
            add(int(std::lround(x * scale)), int(std::lround(start * scale)), int(std::lround(y * scale)));
        start = -1;
    };
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* row = grey.pixels.data() + static_cast<std::size_t>(y) * grey.width;
        for (int x = 1; x < grey.width; ++x) {
            if (std::abs(int(row[x]) - int(row[x - 1])) >= ruleContrast) {
                if (runStart[static_cast<std::size_t>(x)] < 0)
                    runStart[static_cast<std::size_t>(x)] = y;
            } else if (runStart[static_cast<std::size_t>(x)] >= 0) {
                end(x, y);
            }
        }
    }
    for (int x = 1; x < grey.width; ++x)
        end(x, grey.height);
}

void VerticalRules::add(int x, int top, int bottom)
{
    m_rules.push_back({x, top, bottom});
}

bool VerticalRules::separates(int left, int right, int top, int bottom, double share) const
{
    if (bottom <= top)
        return false;
    // Rows covered per column; rules of one column may be broken by text
    // drawn across them.
    std::vector<std::pair<int, int>> covered;
    for (const auto& rule : m_rules) {
        if (rule.x < left || rule.x >= right)
            continue;
        const int overlap = std::min(bottom, rule.bottom) - std::max(top, rule.top);
        if (overlap > 0)
            covered.emplace_back(rule.x, overlap);
    }
    std::sort(covered.begin(), covered.end());
    for (std::size_t i = 0; i < covered.size();) {
        int rows = 0;
        const int x = covered[i].first;
        for (; i < covered.size() && covered[i].first == x; ++i)
            rows += covered[i].second;
        if (rows >= share * (bottom - top))
            return true;
    }
    return false;
}

namespace {

int baselineOf(const PixelLine& line)
{
    return line.baseline >= 0 ? line.baseline : line.bottom;
}

int middleOf(const PixelLine& line)
{
    return (line.top + line.bottom) / 2;
}

int medianHeight(const std::vector<PixelLine>& lines)
{
    std::vector<int> heights;
    heights.reserve(lines.size());
    for (const auto& line : lines)
        heights.push_back(line.bottom - line.top);
    if (heights.empty())
        return 0;
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

// Panes hold at least this many lines each; fewer beside a gap are a
// table's column or a block of indented code.
constexpr std::size_t linesPerPane = 2;
// Lines on either side of a table's column gap stand on the same rows;
// those of two panes only now and then.
constexpr double alignedShare = 0.5;
// A rule or background edge between panes runs along most of them.
constexpr double ruleShare = 0.6;

// Whether most lines of `left` and `right` stand on a row of the other
// side: the two are columns of one table or form, not two panes.
bool linesUp(const std::vector<const PixelLine*>& left, const std::vector<const PixelLine*>& right, int tolerance)
{
    const auto partnered = [tolerance](const PixelLine* line, const std::vector<const PixelLine*>& others) {
        return std::any_of(others.begin(), others.end(), [&](const PixelLine* other) {
            return std::abs(baselineOf(*line) - baselineOf(*other)) <= tolerance;
        });
    };
    std::size_t aligned = 0;
    for (const auto* line : left)
        aligned += partnered(line, right) ? 1 : 0;
    for (const auto* line : right)
        aligned += partnered(line, left) ? 1 : 0;
    return double(aligned) >= alignedShare * double(left.size() + right.size());
}

// A split of a region's lines into two panes side by side: the lines
// above the panes, the left pane, the right pane and the lines below.
struct PaneSplit {
    std::vector<PixelLine> above, left, right, below;
};

// The rows from `top` to `bottom` that no line crossing column `x` covers,
// as stretches from top to bottom (bottom exclusive).
std::vector<std::pair<int, int>> freeStretches(const std::vector<PixelLine>& lines, int x, int top, int bottom)
{
    std::vector<std::pair<int, int>> crossing;
    for (const auto& line : lines) {
        if (line.left <= x && line.right > x)
            crossing.emplace_back(line.top, line.bottom);
    }
    std::sort(crossing.begin(), crossing.end());
    std::vector<std::pair<int, int>> stretches;
    int from = top;
    for (const auto& [start, end] : crossing) {
        if (start > from)
            stretches.emplace_back(from, start);
        from = std::max(from, end);
    }
    if (bottom > from)
        stretches.emplace_back(from, bottom);
    return stretches;
}

std::optional<PaneSplit> paneSplit(const std::vector<PixelLine>& lines, const VerticalRules& rules)
{
    if (lines.size() < 2 * linesPerPane)
        return std::nullopt;
    const int tolerance = std::max(2, medianHeight(lines) / 5);
    int top = lines.front().top;
    int bottom = lines.front().bottom;
    for (const auto& line : lines) {
        top = std::min(top, line.top);
        bottom = std::max(bottom, line.bottom);
    }
    std::vector<int> cuts;
    for (const auto& line : lines)
        cuts.push_back(line.right);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    struct Best {
        int x = 0;
        int top = 0;
        int bottom = 0;
        std::size_t lines = 0;
    } best;
    for (const int x : cuts) {
        for (const auto& [from, to] : freeStretches(lines, x, top, bottom)) {
            std::vector<const PixelLine*> left, right;
            for (const auto& line : lines) {
                const int middle = middleOf(line);
                if (middle < from || middle >= to)
                    continue;
                (line.right <= x ? left : right).push_back(&line);
            }
            if (left.size() < linesPerPane || right.size() < linesPerPane || left.size() + right.size() <= best.lines)
                continue;
            int gutterLeft = 0, gutterRight = std::numeric_limits<int>::max();
            int panesTop = std::numeric_limits<int>::max(), panesBottom = 0;
            for (const auto* line : left)
                gutterLeft = std::max(gutterLeft, line->right);
            for (const auto* line : right)
                gutterRight = std::min(gutterRight, line->left);
            for (const auto* side : {&left, &right}) {
                for (const auto* line : *side) {
                    panesTop = std::min(panesTop, line->top);
                    panesBottom = std::max(panesBottom, line->bottom);
                }
            }
            if (linesUp(left, right, tolerance)
                || !rules.separates(gutterLeft, gutterRight, panesTop, panesBottom, ruleShare))
                continue;
            best = {x, from, to, left.size() + right.size()};
        }
    }
    if (best.lines == 0)
        return std::nullopt;
    PaneSplit split;
    for (const auto& line : lines) {
        const int middle = middleOf(line);
        if (middle < best.top)
            split.above.push_back(line);
        else if (middle >= best.bottom)
            split.below.push_back(line);
        else
            (line.right <= best.x ? split.left : split.right).push_back(line);
    }
    return split;
}

// The lines taken in `order`, grouped into rows: each joins the first row
// all of whose lines share its row without standing over it side by side.
std::vector<std::vector<std::size_t>> groupedIntoRows(
    const std::vector<PixelLine>& lines, const std::vector<std::size_t>& order)
{
    std::vector<std::vector<std::size_t>> rows;
    for (const std::size_t i : order) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::size_t>& cells) {
            return std::all_of(cells.begin(), cells.end(), [&](std::size_t cell) {
                return sharesRow(lines[cell], lines[i]) && !overlapSideBySide(lines[cell], lines[i]);
            });
        });
        if (row == rows.end())
            rows.push_back({i});
        else
            row->push_back(i);
    }
    return rows;
}

// Rows from top to bottom, each one line.
void appendRows(std::vector<PixelLine> lines, std::vector<PixelLine>& ordered)
{
    std::stable_sort(lines.begin(), lines.end(), [](const PixelLine& a, const PixelLine& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // Rows in the order of their first (topmost) line.
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (const auto& row : groupedIntoRows(lines, order)) {
        std::vector<PixelLine> cells;
        for (const std::size_t cell : row)
            cells.push_back(std::move(lines[cell]));
        ordered.push_back(joinedRow(std::move(cells)));
    }
}

void appendInReadingOrder(std::vector<PixelLine> lines, const VerticalRules& rules, std::vector<PixelLine>& ordered)
{
    auto split = paneSplit(lines, rules);
    if (!split) {
        appendRows(std::move(lines), ordered);
        return;
    }
    for (auto* part : {&split->above, &split->left, &split->right, &split->below}) {
        if (!part->empty())
            appendInReadingOrder(std::move(*part), rules, ordered);
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool continuesNumber(const PixelLine& left, const PixelLine& right)
{
    const std::string& a = left.text;
    const std::string& b = right.text;
    if (a.size() < 2 || b.empty() || !isDigit(a[a.size() - 2]) || !isDigit(b.front()))
        return false;
    if (a.back() != '.' && a.back() != ':' && a.back() != ',')
        return false;
    // The shorter box is the digits' own: a comma's tail hangs below them.
    const int digitHeight = std::min(left.bottom - left.top, right.bottom - right.top);
    return digitHeight > 0 && right.left - left.right < numberSeparatorBlank * digitHeight;
}

PixelLine joinedRow(std::vector<PixelLine> cells)
{
    std::stable_sort(
        cells.begin(), cells.end(), [](const PixelLine& a, const PixelLine& b) { return a.left < b.left; });
    PixelLine row = cells.front();
    double weighted = double(row.confidence) * double(row.text.size());
    std::size_t characters = row.text.size();
    for (std::size_t i = 1; i < cells.size(); ++i) {
        PixelLine& cell = cells[i];
        const int height = std::max(row.bottom - row.top, cell.bottom - cell.top);
        const bool column = cell.left - row.right >= height;
        const char* separator = column ? "\t" : (continuesNumber(cells[i - 1], cell) ? "" : " ");
        row.text += separator + cell.text;
        row.left = std::min(row.left, cell.left);
        row.right = std::max(row.right, cell.right);
        row.top = std::min(row.top, cell.top);
        row.bottom = std::max(row.bottom, cell.bottom);
        weighted += double(cell.confidence) * double(cell.text.size());
        characters += cell.text.size();
    }
    if (characters > 0)
        row.confidence = float(weighted / double(characters));
    return row;
}

std::vector<CutStretch> cutStretches(const GreyPage& page, const std::vector<PixelLine>& lines)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!Text::trimmed(lines[i].text).empty())
            order.push_back(i);
    }
    if (order.empty())
        return {};
    std::vector<int> heights;
    for (const std::size_t i : order)
        heights.push_back(lines[i].bottom - lines[i].top);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int tallest = rowSpanningHeight * heights[heights.size() / 2];
    std::erase_if(order, [&](std::size_t i) { return lines[i].bottom - lines[i].top > tallest; });
    std::stable_sort(
        order.begin(), order.end(), [&lines](std::size_t a, std::size_t b) { return lines[a].left < lines[b].left; });

    std::vector<CutStretch> stretches;
    for (const auto& row : groupedIntoRows(lines, order)) {
        int top = page.height, bottom = 0;
        for (const std::size_t cell : row) {
            top = std::min(top, std::max(lines[cell].top, 0));
            bottom = std::max(bottom, std::min(lines[cell].bottom, page.height));
        }
        const int height = bottom - top;
        if (height <= 0)
            continue;
        std::vector<bool> ink(static_cast<std::size_t>(page.width), false);
        for (int y = top; y < bottom; ++y) {
            const auto* pixels = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
            for (int x = 0; x < page.width; ++x)
                ink[x] = ink[x] || isInk(pixels[x]);
        }
        std::vector<bool> covered(ink.size(), false);
        for (const std::size_t cell : row) {
            for (int x = std::max(lines[cell].left, 0); x < std::min(lines[cell].right, page.width); ++x)
                covered[x] = true;
        }
        // Ink outside every line of the row that is too little for a
        // character is a speck or a neighbour's edge.
        const int leftOutInk = std::max(2, height / 4);
        for (int x = 0; x < page.width;) {
            if (!ink[x]) {
                ++x;
                continue;
            }
            CutStretch stretch{{}, row, x, top, x + 1, bottom};
            int uncovered = 0;
            for (int blank = 0; x < page.width && blank < height; ++x) {
                blank = ink[x] ? 0 : blank + 1;
                if (ink[x]) {
                    stretch.right = x + 1;
                    uncovered += covered[x] ? 0 : 1;
                }
            }
            for (const std::size_t cell : row) {
                const int middle = (lines[cell].left + lines[cell].right) / 2;
                if (middle >= stretch.left && middle < stretch.right)
                    stretch.pieces.push_back(cell);
            }
            if (!stretch.pieces.empty() && (stretch.pieces.size() > 1 || uncovered >= leftOutInk))
                stretches.push_back(std::move(stretch));
        }
    }
    return stretches;
}

bool isMostlyDigits(const PixelLine& line)
{
    int digits = 0;
    int others = 0;
    for (const char c : line.text) {
        if (isDigit(c))
            ++digits;
        else if (c != ' ' && c != '\t')
            ++others;
    }
    return digits > others;
}

std::string wordsJoined(const std::vector<PixelLine>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && !continuesNumber(words[i - 1], words[i]))
            text += ' ';
        text += words[i].text;
    }
    return text;
}

std::vector<PixelLine> inReadingOrder(std::vector<PixelLine> lines, const VerticalRules& rules)
{
    std::erase_if(lines, [](const PixelLine& line) { return Text::trimmed(line.text).empty(); });
    std::vector<PixelLine> ordered;
    ordered.reserve(lines.size());
    appendInReadingOrder(std::move(lines), rules, ordered);
    return ordered;
}

} // namespace skeinwell::ScreenTextPage
