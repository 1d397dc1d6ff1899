#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
    const auto rows = ScreenTextPage::inReadingOrder(columns);
    EXPECT_EQ(textsOf(rows),
        (std::vector<std::string>{"Order\tCustomer\tQuantity", "SO-1\tHarbour Foods\t6", "SO-2\tLinden & Co\t43"}));

    // One line the engine cut in two at a narrow gap keeps a space; the
    // joined line's box covers both and its confidence weighs each part by
    // its characters.
    const auto joined = ScreenTextPage::inReadingOrder(
        {{"09:12:01 INFO", 10, 10, 120, 24, 0.9f}, {"job 4182 done", 126, 11, 240, 25, 0.6f}});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].text, "09:12:01 INFO job 4182 done");
    EXPECT_EQ(std::make_tuple(joined[0].left, joined[0].top, joined[0].right, joined[0].bottom),
        std::make_tuple(10, 10, 240, 25));
    EXPECT_NEAR(joined[0].confidence, (0.9 * 13 + 0.6 * 13) / 26, 1e-6);
}

TEST(ScreenTextPageTest, NumbersGoOnAcrossTheBlanksOfTheirSeparators)
{
    // Pieces of one row, digits 16 px tall, as the engine gives them for a
    // monospaced log or sheet: cut (or split into words) at the blank a
    // "." or ":" leaves in its cell. The same pieces as the words of one
    // engine line join the same way, without tabs.
    struct Case {
        std::vector<PixelLine> pieces;
        std::string row;
    };
    const std::vector<Case> cases = {
        {{lineAt("09:", 10, 10, 34, 26), lineAt("12:", 40, 10, 64, 26), lineAt("00.000", 70, 10, 118, 26)},
            "09:12:00.000"},
        // The comma's tail makes its piece taller than the digits.
        {{lineAt("4,331.", 10, 10, 58, 29), lineAt("37", 64, 10, 80, 26)}, "4,331.37"},
        // A real space after the mark in a proportional font.
        {{lineAt("1,", 10, 10, 22, 29), lineAt("2", 33, 10, 41, 26)}, "1, 2"},
        {{lineAt("1.", 10, 10, 22, 26), lineAt("Apples", 27, 10, 80, 26)}, "1. Apples"},
        {{lineAt("Total:", 10, 10, 60, 26), lineAt("12", 64, 10, 80, 26)}, "Total: 12"},
        {{lineAt("12-", 10, 10, 34, 26), lineAt("3", 38, 10, 46, 26)}, "12- 3"},
        // A column's gap stays a column's.
        {{lineAt("10.", 10, 10, 34, 26), lineAt("5", 60, 10, 68, 26)}, "10.\t5"},
        {{lineAt("INV-20400", 10, 10, 110, 26), lineAt("01.", 140, 10, 164, 26), lineAt("01.2027", 170, 10, 230, 26),
             lineAt("555-0100", 260, 10, 330, 26)},
            "INV-20400\t01.01.2027\t555-0100"},
    };
    for (const auto& [pieces, row] : cases) {
        const auto joined = ScreenTextPage::inReadingOrder(pieces);
        EXPECT_EQ(textsOf(joined), std::vector<std::string>{row});
        std::string words = row;
        std::replace(words.begin(), words.end(), '\t', ' ');
        EXPECT_EQ(ScreenTextPage::wordsJoined(pieces), words);
    }
}

