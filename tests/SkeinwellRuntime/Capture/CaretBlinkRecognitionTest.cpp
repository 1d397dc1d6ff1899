#include <gtest/gtest.h>

#include <vector>

#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "tests/Support/RenderedText.hpp"

using namespace skeinwell;

namespace {

// The rightmost column of the single line `rendered` holds in which a pixel
// is darker than the white page.
int lastInkColumn(const fixtures::RenderedText& rendered)
{
    const RasterImage& image = rendered.image;
    const PixelRect box = rendered.lines.front().box;
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = box.y; y < box.y + box.height; ++y) {
            if (image.pixel(x, y)[0] < 250)
                return x;
        }
    }
    return 0;
}

} // namespace

// A caret drawn where an editor draws it, on antialiased text: after the
// last letter of a word it may cover that letter's last column, and between
// two letters the edge of either. Blinking there is no change of the text;
// a character typed beside it is.
TEST(CaretBlinkRecognitionTest, ACaretTouchingTheLetterBeforeItIsStillACaret)
{
    const auto rendered = fixtures::renderLinesAt({"Budget left"}, {20}, 300, 60);
    const RasterImage& text = rendered.image;
    const int top = rendered.lines[0].box.y;
    const int height = rendered.lines[0].box.height;
    const int afterT = lastInkColumn(rendered);
    // "Budget l|eft": the right edge of the "l", drawn alone.
    const int insideWord = lastInkColumn(fixtures::renderLinesAt({"Budget l"}, {20}, 300, 60));
    const Rgba ink{32, 32, 32, 255};
    const Rgba grey{120, 120, 120, 255};
    struct Mark {
        PixelRect rect;
        Rgba colour;
    };
    struct Case {
        const char* label;
        std::vector<Mark> drawn;
        bool sameText;
    };
    const std::vector<Case> cases = {
        {"a 1 px caret over the last column of the t", {{{afterT, top, 1, height}, ink}}, true},
        {"a 1 px caret just after the t", {{{afterT + 1, top, 1, height}, ink}}, true},
        {"a 2 px caret over the t's edge", {{{afterT - 1, top, 2, height}, ink}}, true},
        {"a caret over the edge of a letter inside a word", {{{insideWord, top, 1, height}, ink}}, true},
        {"a caret and a letter typed before it",
            {{{afterT + 4, top, 1, height}, ink}, {{afterT + 1, top + height / 2, 3, 4}, ink}}, false},
        {"a bar over the t in two shades",
            {{{afterT, top, 1, height / 2}, ink}, {{afterT, top + height / 2, 1, height - height / 2}, grey}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RasterImage shown = text;
        for (const auto& mark : c.drawn)
            shown.fill(mark.rect, mark.colour);
        EXPECT_EQ(CaptureRules::showSameText(text, shown), c.sameText) << "appearing";
        EXPECT_EQ(CaptureRules::showSameText(shown, text), c.sameText) << "vanishing";
    }
}
