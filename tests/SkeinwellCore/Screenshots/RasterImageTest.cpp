#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell {
namespace {

void expectUniform(const RasterImage& image, Rgba colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), colour) << "at " << x << "," << y;
}

TEST(RasterImageTest, SizesOutsideTheRangeAreRefused)
{
    for (const auto& [width, height] :
        std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {-3, 5}, {32768, 1}, {1, 32768}})
        EXPECT_FALSE(RasterImage::make(width, height)) << width << "x" << height;
    const auto largest = RasterImage::make(32767, 1);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->stride(), 32767u * 4);
    EXPECT_FALSE(RasterImage().scaled(4, 4, RasterImage::Filter::high));
    EXPECT_FALSE(fixtures::filled(4, 4, {1, 2, 3, 255}).scaled(0, 4, RasterImage::Filter::high));
}

TEST(RasterImageTest, FromPixelsSkipsRowPaddingAndRefusesShortBuffers)
{
    // 2 × 2 pixels in rows of 12 bytes: the last 4 bytes of each row are padding.
    const std::vector<std::uint8_t> bytes = {
        1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 99, 99, //
        9, 10, 11, 12, 13, 14, 15, 16, // the last row needs no padding
    };
    const auto image = RasterImage::fromPixels(2, 2, 12, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->stride(), 8u);
    EXPECT_EQ(image->pixel(1, 0), (Rgba{5, 6, 7, 8}));
    EXPECT_EQ(image->pixel(0, 1), (Rgba{9, 10, 11, 12}));
    EXPECT_EQ(image->pixel(1, 1), (Rgba{13, 14, 15, 16}));

    EXPECT_FALSE(RasterImage::fromPixels(2, 2, 12, std::span(bytes).first(bytes.size() - 1)));
    EXPECT_FALSE(RasterImage::fromPixels(2, 2, 7, bytes)) << "stride shorter than a row";

    // Strides whose product with the rows before the last wraps around to a
    // size the buffer seems to hold.
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    EXPECT_FALSE(RasterImage::fromPixels(2, 2, most - 7, bytes)) << "stride + row wraps to 0";
    EXPECT_FALSE(RasterImage::fromPixels(2, 3, std::size_t{1} << 63, bytes)) << "2 strides wrap to 0";
    EXPECT_FALSE(RasterImage::fromPixels(2, 1, 8, std::span(bytes).first(7))) << "one row, too short";
    EXPECT_TRUE(RasterImage::fromPixels(2, 1, most, std::span(bytes).first(8))) << "one row needs no stride";
}

TEST(RasterImageTest, UniformColourStaysExactAtEverySizeAndFilter)
{
    // The fixed-point weights of every destination pixel must sum to one, or
    // shrinking would brighten or darken the picture.
    const Rgba colour = {201, 37, 118, 255};
    const RasterImage source = fixtures::filled(37, 23, colour);
    for (const auto filter : {RasterImage::Filter::high, RasterImage::Filter::low})
        for (const auto& [width, height] :
            std::vector<std::pair<int, int>>{{37, 23}, {10, 7}, {36, 22}, {5, 1}, {1, 1}, {96, 64}, {80, 50}}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            const auto result = source.scaled(width, height, filter);
            ASSERT_TRUE(result);
            ASSERT_EQ(result->width(), width);
            ASSERT_EQ(result->height(), height);
            expectUniform(*result, colour);
        }
}

TEST(RasterImageTest, HighFilterAveragesEverySourcePixel)
{
    // A checkerboard halved becomes the average grey.
    auto checker = *RasterImage::make(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0)
                checker.fill({x, y, 1, 1}, {255, 255, 255, 255});
    expectUniform(*checker.scaled(4, 4, RasterImage::Filter::high), {128, 128, 128, 128});

    // A one-pixel line on white survives shrinking tenfold, in the right
    // column and nowhere else.
    RasterImage page = fixtures::filled(100, 20, {255, 255, 255, 255});
    page.fill({25, 0, 1, 20}, {0, 0, 0, 255});
    const auto small = *page.scaled(10, 2, RasterImage::Filter::high);
    for (int x = 0; x < 10; ++x) {
        const auto red = small.pixel(x, 1)[0];
        if (x == 2)
            EXPECT_EQ(red, 230) << "one tenth black: 255 × 0.9";
        else
            EXPECT_EQ(red, 255) << "column " << x;
    }
}

TEST(RasterImageTest, LowFilterInterpolatesBetweenNeighbours)
{
    auto pair = *RasterImage::make(2, 1);
    pair.fill({1, 0, 1, 1}, {200, 100, 40, 255});
    const auto wide = *pair.scaled(4, 1, RasterImage::Filter::low);
    EXPECT_EQ(wide.pixel(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(wide.pixel(1, 0), (Rgba{50, 25, 10, 64}));
    EXPECT_EQ(wide.pixel(2, 0), (Rgba{150, 75, 30, 191}));
    EXPECT_EQ(wide.pixel(3, 0), (Rgba{200, 100, 40, 255}));
}

TEST(RasterImageTest, FillAndCropClipToTheImage)
{
    RasterImage image = fixtures::filled(10, 6, {0, 0, 0, 255});
    image.fill({-5, 4, 8, 100}, {9, 9, 9, 255});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(image.pixel(x, y)[0], (x < 3 && y >= 4) ? 9 : 0) << x << "," << y;

    const auto corner = image.cropped({-2, 3, 6, 10});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->width(), 4);
    EXPECT_EQ(corner->height(), 3);
    EXPECT_EQ(corner->pixel(0, 0)[0], 0);
    EXPECT_EQ(corner->pixel(2, 1)[0], 9);
    EXPECT_EQ(corner->pixel(3, 2)[0], 0);

    for (const PixelRect outside : {PixelRect{10, 0, 5, 5}, PixelRect{0, -4, 3, 4}, PixelRect{2, 2, 0, 3}})
        EXPECT_FALSE(image.cropped(outside));
    image.fill({2147483600, 0, 2147483600, 6}, {1, 1, 1, 255}); // reaches past int's range: ignored
    EXPECT_EQ(image.pixel(9, 0)[0], 0);
}

TEST(RasterImageTest, OpaqueKeepsPremultipliedColourAndDropsAlpha)
{
    auto image = *RasterImage::make(2, 1);
    image.fill({0, 0, 1, 1}, {40, 20, 10, 128});
    const RasterImage flat = image.opaque();
    EXPECT_EQ(flat.pixel(0, 0), (Rgba{40, 20, 10, 255}));
    EXPECT_EQ(flat.pixel(1, 0), (Rgba{0, 0, 0, 255}));
}

} // namespace
} // namespace skeinwell
