// Pixels as an X server hands them over: any layout and any bytes are either
// refused or copied without reading or writing outside either buffer, and
// every copied pixel is opaque.
#include <array>

#include "SkeinwellRuntime/Desktop/XcbWindowGrabber.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 8;
    if (size < header)
        return 0;
    static constexpr std::array<int, 4> bitsPerPixel {16, 24, 32, 8};
    static constexpr std::array<std::array<std::uint32_t, 3>, 4> masks {{
        {0xFF0000, 0x00FF00, 0x0000FF},
        {0x0000FF, 0x00FF00, 0xFF0000},
        {0xF800, 0x07E0, 0x001F},
        {0xF0F000, 0x0F0F, 0},
    }};
    XcbImageLayout layout;
    layout.width = data[0] % 40;
    layout.height = data[1] % 40;
    layout.bitsPerPixel = bitsPerPixel[data[2] % 4];
    layout.stride = data[3];
    layout.mostSignificantByteFirst = (data[2] & 0x80) != 0;
    const auto& chosen = masks[data[4] % 4];
    layout.redMask = chosen[0];
    layout.greenMask = chosen[1];
    layout.blueMask = chosen[2];
    const int x = int(data[5] % 48) - 24;
    const int y = int(data[6] % 48) - 24;
    auto target = RasterImage::make(1 + data[7] % 32, 1 + data[7] / 8);
    fuzzing::require(target.has_value(), "a small target can be made");

    const std::span<const std::uint8_t> pixels(data + header, size - header);
    if (!copyXcbImage(pixels, layout, *target, x, y))
        return 0;
    for (int row = std::max(0, y); row < std::min(target->height(), y + layout.height); ++row) {
        for (int column = std::max(0, x); column < std::min(target->width(), x + layout.width); ++column)
            fuzzing::require(target->pixel(column, row)[3] == 255, "copied pixels are opaque");
    }
    return 0;
}
