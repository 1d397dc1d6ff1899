#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::ScreenTextPage {

namespace {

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

std::optional<GreyPage> leftOutInk(const GreyPage& page, const std::vector<PixelLine>& lines)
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
    const auto ink = std::count_if(rest.pixels.begin(), rest.pixels.end(), [](std::uint8_t value) { return value < 128; });
    if (ink < minimumLeftOutInk)
        return std::nullopt;
    return rest;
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