TEST(ScreenTextPageTest, StretchesOfARowThatLayoutAnalysisCutAreFound)
{
    // Rows 16 px tall on a white page; `ink` gives the dark runs of each
    // row (left, right), `lines` the engine's lines. A column's gap is 16 px.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ink;
        std::vector<PixelLine> lines;
        // Per stretch: its pieces and its left and right.
        std::vector<std::tuple<std::vector<std::size_t>, int, int>> stretches;
    };
    const std::vector<Case> cases = {
        {"one run cut at a separator's blank", {{10, 34}, {40, 88}},
            {lineAt("09:", 10, 10, 34, 26), lineAt("12:00", 40, 10, 88, 26)}, {{{0, 1}, 10, 88}}},
        {"cells a column's gap apart", {{10, 60}, {80, 120}},
            {lineAt("INV-20400", 10, 10, 60, 26), lineAt("555-0100", 80, 10, 120, 26)}, {}},
        {"digits left to a tall line of lone characters", {{10, 24}, {28, 76}},
            {lineAt(",331.37", 28, 10, 76, 26), lineAt("1111", 10, 10, 24, 200)}, {{{0}, 10, 76}}},
        {"cells apart where the ink between went to no line", {{10, 34}, {40, 64}, {70, 110}, {150, 200}},
            {lineAt("16.", 10, 10, 34, 26), lineAt("2027", 70, 10, 110, 26), lineAt("1000.00", 150, 10, 200, 26)},
            {{{0, 1}, 10, 110}}},
        {"a speck beside a cell", {{10, 60}, {66, 68}}, {lineAt("5036.00", 10, 10, 60, 26)}, {}},
        {"a field border between two cells", {{10, 34}, {40, 88}},
            {lineAt("09:", 10, 10, 34, 26), lineAt(" ", 35, 8, 39, 28), lineAt("12:00", 40, 10, 88, 26)},
            {{{0, 2}, 10, 88}}},
    };
    for (const auto& [what, ink, lines, expected] : cases) {
        SCOPED_TRACE(what);
        ScreenTextPage::GreyPage page{300, 220, std::vector<std::uint8_t>(300 * 220, 255)};
        for (int y = 10; y < 26; ++y) {
            for (const auto& [left, right] : ink)
                std::fill(page.pixels.begin() + y * 300 + left, page.pixels.begin() + y * 300 + right, std::uint8_t(0));
        }
        // A second row of pieces that matches nothing of the first.
        for (int y = 100; y < 116; ++y)
            std::fill_n(page.pixels.begin() + y * 300 + 100, 40, std::uint8_t(0));
        auto all = lines;
        all.push_back(lineAt("Total", 100, 100, 140, 116));

        const auto stretches = ScreenTextPage::cutStretches(page, all);
        ASSERT_EQ(stretches.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& [pieces, left, right] = expected[i];
            EXPECT_EQ(stretches[i].pieces, pieces);
            EXPECT_EQ(stretches[i].left, left);
            EXPECT_EQ(stretches[i].right, right);
            EXPECT_EQ(stretches[i].top, 10);
            EXPECT_EQ(stretches[i].bottom, 26);
        }
    }
}

TEST(ScreenTextPageTest, RowsOfAmountsDatesAndIdsAreMostlyDigits)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"INV-20400\t01.01.2027\t555-0100\t100.00\t1000.00", true},
        {"3,412.00", true},
        {"555-0142", true},
        {"Soil\t4\t8.9\t35.6\t14.03.", true},
        // Letters and signs outnumber the digits.
        {"Payment of 1,260.00 EUR", false},
        {"Item\tQty\tPrice", false},
        {"INV-2231", false},
        {"", false},
    };
    for (const auto& [text, mostlyDigits] : cases)
        EXPECT_EQ(ScreenTextPage::isMostlyDigits(lineAt(text, 0, 0, 10, 10)), mostlyDigits) << text;
}

