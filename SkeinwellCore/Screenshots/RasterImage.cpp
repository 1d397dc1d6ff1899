#include "SkeinwellCore/Screenshots/RasterImage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skeinwell {

namespace {

constexpr std::size_t bytesPerPixel = 4;

// Resampling weights are fixed point with 14 fraction bits; the horizontal
// pass keeps 6 extra bits per component so rounding happens once, at the end.
constexpr int weightBits = 14;
constexpr std::int32_t weightOne = 1 << weightBits;
constexpr int intermediateBits = 6;
constexpr int horizontalShift = weightBits - intermediateBits;
constexpr int verticalShift = weightBits + intermediateBits;

bool isValidSize(int width, int height)
{
    return width >= 1 && height >= 1 && width <= RasterImage::maximumSide && height <= RasterImage::maximumSide;
}

// The source pixels that make up one destination pixel along one axis.
struct Taps {
    int first = 0;
    std::vector<std::int32_t> weights; // sum to weightOne
};

// Rounds each weight to fixed point and gives the rounding remainder to the
// heaviest tap, so every destination pixel keeps the exact brightness of a
// uniform source.
Taps quantised(int first, const std::vector<double>& weights)
{
    Taps taps{first, {}};
    std::int32_t total = 0;
    std::size_t heaviest = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const auto weight = static_cast<std::int32_t>(std::lround(weights[i] * weightOne));
        taps.weights.push_back(weight);
        total += weight;
        if (weights[i] > weights[heaviest])
            heaviest = i;
    }
    taps.weights[heaviest] += weightOne - total;
    return taps;
}

// Linear interpolation between the two source pixels whose centres surround
// the destination pixel's centre; edges repeat the outermost pixel.
Taps linearTaps(int destination, int sourceSize, int destinationSize)
{
    const double ratio = static_cast<double>(sourceSize) / destinationSize;
    const double position = std::clamp((destination + 0.5) * ratio - 0.5, 0.0, sourceSize - 1.0);
    const int first = static_cast<int>(position);
    const double fraction = position - first;
    if (first + 1 >= sourceSize || fraction == 0.0)
        return quantised(first, {1.0});
    return quantised(first, {1.0 - fraction, fraction});
}

// The destination pixel covers an interval of source pixels; each source
// pixel counts by how much of it lies inside that interval.
Taps areaTaps(int destination, int sourceSize, int destinationSize)
{
    const double ratio = static_cast<double>(sourceSize) / destinationSize;
    const double begin = destination * ratio;
    const double end = std::min((destination + 1) * ratio, static_cast<double>(sourceSize));
    const int first = static_cast<int>(begin);
    const int last = std::min(static_cast<int>(std::ceil(end)), sourceSize) - 1;
    std::vector<double> weights;
    for (int i = first; i <= last; ++i)
        weights.push_back((std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i))) / ratio);
    return quantised(first, weights);
}

std::vector<Taps> tapsForAxis(int sourceSize, int destinationSize, RasterImage::Filter filter)
{
    const bool averages = filter == RasterImage::Filter::high && destinationSize < sourceSize;
    std::vector<Taps> taps;
    taps.reserve(static_cast<std::size_t>(destinationSize));
    for (int d = 0; d < destinationSize; ++d)
        taps.push_back(
            averages ? areaTaps(d, sourceSize, destinationSize) : linearTaps(d, sourceSize, destinationSize));
    return taps;
}

// One source row resampled to the destination width, each component kept
// with intermediateBits of fraction.
void resampleRow(
    std::span<const std::uint8_t> source, const std::vector<Taps>& columns, std::span<std::uint16_t> target)
{
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const Taps& taps = columns[x];
        std::array<std::uint32_t, bytesPerPixel> sums{};
        const std::uint8_t* pixel = source.data() + static_cast<std::size_t>(taps.first) * bytesPerPixel;
        for (const std::int32_t weight : taps.weights) {
            for (std::size_t c = 0; c < bytesPerPixel; ++c)
                sums[c] += static_cast<std::uint32_t>(weight) * pixel[c];
            pixel += bytesPerPixel;
        }
        for (std::size_t c = 0; c < bytesPerPixel; ++c)
            target[x * bytesPerPixel + c]
                = static_cast<std::uint16_t>((sums[c] + (1u << (horizontalShift - 1))) >> horizontalShift);
    }
}

// The part of `rect` inside an image of the given size; computed in 64 bits,
// since a rectangle may reach far outside the image.
PixelRect clipped(PixelRect rect, int width, int height)
{
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const auto right = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, width);
    const auto bottom = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

} // namespace

