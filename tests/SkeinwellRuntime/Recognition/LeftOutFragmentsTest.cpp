#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "SkeinwellRuntime/Recognition/LeftOutFragments.hpp"

using namespace skeinwell;
using ScreenTextPage::GreyPage;
using ScreenTextPage::PixelLine;

namespace {

// Lines on these pages are 20 px tall, as text 16 px tall reads.
constexpr int lineHeight = 20;

GreyPage whitePage(int width, int height)
{
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
}

// A block of ink, right and bottom exclusive.
void ink(GreyPage& page, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x)
            page.pixels[static_cast<std::size_t>(y) * page.width + x] = 0;
    }
}

// A short word as ink: three strokes 3 px apart, `height` tall.
void word(GreyPage& page, int left, int top, int height = 16)
{
    for (int stroke = 0; stroke < 3; ++stroke)
        ink(page, left + 6 * stroke, top, left + 6 * stroke + 3, top + height);
}

std::tuple<int, int, int, int> boxOf(const LeftOutFragments::Fragment& fragment)
{
    return {fragment.left, fragment.top, fragment.right, fragment.bottom};
}

} // namespace

TEST(LeftOutFragmentsTest, OnlyALineBoxHoldingRowsApartIsStacked)
{
    // A column of row numbers the engine took for one line: rows 16 px
    // tall on a 40 px pitch.
    GreyPage numbers = whitePage(60, 200);
    for (int row = 0; row < 4; ++row)
        word(numbers, 10, 10 + 40 * row);
    EXPECT_TRUE(LeftOutFragments::holdsStackedRows(numbers, {"1 2 3 4", 8, 8, 30, 168}, lineHeight));

    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int, int>> blocks;
        PixelLine line;
    };
    for (const Case& testCase : std::vector<Case>{
             // A heading three times the text's height: no blank within it.
             {"heading", {{10, 10, 200, 70}}, {"Orders", 8, 8, 202, 72}},
             // A dot over its letter is too short to be a row.
             {"dotted letter", {{10, 10, 14, 13}, {10, 17, 14, 58}}, {"i", 8, 8, 16, 60}},
             // Two rows, but in a box no taller than two lines: the engine's
             // own line, not a stack.
             {"two close rows", {{10, 10, 40, 26}, {10, 30, 40, 46}}, {"ab cd", 8, 8, 42, 48}},
         }) {
        SCOPED_TRACE(testCase.name);
        GreyPage page = whitePage(220, 100);
        for (const auto& [left, top, right, bottom] : testCase.blocks)
            ink(page, left, top, right, bottom);
        EXPECT_FALSE(LeftOutFragments::holdsStackedRows(page, testCase.line, lineHeight));
    }
}

TEST(LeftOutFragmentsTest, LeftOutInkIsCutIntoCellsAndMarksBesideALine)
{
    GreyPage page = whitePage(600, 300);
    const std::vector<PixelLine> lines = {{"14.03", 100, 20, 160, 40, 0.9f}, {"Trays", 100, 60, 170, 80, 0.9f}};
    for (const auto& line : lines)
        word(page, line.left + 2, line.top + 2);
    // The "." the engine left out of "14.03", 4 px past its box.
    ink(page, 164, 34, 167, 37);
    // Two short cells on one row, a column's gap apart, and two on rows
    // of their own in one column.
    word(page, 300, 22);
    word(page, 400, 22);
    word(page, 300, 62);
    word(page, 300, 102, 12);
    // A word with its letters 4 px apart stays one fragment.
    word(page, 300, 142);
    word(page, 318, 142);
    // A picture, a rule's remains and a speck are no text.
    ink(page, 450, 150, 520, 250);
    ink(page, 20, 200, 200, 202);
    ink(page, 560, 20, 561, 21);

    const auto leftOut = ScreenTextPage::withoutLines(page, lines);
    const auto fragments = LeftOutFragments::fragments(leftOut, lines, lineHeight);
    ASSERT_EQ(fragments.size(), 6u);
    // Marks beside a line come first.
    EXPECT_EQ(boxOf(fragments[0]), std::make_tuple(164, 34, 167, 37));
    EXPECT_EQ(fragments[0].beside, 0u);
    const std::vector<std::tuple<int, int, int, int>> cells
        = {{300, 22, 315, 38}, {400, 22, 415, 38}, {300, 62, 315, 78}, {300, 102, 315, 114}, {300, 142, 333, 158}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxOf(fragments[i + 1]), cells[i]);
        EXPECT_FALSE(fragments[i + 1].beside);
    }
}

TEST(LeftOutFragmentsTest, AMarkBeyondHalfALinesHeightIsNotTheLines)
{
    GreyPage page = whitePage(300, 60);
    const std::vector<PixelLine> lines = {{"Total", 20, 20, 80, 40, 0.9f}};
    word(page, 22, 22);
    // A bar as tall as a letter, 12 px past the line: a cell of its own.
    ink(page, 92, 22, 95, 38);
    const auto fragments = LeftOutFragments::fragments(ScreenTextPage::withoutLines(page, lines), lines, lineHeight);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_FALSE(fragments[0].beside);
    EXPECT_EQ(boxOf(fragments[0]), std::make_tuple(92, 22, 95, 38));

    // Without lines nothing gives a height to cut by.
    EXPECT_FALSE(LeftOutFragments::lineHeight({}));
    EXPECT_EQ(LeftOutFragments::lineHeight({{"a", 0, 0, 10, 18}, {"b", 0, 30, 10, 50}, {"  ", 0, 60, 10, 160}, {"c", 0, 70, 10, 92}}), 20);
}