TEST(ScreenTextPageTest, PanesSplitByARuleAreReadOneAfterTheOther)
{
    // A title across the window; below it a list beside a message whose
    // lines stand on other rows than the list's, a rule between them.
    std::vector<PixelLine> lines = {lineAt("Inbox - Mail", 10, 0, 500, 14)};
    for (int i = 0; i < 4; ++i)
        lines.push_back(lineAt("list " + std::to_string(i), 10, 30 + 30 * i, 150, 44 + 30 * i));
    for (int i = 0; i < 5; ++i)
        lines.push_back(lineAt("message " + std::to_string(i), 200, 41 + 23 * i, 500, 55 + 23 * i));
    // The same list and message whose lines stand on the same rows: a
    // table's columns, with or without its grid.
    std::vector<PixelLine> aligned = {lineAt("Inbox - Mail", 10, 0, 500, 14)};
    for (int i = 0; i < 4; ++i) {
        aligned.push_back(lineAt("list " + std::to_string(i), 10, 30 + 30 * i, 150, 44 + 30 * i));
        aligned.push_back(lineAt("message " + std::to_string(i), 200, 31 + 30 * i, 500, 44 + 30 * i));
    }
    ScreenTextPage::VerticalRules rule;
    rule.add(175, 20, 160);
    ScreenTextPage::VerticalRules ruleBesideTheGap;
    ruleBesideTheGap.add(120, 20, 160);
    ScreenTextPage::VerticalRules shortRule;
    shortRule.add(175, 20, 60);

    const std::vector<std::string> paneByPane = {"Inbox - Mail", "list 0", "list 1", "list 2", "list 3",
        "message 0", "message 1", "message 2", "message 3", "message 4"};
    const std::vector<std::string> rowByRow = {"Inbox - Mail", "list 0", "message 0", "list 1\tmessage 1",
        "list 2\tmessage 2", "message 3", "list 3", "message 4"};
    const std::vector<std::string> tableRows
        = {"Inbox - Mail", "list 0\tmessage 0", "list 1\tmessage 1", "list 2\tmessage 2", "list 3\tmessage 3"};
    struct Case {
        const char* label;
        const std::vector<PixelLine>& lines;
        const ScreenTextPage::VerticalRules& rules;
        const std::vector<std::string>& expected;
    };
    const ScreenTextPage::VerticalRules none;
    for (const Case& c : std::vector<Case>{
             {"a rule between panes", lines, rule, paneByPane},
             {"no rule: a gap alone is no pane's edge", lines, none, rowByRow},
             {"a rule across the list, not in the gap", lines, ruleBesideTheGap, rowByRow},
             {"a rule along a third of the panes", lines, shortRule, rowByRow},
             {"a table's grid", aligned, rule, tableRows},
         }) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(textsOf(ScreenTextPage::inReadingOrder(c.lines, c.rules)), c.expected);
    }
}

TEST(ScreenTextPageTest, RulesAreFoundWhereColoursChangeForALongStretch)
{
    // A one-pixel rule at x 100 from y 0 to 200, a sidebar's edge at x 250
    // from y 40 down, and a short field border at x 320.
    ScreenTextPage::GreyPage grey{400, 200, std::vector<std::uint8_t>(400 * 200, 255)};
    for (int y = 0; y < 200; ++y) {
        grey.pixels[static_cast<std::size_t>(y) * 400 + 100] = 200;
        if (y >= 40)
            std::fill_n(grey.pixels.begin() + y * 400 + 250, 150, std::uint8_t(40));
        if (y >= 10 && y < 40)
            grey.pixels[static_cast<std::size_t>(y) * 400 + 320] = 120;
    }
    const ScreenTextPage::VerticalRules rules(grey, 2);
    EXPECT_TRUE(rules.separates(190, 210, 0, 400, 0.95)) << "the rule, in the enlarged page's pixels";
    EXPECT_FALSE(rules.separates(90, 110, 0, 400, 0.95)) << "the rule's place before enlargement";
    EXPECT_TRUE(rules.separates(480, 520, 80, 400, 0.95));
    EXPECT_FALSE(rules.separates(480, 520, 0, 400, 0.95)) << "the edge starts at 80";
    EXPECT_FALSE(rules.separates(600, 680, 0, 400, 0.1)) << "a field's border is too short";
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
    // A green badge too small for a tile of its own, a white word on it,
    // and a one-pixel rule down the page.
    image.fill({300, 20, 49, 20}, {30, 142, 62, 255});
    drawWord(image, 308, 25, {255, 255, 255, 255});
    image.fill({380, 0, 1, 200}, {196, 199, 204, 255});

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
             {"button label", 220, 140, true}, {"the page beside the sidebar", 125, 100, false},
             {"badge", 302, 22, false}, {"badge between letters", 311, 30, false}, {"badge label", 309, 30, true},
             {"rule", 380, 100, false}}) {
        SCOPED_TRACE(probe.label);
        // Ink as the engine's binarisation sees it: darker than mid-grey.
        if (probe.ink)
            EXPECT_LT(greyAt(page, probe.x, probe.y), 128);
        else
            EXPECT_GT(greyAt(page, probe.x, probe.y), 230);
    }
}

