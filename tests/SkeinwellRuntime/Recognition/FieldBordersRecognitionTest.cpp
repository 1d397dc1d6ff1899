#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/FieldBorders.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Support/PageChanges.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/RenderedText.hpp"

// Which outlines on a page of real text are taken for a field's: the page
// as the recogniser sees it (dark text on light), text drawn in DejaVu Sans
// the way a window shows it, with outlines drawn as browsers and toolkits
// draw their inputs and buttons.
namespace skeinwell {
namespace {

const Rgba white{255, 255, 255, 255};

ScreenTextPage::GreyPage withoutFieldBorders(const RasterImage& image)
{
    return FieldBorders::withoutFieldBorders(fixtures::pageOf(image), ScreenTextPage::greyOf(image));
}

PixelRect grown(const PixelRect& rect, int by)
{
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// An outline `thickness` pixels wide around `frame`, its corners rounded
// by a diagonal over `radius` pixels.
void drawOutline(RasterImage& image, const PixelRect& frame, Rgba colour, int thickness, int radius)
{
    const int right = frame.x + frame.width;
    const int bottom = frame.y + frame.height;
    image.fill({frame.x + radius, frame.y, frame.width - 2 * radius, thickness}, colour);
    image.fill({frame.x + radius, bottom - thickness, frame.width - 2 * radius, thickness}, colour);
    image.fill({frame.x, frame.y + radius, thickness, frame.height - 2 * radius}, colour);
    image.fill({right - thickness, frame.y + radius, thickness, frame.height - 2 * radius}, colour);
    for (int i = 1; i < radius; ++i) {
        image.fill({frame.x + i, frame.y + radius - i, 1, 1}, colour);
        image.fill({right - 1 - i, frame.y + radius - i, 1, 1}, colour);
        image.fill({frame.x + i, bottom - 1 - radius + i, 1, 1}, colour);
        image.fill({right - 1 - i, bottom - 1 - radius + i, 1, 1}, colour);
    }
}

// Light on dark, as a dark theme draws the same.
void invert(RasterImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const auto p = image.pixel(x, y);
            image.fill(
                {x, y, 1, 1}, Rgba{std::uint8_t(255 - p[0]), std::uint8_t(255 - p[1]), std::uint8_t(255 - p[2]), 255});
        }
    }
}

struct Outline {
    // Pixels between the text's box and the outline: left, top, right, bottom.
    int left = 4;
    int top = 3;
    int right = 80;
    int bottom = 3;
    std::uint8_t grey = 144;
    int thickness = 1;
    int radius = 1;
    std::optional<Rgba> face = std::nullopt;
    // A rule from the top to the bottom this many pixels left of the right
    // side, parting the field from its button (a combo box).
    std::optional<int> buttonRule = std::nullopt;
};

// `lines` drawn at `tops` in `pixelSize` with `outline` around all of them.
struct OutlinedText {
    RasterImage image;
    PixelRect frame;
    PixelRect text;
};

OutlinedText outlinedText(
    const std::vector<std::string>& lines, const std::vector<int>& tops, int pixelSize, const Outline& outline)
{
    auto rendered = fixtures::renderLinesAt(lines, tops, 500, 200, pixelSize);
    PixelRect text = rendered.lines.front().box;
    for (const auto& line : rendered.lines)
        text = boundingUnion(text, line.box);
    const PixelRect frame{text.x - outline.left - outline.thickness, text.y - outline.top - outline.thickness,
        text.width + outline.left + outline.right + 2 * outline.thickness,
        text.height + outline.top + outline.bottom + 2 * outline.thickness};
    if (outline.face)
        fixtures::fillWhite(rendered.image, frame, *outline.face);
    const Rgba colour{outline.grey, outline.grey, outline.grey, 255};
    drawOutline(rendered.image, frame, colour, outline.thickness, outline.radius);
    if (outline.buttonRule)
        rendered.image.fill(
            {frame.x + frame.width - *outline.buttonRule, frame.y, outline.thickness, frame.height}, colour);
    return {std::move(rendered.image), frame, text};
}

TEST(FieldBordersTest, AFieldsOutlineIsClearedAndItsTextKept)
{
    fixtures::ensureRenderingApplication();
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        int pixelSize;
        Outline outline;
        bool dark = false;
    };
    const std::vector<Case> cases = {
        {"a browser's input: 1 px of mid grey, the value 3 px in", {"Tom Whitfield"}, 14, {}},
        {"2 px of dark grey, rounded", {"PO-58213"}, 14, {.grey = 53, .thickness = 2, .radius = 4}},
        {"a button: its face grey", {"Save order"}, 14,
            {.left = 8, .right = 8, .radius = 4, .face = Rgba{233, 233, 237, 255}}},
        {"a dark theme's field", {"1,250.00 EUR"}, 14, {.grey = 150}, true},
        {"a short field, its top and bottom kept by the page", {"12"}, 14, {.left = 5, .right = 5}},
        {"a text area of three lines", {"Deliver by Friday", "before noon", "to the back door"}, 14, {}},
        {"a large font", {"Search"}, 24, {.left = 8, .top = 6, .right = 120, .bottom = 6}},
        {"a focused combo box: 2 px, its button parted by a rule", {"Hamburg"}, 14,
            {.grey = 122, .thickness = 2, .radius = 4, .buttonRule = 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<int> tops = c.lines.size() == 1 ? std::vector<int>{30} : std::vector<int>{30, 48, 66};
        auto field = outlinedText(c.lines, tops, c.pixelSize, c.outline);
        if (c.dark)
            invert(field.image);
        const auto page = fixtures::pageOf(field.image);

        const auto cleared = withoutFieldBorders(field.image);

        EXPECT_EQ(fixtures::changesBetween(page, cleared, grown(field.frame, 1)).outside, 0);
        EXPECT_EQ(fixtures::changesBetween(page, cleared, grown(field.text, 1)).inside, 0);
        const int sideRows = field.frame.height - 2 * c.outline.radius;
        const int right = field.frame.x + field.frame.width - c.outline.buttonRule.value_or(1);
        for (const int x : {field.frame.x, right}) {
            for (int y = field.frame.y + c.outline.radius; y < field.frame.y + c.outline.radius + sideRows; ++y)
                EXPECT_EQ(cleared.pixels[static_cast<std::size_t>(y) * cleared.width + x], 255) << x << "," << y;
        }
    }
}

TEST(FieldBordersTest, BarsAndOutlinesThatAreNoFieldAreKept)
{
    fixtures::ensureRenderingApplication();
    struct Case {
        const char* label;
        std::string text;
        int pixelSize;
        std::optional<Outline> outline = std::nullopt;
        // Only the outline's top and sides, as a tab's.
        bool open = false;
    };
    const std::vector<Case> cases = {
        {"\"|\" between words, as tall as each other", "Open | Closed | Draft", 20},
        {"stems of the same height far apart", "Hill and Bill held", 20},
        {"a large \"[\" and \"E\": their arms are shorter than they are tall", "[EXIT] Ed", 40},
        {"a check box, as wide as it is tall", "", 14, Outline{.left = 5, .top = 0, .right = 5, .bottom = 0}},
        {"a panel taller than a field", "Summary", 14, Outline{.top = 50, .bottom = 50}},
        {"a tab: its top and sides, no bottom", "Inbox", 14, Outline{.left = 10, .right = 10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RasterImage image
            = fixtures::renderLinesAt({c.text.empty() ? std::string("x") : c.text}, {60}, 500, 200, c.pixelSize).image;
        if (c.outline) {
            auto outlined = outlinedText({c.text.empty() ? std::string(" ") : c.text}, {60}, c.pixelSize, *c.outline);
            image = outlined.image;
            if (c.open) {
                const PixelRect& f = outlined.frame;
                image.fill({f.x + 1, f.y + f.height - 1, f.width - 2, 1}, white);
            }
        }
        const auto page = fixtures::pageOf(image);
        EXPECT_EQ(fixtures::changesBetween(page, withoutFieldBorders(image), std::nullopt).outside, 0);
    }
}

// A web form's labelled inputs, read by the real engine: the sides of the
// fields are not read as letters around their values. Drawn as Firefox
// draws its inputs: a side 1 px of mid grey, the value 3 px in, the field
// wider than its value.
TEST(FieldBordersTest, AFormsValuesAreReadWithoutTheSidesOfTheirFields)
{
    fixtures::ensureRenderingApplication();
    TesseractTextRecognizer recognizer;
    for (const int pixelSize : {13, 14}) {
        for (const auto& [label, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Customer name", "Tom Whitfield"}, {"Order number", "PO-58213"}, {"Amount due", "1,250.00 EUR"}}) {
            SCOPED_TRACE(label + " at " + std::to_string(pixelSize) + " px");
            const int labelWidth = fixtures::renderLinesAt({label}, {40}, 500, 100, pixelSize).lines.front().box.width;
            auto rendered = fixtures::renderLinesAt({label + " " + value}, {40}, 500, 100, pixelSize);
            const PixelRect line = rendered.lines.front().box;
            const PixelRect frame{line.x + labelWidth + 1, line.y - 3, line.width - labelWidth + 90, line.height + 6};
            drawOutline(rendered.image, frame, Rgba{144, 144, 144, 255}, 1, 1);
            const auto lines = recognizer.recognize(rendered.image, {});
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front().text, label + " " + value);
        }
    }
}

// Every scene of the recognition benchmark keeps every pixel: their text
// in many fonts, sizes and weights (bold figures of 32 px, stems of the
// same height far apart, letters smoothed into coloured panels), their
// tables' grids and their panels and badges hold no field.
TEST(FieldBordersTest, OnTheRecognitionScenesNothingIsCleared)
{
    fixtures::ensureRenderingApplication();
    for (const auto& name : fixtures::recognitionSceneNames()) {
        SCOPED_TRACE(name);
        const auto image = fixtures::renderScene(fixtures::recognitionScene(name));
        EXPECT_EQ(
            fixtures::changesBetween(fixtures::pageOf(image), withoutFieldBorders(image), std::nullopt).outside, 0);
    }
}

} // namespace
} // namespace skeinwell
