#include <gtest/gtest.h>

#include <vector>

#include "SkeinwellRuntime/Desktop/XcbWindowGrabber.hpp"

using namespace skeinwell;

namespace {

struct XcbImageCopyCase {
    const char* label;
    XcbImageLayout layout;
    std::vector<std::uint8_t> data;
    std::vector<Rgba> expected; // row by row; empty: refused
};

constexpr std::uint32_t red8 = 0xFF0000, green8 = 0x00FF00, blue8 = 0x0000FF;

TEST(XcbImageCopyTest, ChannelsFollowTheMasksInEveryFormatWeRead)
{
    const std::vector<XcbImageCopyCase> cases = {
        {"32 bits, least significant byte first", {2, 1, 32, 8, false, red8, green8, blue8},
            {0x30, 0x20, 0x10, 0x00, 0x03, 0x02, 0x01, 0xAA}, {{0x10, 0x20, 0x30, 255}, {0x01, 0x02, 0x03, 255}}},
        {"32 bits, most significant byte first", {1, 1, 32, 4, true, red8, green8, blue8}, {0xAA, 0x10, 0x20, 0x30},
            {{0x10, 0x20, 0x30, 255}}},
        {"32 bits, blue in the high byte", {1, 1, 32, 4, false, blue8, green8, red8}, {0x30, 0x20, 0x10, 0x00},
            {{0x30, 0x20, 0x10, 255}}},
        {"24 bits packed", {2, 1, 24, 8, false, red8, green8, blue8}, {0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0, 0},
            {{0x10, 0x20, 0x30, 255}, {0x01, 0x02, 0x03, 255}}},
        {"16 bits 5-6-5, widened to 8 bits", {4, 1, 16, 8, false, 0xF800, 0x07E0, 0x001F},
            {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84},
            {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {131, 129, 131, 255}}},
        {"row padding skipped", {1, 2, 32, 8, false, red8, green8, blue8},
            {0x01, 0x02, 0x03, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0x04, 0x05, 0x06, 0, 0xEE, 0xEE, 0xEE, 0xEE},
            {{0x03, 0x02, 0x01, 255}, {0x06, 0x05, 0x04, 255}}},
        {"data shorter than its rows", {1, 2, 32, 8, false, red8, green8, blue8}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"stride shorter than a row", {2, 1, 32, 4, false, red8, green8, blue8}, std::vector<std::uint8_t>(8), {}},
        {"8 bits per pixel", {1, 1, 8, 4, false, 0xE0, 0x1C, 0x03}, {1, 2, 3, 4}, {}},
        {"scattered mask bits", {1, 1, 32, 4, false, 0xF0F000, green8, blue8}, {1, 2, 3, 4}, {}},
    };
    for (const XcbImageCopyCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto target = RasterImage::make(c.layout.width, c.layout.height);
        ASSERT_TRUE(target.has_value());
        const bool copied = copyXcbImage(c.data, c.layout, *target, 0, 0);
        ASSERT_EQ(copied, !c.expected.empty());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(target->pixel(int(i) % c.layout.width, int(i) / c.layout.width), c.expected[i]) << i;
    }
}

TEST(XcbImageCopyTest, PartsOutsideTheTargetAreLeftOut)
{
    const XcbImageLayout layout {3, 2, 32, 12, false, red8, green8, blue8};
    std::vector<std::uint8_t> data(24);
    for (std::size_t i = 0; i < 6; ++i)
        data[i * 4 + 2] = std::uint8_t(10 * (i + 1)); // red = 10, 20, … by pixel
    auto target = RasterImage::make(2, 2);
    ASSERT_TRUE(copyXcbImage(data, layout, *target, -1, 1));
    EXPECT_EQ(target->pixel(0, 1), (Rgba {20, 0, 0, 255}));
    EXPECT_EQ(target->pixel(1, 1), (Rgba {30, 0, 0, 255}));
    EXPECT_EQ(target->pixel(0, 0), (Rgba {0, 0, 0, 0}));
}

} // namespace
