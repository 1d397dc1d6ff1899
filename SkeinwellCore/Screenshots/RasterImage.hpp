#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace skeinwell {

// A rectangle of whole pixels, origin at the upper left of an image, y
// growing downwards (the order of the rows in memory).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
PixelRect boundingUnion(const PixelRect& a, const PixelRect& b);
// The part of `a` inside `b`; empty when they do not meet.
PixelRect intersection(const PixelRect& a, const PixelRect& b);

// One pixel: red, green, blue, alpha, 8 bits each, colour premultiplied by
// alpha.
using Rgba = std::array<std::uint8_t, 4>;

// A small RGBA raster of our own: 8 bits per component, 4 bytes per pixel in
// the order red, green, blue, alpha, colour premultiplied by alpha, rows from
// the top. Premultiplied storage lets resampling average colours without
// bleeding transparent pixels into opaque ones, and makes "drawing onto a
// background without alpha" a matter of setting alpha to opaque.
//
// Every operation is integer arithmetic on fixed weight tables, so the same
// input gives the same bytes on every run.
class RasterImage {
public:
    // Larger than any X11 window (coordinates are signed 16-bit), small
    // enough that byte offsets never overflow.
    static constexpr int maximumSide = 32767;

    enum class Filter {
        // Area averaging when shrinking, linear interpolation when enlarging:
        // every source pixel counts, so thin text survives downsizing.
        high,
        // Linear interpolation between the two nearest pixels on each axis:
        // cheap, and aliases when shrinking a lot.
        low,
    };

    // The empty image, 0 × 0.
    RasterImage() = default;

    // A transparent black image; none when a side is below 1 or above
    // maximumSide.
    static std::optional<RasterImage> make(int width, int height);
    // A copy of `width` × `height` pixels laid out in `pixels` with `stride`
    // bytes per row, in this type's pixel format; none when the sizes are out
    // of range or `pixels` is too short for them (whatever the stride, even
    // one whose product with the height does not fit a size_t).
    static std::optional<RasterImage> fromPixels(
        int width, int height, std::size_t stride, std::span<const std::uint8_t> pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t stride() const { return m_stride; }
    bool isEmpty() const { return m_width < 1 || m_height < 1; }

    // All rows, `stride` bytes each.
    std::span<const std::uint8_t> pixels() const { return m_pixels; }
    std::span<std::uint8_t> pixels() { return m_pixels; }
    std::span<std::uint8_t> row(int y);
    std::span<const std::uint8_t> row(int y) const;
    Rgba pixel(int x, int y) const;

    // Fills the part of `rect` that lies inside the image; the rest of the
    // rectangle is ignored.
    void fill(PixelRect rect, Rgba colour);
    // The image drawn onto an opaque black background: colour kept (it is
    // premultiplied), alpha set to opaque.
    RasterImage opaque() const;
    // The whole image drawn, stretched, into a new image of the given size;
    // none when that size is out of range.
    std::optional<RasterImage> scaled(int width, int height, Filter filter) const;
    // The part of the image inside `rect`; none when they do not overlap.
    std::optional<RasterImage> cropped(PixelRect rect) const;

private:
    RasterImage(int width, int height);

    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace skeinwell
