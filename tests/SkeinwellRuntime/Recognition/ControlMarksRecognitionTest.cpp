#include <gtest/gtest.h>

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

// `text` drawn in 13 px on a dialog's grey.
fixtures::RenderedText dialogRow(const std::string& text)
{
    auto rendered = fixtures::renderLinesAt({text}, {40}, 520, 100, 13);
    fixtures::fillWhite(rendered.image, {0, 0, 520, 100}, dialogGrey);
    return rendered;
}

// A find-and-replace dialog's row, read by the real engine: the arrow of
// its drop-down button is not read as a letter after the button's text
// ("Down ~", "Downw").
TEST(ControlMarksTest, AButtonsTextIsReadWithoutItsDropDownArrow)
{
    fixtures::ensureRenderingApplication();
    TesseractTextRecognizer recognizer;
    const int labelWidth = dialogRow("Search direction: Down").lines.front().box.width;
    auto row = dialogRow("Search direction: Down       Wrap around");
    const PixelRect text = row.lines.front().box;
    drawArrow(row.image, text.x + labelWidth + 6, text.y + text.height / 2 - 3);
    const auto lines = recognizer.recognize(row.image, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().text, "Search direction: Down Wrap around");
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
