#include <gtest/gtest.h>

#include <algorithm>

#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;
using ScreenTextPage::PixelLine;

namespace {

PixelLine lineAt(std::string text, int left, int top, int right, int bottom)
{
    return {std::move(text), left, top, right, bottom, 0.9f};
}

std::vector<std::string> textsOf(const std::vector<PixelLine>& lines)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.push_back(line.text);
    return texts;
}

// A word as strokes: six bars 3 px wide and 10 px tall, 3 px apart (no
// run of one grey as long as a background's).
void drawWord(RasterImage& image, int left, int top, Rgba colour)
{
    for (int stroke = 0; stroke < 6; ++stroke)
        image.fill({left + 6 * stroke, top, 3, 10}, colour);
}

std::uint8_t greyAt(const ScreenTextPage::GreyPage& page, int x, int y)
{
    return page.pixels[static_cast<std::size_t>(y) * page.width + x];
}

} // namespace

TEST(ScreenTextPageTest, ATableReadColumnByColumnComesOutRowByRow)
{
    // As layout analysis gives a table: each column a block of its own, the
    // right-aligned numbers last, the header taller than the rows.
    const std::vector<PixelLine> columns = {
        lineAt("Order", 20, 10, 70, 28),
        lineAt("SO-1", 20, 40, 60, 54),
        lineAt("SO-2", 20, 64, 60, 78),
        lineAt("Customer", 200, 10, 290, 28),
        lineAt("Harbour Foods", 200, 41, 320, 55),
        lineAt("Linden & Co", 200, 63, 300, 77),
        lineAt("Quantity", 500, 12, 570, 26),
        lineAt("6", 562, 40, 570, 54),
        lineAt("43", 554, 64, 570, 78),
    };
    EXPECT_EQ(textsOf(ScreenTextPage::inReadingOrder(columns)),
        (std::vector<std::string>{
            "Order", "Customer", "Quantity", "SO-1", "Harbour Foods", "6", "SO-2", "Linden & Co", "43"}));
}

TEST(ScreenTextPageTest, BlankLinesAreLeftOutAndStackedLinesStayApart)
{
    const std::vector<PixelLine> lines = {
        lineAt(" ", 10, 10, 400, 40), // a field's border
        lineAt("Second line", 10, 60, 200, 76),
        lineAt("First line", 10, 42, 200, 58),
        lineAt("\t \n", 300, 42, 320, 58),
        lineAt("", 0, 0, 5, 5),
        // Overlaps the first line side by side: a line of its own.
        lineAt("Overlapping", 150, 50, 260, 66),
    };
    EXPECT_EQ(textsOf(ScreenTextPage::inReadingOrder(lines)),
        (std::vector<std::string>{"First line", "Overlapping", "Second line"}));
}

TEST(ScreenTextPageTest, TextOnDarkAndLightBackgroundsBecomesDarkOnWhite)
{
    // A dark sidebar with light text beside a light page with dark text,
    // and a blue button with a white label on the page.
    auto image = fixtures::filled(400, 200, {250, 250, 250, 255});
    image.fill({0, 0, 120, 200}, {30, 31, 34, 255});
    drawWord(image, 20, 50, {220, 221, 222, 255});
    drawWord(image, 200, 50, {20, 20, 20, 255});
    image.fill({200, 120, 120, 40}, {26, 115, 232, 255});
    drawWord(image, 220, 135, {255, 255, 255, 255});

    const auto page = ScreenTextPage::darkTextOnLight(image);

    ASSERT_EQ(page.width, 400);
    ASSERT_EQ(page.height, 200);
    struct Probe {
        const char* label;
        int x, y;
        bool ink;
    };
    for (const auto& probe : std::vector<Probe>{{"sidebar", 60, 100, false}, {"sidebar text", 20, 55, true},
             {"page", 300, 20, false}, {"page text", 200, 55, true}, {"button", 300, 125, false},
             {"button label", 220, 140, true}, {"the page beside the sidebar", 125, 100, false}}) {
        SCOPED_TRACE(probe.label);
        if (probe.ink)
            EXPECT_LT(greyAt(page, probe.x, probe.y), 100);
        else
            EXPECT_GT(greyAt(page, probe.x, probe.y), 230);
    }
}

TEST(ScreenTextPageTest, OnlyInkOutsideTheRecognisedLinesIsLeftOut)
{
    ScreenTextPage::GreyPage page{300, 100, std::vector<std::uint8_t>(300 * 100, 255)};
    for (int y = 10; y < 22; ++y) {
        std::fill_n(page.pixels.begin() + y * 300 + 10, 100, std::uint8_t(0));
        std::fill_n(page.pixels.begin() + y * 300 + 250, 8, std::uint8_t(0));
    }

    const auto rest = ScreenTextPage::leftOutInk(page, {lineAt("Read", 10, 10, 110, 22)});
    ASSERT_TRUE(rest);
    EXPECT_GT(greyAt(*rest, 50, 15), 230) << "the recognised line is gone";
    EXPECT_LT(greyAt(*rest, 254, 15), 100) << "the narrow column stays";

    EXPECT_FALSE(ScreenTextPage::leftOutInk(
        page, {lineAt("Read", 10, 10, 110, 22), lineAt("42", 250, 10, 258, 22)}));
    EXPECT_TRUE(ScreenTextPage::leftOutInk(page, {lineAt("   ", 10, 10, 110, 22), lineAt("42", 250, 10, 258, 22)}))
        << "a blank line covers nothing";
}
