#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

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
// Ink is drawn with twice its contrast to the background, so muted labels
// and grey-on-grey text reach the engine as plainly as black on white.
constexpr int contrastGain = 2;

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
    GreyPage page = greyOf(image);
    const int tilesAcross = (page.width + tileSide - 1) / tileSide;
    const int tilesDown = (page.height + tileSide - 1) / tileSide;
    const auto backgrounds = tileBackgrounds(page, tilesAcross, tilesDown);
    for (int y = 0; y < page.height; ++y) {
        std::uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.width;
        const std::uint8_t* tileRow = backgrounds.data() + static_cast<std::size_t>(y / tileSide) * tilesAcross;
        for (int x = 0; x < page.width;) {
            // A long run of one grey is background whatever the tile says:
            // this keeps the edge of a panel from turning into a bar where
            // a tile reaches over it.
            int end = x + 1;
            while (end < page.width && row[end] == row[x])
                ++end;
            if (end - x >= backgroundRun) {
                std::fill(row + x, row + end, std::uint8_t(255));
            } else {
                for (; x < end; ++x) {
                    const int distance = std::abs(int(row[x]) - int(tileRow[x / tileSide]));
                    row[x] = static_cast<std::uint8_t>(255 - std::min(255, contrastGain * distance));
                }
            }
            x = end;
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

std::optional<PageArea> leftOutInk(const GreyPage& page, const std::vector<PixelLine>& lines)
{
    constexpr int margin = 2;
    GreyPage rest = page;
    for (const auto& line : lines) {
        if (Text::trimmed(line.text).empty())
            continue;
        const int left = std::clamp(line.left - margin, 0, page.width);
        const int right = std::clamp(line.right + margin, 0, page.width);
        for (int y = std::max(0, line.top - margin); y < std::min(page.height, line.bottom + margin); ++y) {
            std::uint8_t* row = rest.pixels.data() + static_cast<std::size_t>(y) * page.width;
            std::fill(row + left, row + std::max(left, right), std::uint8_t(255));
        }
    }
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
    PageArea area{{right - left, bottom - top, {}}, left, top};
    area.page.pixels.resize(static_cast<std::size_t>(area.page.width) * static_cast<std::size_t>(area.page.height));
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = rest.pixels.data() + static_cast<std::size_t>(y) * page.width;
        std::copy(row + left, row + right,
            area.page.pixels.begin() + static_cast<std::ptrdiff_t>(y - top) * area.page.width);
    }
    return area;
}

std::vector<PixelLine> inReadingOrder(std::vector<PixelLine> lines)
{
    std::erase_if(lines, [](const PixelLine& line) { return Text::trimmed(line.text).empty(); });
    std::stable_sort(lines.begin(), lines.end(), [](const PixelLine& a, const PixelLine& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // Rows in the order of their first (topmost) line.
    std::vector<std::vector<PixelLine>> rows;
    for (auto& line : lines) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&line](const std::vector<PixelLine>& cells) {
            return std::all_of(cells.begin(), cells.end(),
                [&line](const PixelLine& cell) { return sharesRow(cell, line) && !overlapSideBySide(cell, line); });
        });
        if (row == rows.end())
            rows.push_back({std::move(line)});
        else
            row->push_back(std::move(line));
    }
    std::vector<PixelLine> ordered;
    ordered.reserve(lines.size());
    for (auto& row : rows) {
        std::stable_sort(
            row.begin(), row.end(), [](const PixelLine& a, const PixelLine& b) { return a.left < b.left; });
        for (auto& cell : row)
            ordered.push_back(std::move(cell));
    }
    return ordered;
}

} // namespace skeinwell::ScreenTextPage
