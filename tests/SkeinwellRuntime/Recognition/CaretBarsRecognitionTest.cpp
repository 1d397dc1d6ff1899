#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"
#include "tests/Support/PageChanges.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/RenderedText.hpp"

// Which bars of a page of real text are taken for a caret: the page as the
// recogniser sees it (dark text on light), with one line drawn in DejaVu
// Sans the way a window shows it.
namespace skeinwell {
namespace {

const Rgba dark{20, 20, 20, 255};

using fixtures::changesBetween;
using fixtures::pageOf;
using Changes = fixtures::PageChanges;

TEST(CaretBarsTest, ACaretIsClearedAndTheTextBesideItKept)
{
    struct Case {
        const char* label;
        const char* text;
        int pixelSize;
        bool after;
        int gap;
        int width;
    };
    const std::vector<Case> cases = {
        {"touching the m before it", "Customer Tom", 16, true, 0, 1},
        {"one blank column after the text", "Order number PO-58213", 14, true, 1, 1},
        {"two columns wide, apart from the text", "Amount due 1,250.00", 13, true, 2, 2},
        {"touching the first letter, before the text", "INV-20400", 16, false, 0, 1},
        {"a larger font", "Delivery note", 24, true, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto rendered = fixtures::renderLinesAt({c.text}, {30}, 500, 100, c.pixelSize);
        const PixelRect box = rendered.lines.front().box;
        const PixelRect caret{c.after ? box.x + box.width + c.gap : box.x - c.gap - c.width, box.y, c.width, box.height};
        rendered.image.fill(caret, dark);
        const auto page = pageOf(rendered.image);

        const auto cleared = ScreenTextPage::withoutCaretBars(page);

        const Changes changes = changesBetween(page, cleared, caret);
        EXPECT_EQ(changes.outside, 0);
        EXPECT_GE(changes.inside, caret.width * caret.height * 3 / 4);
    }
}

TEST(CaretBarsTest, BarsThatAreTextOrBordersAreKept)
{
    struct Case {
        const char* label;
        const char* text;
        int pixelSize;
        // A bar or box drawn with the text, in the line's box: x from the
        // box's right (negative: from its left), y and height as the box's.
        std::optional<PixelRect> shape = std::nullopt;
        bool outline = false;
    };
    const std::vector<Case> cases = {
        {"a \"|\" between words with ascenders", "Inbox | Mail", 16},
        {"a \"|\" between capitals and digits", "ID | 2024", 16},
        {"a \"|\" in a small font", "ID | 2024", 11},
        {"stems of l, I and 1", "Illinois 1 l I", 16},
        {"a lone capital I beside small letters", "I am on a new", 16},
        {"square brackets", "[PO-58213]", 16},
        {"a lone bar with no text beside it (an empty field's caret)", "", 16, PixelRect{300, 0, 1, 0}},
        {"a dark field border around the text", "Jane Whitfield", 16, PixelRect{-6, -3, 0, 6}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto rendered = fixtures::renderLinesAt({c.text}, {30}, 500, 100, c.pixelSize);
        const PixelRect box = rendered.lines.front().box;
        if (c.shape && c.outline) {
            const PixelRect frame{box.x + c.shape->x, box.y + c.shape->y, box.width - 2 * c.shape->x,
                box.height + c.shape->height};
            rendered.image.fill({frame.x, frame.y, frame.width, 1}, dark);
            rendered.image.fill({frame.x, frame.y + frame.height - 1, frame.width, 1}, dark);
            rendered.image.fill({frame.x, frame.y, 1, frame.height}, dark);
            rendered.image.fill({frame.x + frame.width - 1, frame.y, 1, frame.height}, dark);
        } else if (c.shape) {
            rendered.image.fill({c.shape->x, box.y, c.shape->width, 18}, dark);
        }
        const auto page = pageOf(rendered.image);

        const auto kept = ScreenTextPage::withoutCaretBars(page);

        const Changes changes = changesBetween(page, kept, std::nullopt);
        EXPECT_EQ(changes.outside, 0);
    }
}

// Every scene of the recognition benchmark (forms, tables, code, chat,
// dashboards, 9 pt text, numbers in two fonts, badges, German and French),
// drawn without a caret, keeps every pixel; the form's caret, shown, is
// all that goes.
TEST(CaretBarsTest, OnTheRecognitionScenesOnlyTheCaretGoes)
{
    fixtures::ensureRenderingApplication();
    for (const auto& name : fixtures::recognitionSceneNames()) {
        SCOPED_TRACE(name);
        const auto& scene = fixtures::recognitionScene(name);
        const auto page = pageOf(fixtures::renderScene(scene));
        EXPECT_EQ(changesBetween(page, ScreenTextPage::withoutCaretBars(page), std::nullopt).outside, 0);
        if (!scene.caret)
            continue;
        const auto withCaret = pageOf(fixtures::renderScene(scene, true));
        const Changes changes = changesBetween(withCaret, ScreenTextPage::withoutCaretBars(withCaret), scene.caret);
        EXPECT_EQ(changes.outside, 0);
        EXPECT_EQ(changes.inside, scene.caret->width * scene.caret->height);
    }
}

} // namespace
} // namespace skeinwell