TEST(ScreenTextPageTest, OnlyInkOutsideTheRecognisedLinesIsLeftOut)
{
    // A recognised line and a narrow column beside it, one near the page's
    // right edge.
    ScreenTextPage::GreyPage page{300, 100, std::vector<std::uint8_t>(300 * 100, 255)};
    for (int y = 10; y < 22; ++y) {
        std::fill_n(page.pixels.begin() + y * 300 + 10, 100, std::uint8_t(0));
        std::fill_n(page.pixels.begin() + y * 300 + 250, 8, std::uint8_t(0));
        std::fill_n(page.pixels.begin() + (y + 60) * 300 + 294, 4, std::uint8_t(0));
    }

    const auto rest = ScreenTextPage::leftOutInk(page, {lineAt("Read", 10, 10, 110, 22)});
    ASSERT_TRUE(rest);
    // Only the columns' part of the page, with a white border where the
    // page has room: x 242 to the page's edge, y 2 to 90.
    const int border = ScreenTextPage::leftOutBorder;
    EXPECT_EQ(rest->left, 250 - border);
    EXPECT_EQ(rest->top, 10 - border);
    EXPECT_EQ(rest->page.width, 300 - (250 - border));
    EXPECT_EQ(rest->page.height, 82 + border - (10 - border));
    ASSERT_EQ(rest->page.pixels.size(), std::size_t(rest->page.width) * std::size_t(rest->page.height));
    auto greyOnPage = [&rest](int x, int y) { return greyAt(rest->page, x - rest->left, y - rest->top); };
    EXPECT_LT(greyOnPage(254, 15), 100) << "the narrow column stays";
    EXPECT_LT(greyOnPage(295, 75), 100) << "the column at the edge stays";
    EXPECT_GT(greyOnPage(245, 15), 230) << "the border is white";
    EXPECT_GT(greyOnPage(254, 45), 230) << "between the columns is white";

    // Over the recognised line itself: nothing of it is left.
    const auto onLine = ScreenTextPage::leftOutInk(
        page, {lineAt("Read", 10, 10, 110, 22), lineAt("42", 250, 10, 258, 22)});
    ASSERT_TRUE(onLine);
    EXPECT_EQ(onLine->left, 294 - border) << "only the column at the edge is left";

    EXPECT_FALSE(ScreenTextPage::leftOutInk(page,
        {lineAt("Read", 10, 10, 110, 22), lineAt("42", 250, 10, 258, 22), lineAt("7", 294, 70, 298, 82)}));
    EXPECT_TRUE(ScreenTextPage::leftOutInk(page,
        {lineAt("   ", 10, 10, 110, 22), lineAt("42", 250, 10, 258, 22), lineAt("7", 294, 70, 298, 82)}))
        << "a blank line covers nothing";
}

namespace {

// Dark text on white as the page has it: `lines` rows of words, each word
// six bars 2 px wide and `height` px tall, the rows `height` px apart.
ScreenTextPage::GreyPage pageOfText(int height, int lines)
{
    ScreenTextPage::GreyPage page{400, 20 + lines * 2 * height, {}};
    page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 255);
    for (int line = 0; line < lines; ++line) {
        const int top = 10 + line * 2 * height;
        for (int x = 10; x + 2 < 390; x += 4) {
            if (x % 40 >= 30)
                continue; // the space between words
            for (int y = top; y < top + height; ++y)
                std::fill_n(page.pixels.begin() + y * page.width + x, 2, std::uint8_t(0));
        }
    }
    return page;
}

} // namespace

TEST(ScreenTextPageTest, SmallTextIsEnlargedForTheEngineAndLargeTextIsNot)
{
    struct Case {
        const char* label;
        ScreenTextPage::GreyPage page;
        std::optional<int> height;
        double scale;
    };
    auto framed = pageOfText(10, 6);
    for (int y = 0; y < framed.height; ++y) {
        framed.pixels[static_cast<std::size_t>(y) * framed.width] = 0;
        framed.pixels[static_cast<std::size_t>(y) * framed.width + framed.width - 1] = 0;
    }
    std::fill_n(framed.pixels.begin(), framed.width, std::uint8_t(0));
    ScreenTextPage::GreyPage rulesOnly{400, 200, std::vector<std::uint8_t>(400 * 200, 255)};
    std::fill_n(rulesOnly.pixels.begin() + 5 * rulesOnly.width, rulesOnly.width, std::uint8_t(0));
    for (int y = 0; y < rulesOnly.height; ++y)
        rulesOnly.pixels[static_cast<std::size_t>(y) * rulesOnly.width + 200] = 0;

    const Case cases[] = {
        {"capitals of a 14 px font", pageOfText(10, 6), 10, 1.6},
        {"small text, enlarged at most twofold", pageOfText(6, 6), 6, ScreenTextPage::largestTextScale},
        {"text as tall as the engine wants", pageOfText(16, 4), 16, 1},
        {"large text", pageOfText(30, 3), 30, 1},
        {"text in a frame", std::move(framed), 10, 1.6},
        {"a rule and a border, no text", std::move(rulesOnly), std::nullopt, 1},
        {"a blank page", pageOfText(10, 0), std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ScreenTextPage::typicalTextHeight(c.page), c.height);
        EXPECT_DOUBLE_EQ(ScreenTextPage::textScale(c.page), c.scale);
    }
}

