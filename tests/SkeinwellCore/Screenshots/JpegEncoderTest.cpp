#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "SkeinwellCore/Screenshots/JpegEncoder.hpp"

namespace skeinwell {
namespace {

// Four flat colour quadrants: JPEG keeps flat areas close to their colour.
RasterImage quadrants()
{
    auto image = *RasterImage::make(64, 48);
    image.fill({0, 0, 32, 24}, {220, 40, 40, 255});
    image.fill({32, 0, 32, 24}, {40, 200, 60, 255});
    image.fill({0, 24, 32, 24}, {30, 60, 210, 255});
    image.fill({32, 24, 32, 24}, {240, 240, 240, 255});
    return image;
}

RasterImage noise(int width, int height)
{
    auto image = *RasterImage::make(width, height);
    std::uint32_t state = 7;
    for (auto& byte : image.pixels()) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return image;
}

TEST(JpegEncoderTest, EncodedImageDecodesToTheSameSizeAndColours)
{
    const RasterImage image = quadrants();
    const auto jpeg = encodeJpeg(image, 72);
    ASSERT_TRUE(jpeg);
    ASSERT_GE(jpeg->size(), 3u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    EXPECT_EQ((*jpeg)[2], 0xFF);
    EXPECT_EQ(encodeJpeg(image, 72), jpeg) << "the same image gives the same bytes";

    const auto decoded = decodeJpeg(*jpeg);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width(), 64);
    ASSERT_EQ(decoded->height(), 48);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{8, 8}, {50, 10}, {10, 40}, {50, 40}}) {
        const Rgba expected = image.pixel(x, y);
        const Rgba actual = decoded->pixel(x, y);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(expected[c] - actual[c]), 8) << "at " << x << "," << y;
        EXPECT_EQ(actual[3], 255);
    }
}

TEST(JpegEncoderTest, LowerQualityGivesSmallerFiles)
{
    const RasterImage image = noise(200, 120);
    const auto high = encodeJpeg(image, 72);
    const auto middle = encodeJpeg(image, 55);
    const auto low = encodeJpeg(image, 38);
    ASSERT_TRUE(high && middle && low);
    EXPECT_GT(high->size(), middle->size());
    EXPECT_GT(middle->size(), low->size());
}

TEST(JpegEncoderTest, UnusableInputGivesNothing)
{
    EXPECT_FALSE(encodeJpeg(RasterImage(), 72));
    EXPECT_FALSE(encodeJpeg(quadrants(), 0));
    EXPECT_FALSE(encodeJpeg(quadrants(), 101));

    const auto jpeg = *encodeJpeg(quadrants(), 72);
    EXPECT_FALSE(decodeJpeg({}));
    EXPECT_FALSE(decodeJpeg(std::span(jpeg).first(jpeg.size() / 2))) << "truncated file";
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    EXPECT_FALSE(decodeJpeg(text));
}

} // namespace
} // namespace skeinwell