PixelRect boundingUnion(const PixelRect& a, const PixelRect& b)
{
    if (a.isEmpty())
        return b.isEmpty() ? PixelRect {} : b;
    if (b.isEmpty())
        return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

PixelRect intersection(const PixelRect& a, const PixelRect& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

RasterImage::RasterImage(int width, int height)
    : m_width(width),
      m_height(height),
      m_stride(static_cast<std::size_t>(width) * bytesPerPixel),
      m_pixels(m_stride * static_cast<std::size_t>(height), 0)
{
}

std::optional<RasterImage> RasterImage::make(int width, int height)
{
    if (!isValidSize(width, height))
        return std::nullopt;
    return RasterImage(width, height);
}

std::optional<RasterImage> RasterImage::fromPixels(
    int width, int height, std::size_t stride, std::span<const std::uint8_t> pixels)
{
    if (!isValidSize(width, height))
        return std::nullopt;
    // The last row needs only its pixels, the others their whole stride.
    // Checked by division: stride × (height − 1) may not fit a size_t.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    const auto rowsBefore = static_cast<std::size_t>(height - 1);
    if (stride < rowBytes || pixels.size() < rowBytes
        || (rowsBefore > 0 && stride > (pixels.size() - rowBytes) / rowsBefore))
        return std::nullopt;
    RasterImage image(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.row(y).data(), pixels.data() + stride * static_cast<std::size_t>(y), rowBytes);
    return image;
}

std::span<std::uint8_t> RasterImage::row(int y)
{
    return std::span(m_pixels).subspan(m_stride * static_cast<std::size_t>(y), m_stride);
}

std::span<const std::uint8_t> RasterImage::row(int y) const
{
    return std::span(m_pixels).subspan(m_stride * static_cast<std::size_t>(y), m_stride);
}

Rgba RasterImage::pixel(int x, int y) const
{
    const auto bytes = row(y).subspan(static_cast<std::size_t>(x) * bytesPerPixel, bytesPerPixel);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

void RasterImage::fill(PixelRect rect, Rgba colour)
{
    const PixelRect area = clipped(rect, m_width, m_height);
    for (int y = area.y; y < area.y + area.height; ++y) {
        auto bytes = row(y);
        for (int x = area.x; x < area.x + area.width; ++x)
            std::memcpy(bytes.data() + static_cast<std::size_t>(x) * bytesPerPixel, colour.data(), bytesPerPixel);
    }
}

RasterImage RasterImage::opaque() const
{
    RasterImage result = *this;
    for (std::size_t alpha = 3; alpha < result.m_pixels.size(); alpha += bytesPerPixel)
        result.m_pixels[alpha] = 0xFF;
    return result;
}

std::optional<RasterImage> RasterImage::scaled(int width, int height, Filter filter) const
{
    if (isEmpty() || !isValidSize(width, height))
        return std::nullopt;
    if (width == m_width && height == m_height)
        return *this;

    const auto columns = tapsForAxis(m_width, width, filter);
    const auto rows = tapsForAxis(m_height, height, filter);

    // Destination rows read windows of source rows that only move downwards,
    // so a ring of horizontally resampled rows, as deep as the widest window,
    // serves every destination row; rows that no window reads are never
    // resampled at all (a thumbnail of a large image reads few of them).
    std::size_t depth = 1;
    for (const auto& taps : rows)
        depth = std::max(depth, taps.weights.size());
    const std::size_t rowLength = static_cast<std::size_t>(width) * bytesPerPixel;
    std::vector<std::uint16_t> ring(rowLength * depth);
    const auto ringRow = [&](int sourceRow) {
        return std::span(ring).subspan(static_cast<std::size_t>(sourceRow) % depth * rowLength, rowLength);
    };
    int nextSourceRow = 0;

    RasterImage result(width, height);
    std::vector<std::uint32_t> sums(rowLength);
    for (int y = 0; y < height; ++y) {
        const auto& taps = rows[static_cast<std::size_t>(y)];
        const int windowEnd = taps.first + static_cast<int>(taps.weights.size());
        for (nextSourceRow = std::max(nextSourceRow, taps.first); nextSourceRow < windowEnd; ++nextSourceRow)
            resampleRow(row(nextSourceRow), columns, ringRow(nextSourceRow));

        std::ranges::fill(sums, 0u);
        for (std::size_t i = 0; i < taps.weights.size(); ++i) {
            const auto weight = static_cast<std::uint32_t>(taps.weights[i]);
            const auto source = ringRow(taps.first + static_cast<int>(i));
            for (std::size_t column = 0; column < rowLength; ++column)
                sums[column] += weight * source[column];
        }
        auto target = result.row(y);
        for (std::size_t column = 0; column < rowLength; ++column)
            target[column] = static_cast<std::uint8_t>((sums[column] + (1u << (verticalShift - 1))) >> verticalShift);
    }
    return result;
}

std::optional<RasterImage> RasterImage::cropped(PixelRect rect) const
{
    const PixelRect area = clipped(rect, m_width, m_height);
    if (area.isEmpty())
        return std::nullopt;
    RasterImage result(area.width, area.height);
    for (int y = 0; y < area.height; ++y)
        std::memcpy(result.row(y).data(), row(area.y + y).data() + static_cast<std::size_t>(area.x) * bytesPerPixel,
            result.m_stride);
    return result;
}

} // namespace skeinwell