TEST(ScreenTextPageTest, AnEnlargedPageKeepsItsInkInPlace)
{
    ScreenTextPage::GreyPage page{40, 20, std::vector<std::uint8_t>(40 * 20, 255)};
    for (int y = 4; y < 14; ++y)
        std::fill_n(page.pixels.begin() + y * 40 + 10, 10, std::uint8_t(0));

    const auto enlarged = ScreenTextPage::scaled(page, 1.5);

    ASSERT_EQ(enlarged.width, 60);
    ASSERT_EQ(enlarged.height, 30);
    // The square covered x 10-19, y 4-13; enlarged, x 15-29, y 6-20.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{16, 7}, {22, 13}, {28, 19}})
        EXPECT_LT(greyAt(enlarged, x, y), 60) << x << "," << y;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{13, 13}, {31, 13}, {22, 4}, {22, 22}, {59, 29}})
        EXPECT_GT(greyAt(enlarged, x, y), 200) << x << "," << y;
    EXPECT_EQ(ScreenTextPage::scaled(page, 1).pixels, page.pixels);
}

TEST(ScreenTextPageTest, OnlyATerminalsBlockCursorIsMadeBackground)
{
    // A white page with "text" before the shape: strokes 1 px wide, so no
    // run of them is a block.
    struct Case {
        const char* label;
        PixelRect shape;
        bool cleared;
        // Ink drawn with the shape: the rest of a letter, or a stroke of the
        // line above.
        std::vector<PixelRect> more = {};
        // A white letter inside the shape, as a cursor over a character
        // shows it.
        std::optional<PixelRect> hole = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"xterm's cursor, a 6 x 13 cell", {40, 10, 6, 13}, true},
        {"a larger font's cell, 10 x 20", {40, 10, 10, 20}, true},
        {"a cell right after the text, one blank column on", {30, 10, 6, 13}, true},
        {"a cell under a descender of the line above", {40, 10, 6, 13}, true, {{41, 7, 3, 3}}},
        {"a block with text after it, as a letter's stem has", {40, 10, 6, 13}, false, {{60, 12, 1, 9}}},
        {"a check box's filled square", {40, 10, 13, 13}, false},
        {"a bold stem, far taller than wide", {40, 10, 4, 20}, false},
        {"a caret, a bar 2 px wide", {40, 10, 2, 13}, false},
        {"a block too short for a line of text", {40, 10, 4, 7}, false},
        {"a cursor over a character, which shows through it", {40, 10, 6, 13}, false, {}, PixelRect {42, 13, 2, 6}},
        {"the stem of a large bold 1, with its flag and foot", {40, 10, 6, 14}, false,
            {{36, 6, 10, 4}, {36, 24, 14, 3}}},
        {"the stem of a large bold i, under its dot", {40, 10, 6, 14}, false, {{40, 4, 6, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenTextPage::GreyPage page{80, 40, std::vector<std::uint8_t>(80 * 40, 255)};
        const auto fill = [&](const PixelRect& rect, std::uint8_t grey) {
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                std::fill_n(page.pixels.begin() + y * page.width + rect.x, rect.width, grey);
        };
        for (int x = 4; x < 30; x += 2)
            fill({x, 12, 1, 9}, 0);
        fill(c.shape, 0);
        for (const auto& rect : c.more)
            fill(rect, 0);
        if (c.hole)
            fill(*c.hole, 255);
        const auto cleared = ScreenTextPage::withoutCursorBlocks(page);
        EXPECT_EQ(greyAt(cleared, c.shape.x + 1, c.shape.y + 1), c.cleared ? 255 : 0);
        // The text beside it is kept.
        for (int x = 4; x < 30; x += 2)
            EXPECT_EQ(greyAt(cleared, x, 15), 0);
    }
}
