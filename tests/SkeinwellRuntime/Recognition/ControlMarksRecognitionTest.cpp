#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Support/PageChanges.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/RenderedText.hpp"

// The marks of controls on pages of real text: a dialog's row drawn as
// GTK draws it, text in DejaVu Sans, and the recognition scenes.
namespace skeinwell {
namespace {

const Rgba dialogGrey{246, 245, 244, 255};
const Rgba arrowGrey{46, 52, 54, 255};

// GTK's drop-down arrow: 12 px wide, 6 tall, pointing down.
void drawArrow(RasterImage& image, int left, int top)
{
    for (int row = 0; row < 6; ++row)
        image.fill({left + row, top + row, 12 - 2 * row, 1}, arrowGrey);
}

// A radio button as GTK draws one, 16 px across: a thin ring, or, chosen,
// a thick one around a hole.
void drawRadioButton(RasterImage& image, int left, int top, bool chosen)
{
    constexpr double radius = 8;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const double distance = std::hypot(x - 7.5, y - 7.5);
            if (distance <= radius && distance > radius - (chosen ? 4 : 1.2))
                image.fill({left + x, top + y, 1, 1}, chosen ? Rgba{53, 132, 228, 255} : arrowGrey);
        }
    }
}

// `text` drawn in 13 px on a dialog's grey.
fixtures::RenderedText dialogRow(const std::string& text)
{
    auto rendered = fixtures::renderLinesAt({text}, {40}, 520, 100, 13);
    fixtures::fillWhite(rendered.image, {0, 0, 520, 100}, dialogGrey);
    return rendered;
}

// The text of the one line the real engine reads on `image`, or how many
// lines it read instead.
std::string oneLineRead(const RasterImage& image)
{
    TesseractTextRecognizer recognizer;
    const auto lines = recognizer.recognize(image, {});
    return lines.size() == 1 ? lines.front().text : std::to_string(lines.size()) + " lines";
}

// A find-and-replace dialog's row, read by the real engine: the arrow of
// its drop-down button is not read as a letter after the button's text
// ("Down ~", "Downw").
TEST(ControlMarksTest, AButtonsTextIsReadWithoutItsDropDownArrow)
{
    fixtures::ensureRenderingApplication();
    const int labelWidth = dialogRow("Search direction: Down").lines.front().box.width;
    auto row = dialogRow("Search direction: Down       Wrap around");
    const PixelRect text = row.lines.front().box;
    drawArrow(row.image, text.x + labelWidth + 6, text.y + text.height / 2 - 3);
    EXPECT_EQ(oneLineRead(row.image), "Search direction: Down Wrap around");
}

// A print dialog's row of radio buttons, read by the real engine: neither
// button is read as a sign run into its label ("QAIll Pages", ") Current
// Page").
TEST(ControlMarksTest, RadioButtonsAreNotReadAsSigns)
{
    fixtures::ensureRenderingApplication();
    const auto startOf = [](const std::string& before) {
        return dialogRow(before + "All").lines.front().box.width - dialogRow("All").lines.front().box.width;
    };
    const std::string first = "Range:         ";
    const std::string second = first + "All Pages          ";
    auto row = dialogRow(second + "Current Page");
    const PixelRect text = row.lines.front().box;
    const int middle = text.y + text.height / 2;
    drawRadioButton(row.image, text.x + startOf(first) - 22, middle - 8, true);
    drawRadioButton(row.image, text.x + startOf(second) - 22, middle - 8, false);
    EXPECT_EQ(oneLineRead(row.image), "Range: All Pages Current Page");
}

// A preferences dialog's spin button, read by the real engine: its "−"
// and "+" are not read after its number ("Tab width: 8 - -").
TEST(ControlMarksTest, ASpinButtonsNumberIsReadWithoutItsSigns)
{
    fixtures::ensureRenderingApplication();
    auto row = dialogRow("Tab width:    8");
    const PixelRect text = row.lines.front().box;
    const int middle = text.y + text.height / 2;
    const int after = text.x + text.width + 24;
    row.image.fill({after, middle - 1, 14, 2}, arrowGrey);
    row.image.fill({after + 34, middle - 1, 14, 2}, arrowGrey);
    row.image.fill({after + 40, middle - 7, 2, 14}, arrowGrey);
    EXPECT_EQ(oneLineRead(row.image), "Tab width: 8");
}

// Letters and signs that look like a mark of a control (rings, dots,
// chevrons, accents over their letters), each alone, from small to large
// and bold, on a light page and a dark one, keep every pixel.
TEST(ControlMarksTest, NoLetterOrSignIsTakenForAMark)
{
    fixtures::ensureRenderingApplication();
    // Dark on light, and light on a dark theme's page.
    for (const auto& [background, colour] : {std::pair{0xFFFFFFu, 0x202020u}, {0x1E1E1Eu, 0xDDDDDDu}}) {
        SCOPED_TRACE(background);
        fixtures::RecognitionScene scene{
            .name = "letters like marks", .width = 1500, .height = 1300, .background = background};
        int top = 10;
        for (const int size : {9, 11, 13, 16, 20, 24, 32, 40, 48}) {
            for (const bool bold : {false, true}) {
                scene.texts.push_back({.text
                    = "o  O  0  Q  ©  ®  @  °  •  v  V  w  y  š  ž  č  ô  ö  Ø  ∨  ›  ‹  ^  c  e  —  +  2 − 3 + 4",
                    .x = 10,
                    .top = top,
                    .pixelSize = size,
                    .colour = colour,
                    .bold = bold});
                top += size * 3 / 2;
            }
        }
        ASSERT_LE(top, scene.height);
        const auto page = fixtures::pageOf(fixtures::renderScene(scene));
        EXPECT_EQ(fixtures::changesBetween(page, ControlMarks::withoutControlMarks(page), std::nullopt).outside, 0);
    }
}

// Every scene of the recognition benchmark keeps every pixel: their
// letters, bullets, badges and tables' grids hold no mark of a control.
TEST(ControlMarksTest, OnTheRecognitionScenesNothingIsCleared)
{
    fixtures::ensureRenderingApplication();
    for (const auto& name : fixtures::recognitionSceneNames()) {
        SCOPED_TRACE(name);
        const auto page = fixtures::pageOf(fixtures::renderScene(fixtures::recognitionScene(name)));
        EXPECT_EQ(fixtures::changesBetween(page, ControlMarks::withoutControlMarks(page), std::nullopt).outside, 0);
    }
}

} // namespace
} // namespace skeinwell
