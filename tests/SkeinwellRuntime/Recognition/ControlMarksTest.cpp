#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"

using namespace skeinwell;
using ScreenTextPage::GreyPage;

namespace {

std::uint8_t& at(GreyPage& page, int x, int y) { return page.pixels[static_cast<std::size_t>(y) * page.width + x]; }

// `drawing`'s '#' in `grey` on `page`, its upper left at `left`, `top`,
// its '+' in the light grey of a letter's smoothed edge and its '-' in a
// middle grey.
void draw(GreyPage& page, const std::vector<std::string>& drawing, int left, int top, std::uint8_t grey)
{
    for (std::size_t row = 0; row < drawing.size(); ++row) {
        for (std::size_t column = 0; column < drawing[row].size(); ++column) {
            auto& pixel = at(page, left + static_cast<int>(column), top + static_cast<int>(row));
            if (drawing[row][column] == '#')
                pixel = grey;
            else if (drawing[row][column] == '+')
                pixel = 200;
            else if (drawing[row][column] == '-')
                pixel = 163;
        }
    }
}

// A square's hatch of strokes rising to the right, one every `spacing`
// diagonals, on the diagonals `from` to `to` (from its upper left corner).
std::vector<std::string> hatch(int side, int from, int to, int spacing)
{
    std::vector<std::string> drawing(static_cast<std::size_t>(side), std::string(static_cast<std::size_t>(side), '.'));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (x + y >= from && x + y <= to && (x + y - from) % spacing == 0)
                drawing[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        }
    }
    return drawing;
}

// Firefox's grip at the lower right of a text area, as its dark-on-light
// page shows it.
const std::vector<std::string> firefoxGrip = {
    ".........#",
    "........##",
    ".......##.",
    "......##.#",
    ".....##.#.",
    "....##.#..",
    "...##.#..#",
    "..##.#..#.",
    ".##.#..#..",
    "##.#..#..#",
};

// An outline `width` × `height` pixels and `thickness` thick, its corners
// rounded off by `corner` pixels as GTK draws a check box.
std::vector<std::string> outline(int width, int height, int thickness, int corner)
{
    std::vector<std::string> drawing(
        static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = std::min(x, width - 1 - x);
            const int dy = std::min(y, height - 1 - y);
            if (std::min(dx, dy) < thickness && dx + dy >= corner)
                drawing[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        }
    }
    return drawing;
}

std::vector<std::string> checkBox(int side, int thickness, int corner)
{
    return outline(side, side, thickness, corner);
}

// GTK's drop-down arrow beside a button's text, as its dark-on-light page
// shows it.
const std::vector<std::string> gtkArrow = {
    "############",
    ".##########.",
    "..########..",
    "...######...",
    "....####....",
    ".....##.....",
};

// Firefox's drop-down chevron at the right end of a drop-down list.
const std::vector<std::string> firefoxChevron = {
    "##....##",
    "##....##",
    ".##..##.",
    "..####..",
    "..####..",
    "...##...",
};

// Firefox's radio button, chosen: a ring around a dot.
const std::vector<std::string> firefoxChosenRadio = {
    "....######....",
    "..###....###..",
    ".##........##.",
    ".#...####...#.",
    "##..######..##",
    "#..########..#",
    "#..########..#",
    "#..########..#",
    "#..########..#",
    "##..######..##",
    ".#...####...#.",
    ".##........##.",
    "..###....###..",
    "....######....",
};

// GTK's radio button, chosen: a thick ring around a hole.
const std::vector<std::string> gtkChosenRadio = {
    ".....######.....",
    "...##########...",
    "..############..",
    ".##############.",
    ".######..######.",
    "#####......#####",
    "#####......#####",
    "####........####",
    "####........####",
    "#####......#####",
    "#####......#####",
    ".######..######.",
    ".##############.",
    "..############..",
    "...##########...",
    ".....######.....",
};

// Firefox's chosen radio button on a dark page, as the page turned dark on
// light shows it: a solid ring around a grey fill.
const std::vector<std::string> firefoxChosenRadioOnDark = {
    "....+----+....",
    "..+--####--+..",
    ".+-########-+.",
    ".-###----###-.",
    "+-##------##-+",
    "-##--------##-",
    "-##--------##-",
    "-##--------##-",
    "-##--------##-",
    "+-##------##-+",
    ".-###----###-.",
    ".+-########-+.",
    "..+--####--+..",
    "....+----+....",
};

// A ring `side` pixels across and `thickness` thick, smoothed as toolkits
// draw one, with a dot of `dot` pixels radius in its middle.
std::vector<std::string> ring(int side, double thickness, double dot = 0)
{
    std::vector<std::string> drawing(static_cast<std::size_t>(side), std::string(static_cast<std::size_t>(side), '.'));
    const double middle = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double distance = std::hypot(x - middle, y - middle);
            if ((distance <= side / 2.0 && distance > side / 2.0 - thickness) || distance < dot)
                drawing[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        }
    }
    return drawing;
}

} // namespace

// GTK's spin button after its number: a "−" and a "+", 14 px, in strokes
// 2 px thick, 20 px apart; with `between` drawn on their rows after the
// "−", and `pastThem`, on a row above and below them too.
std::vector<std::string> spinButtons(
    int apart = 20, int minusLength = 14, const std::string& between = "", bool pastThem = false)
{
    const std::string plusArm(14, '#');
    const std::string plusStem = "......##......";
    const std::string gap(static_cast<std::size_t>(apart), '.');
    const auto withBetween = [&](std::string row) {
        if (!between.empty())
            row.replace(static_cast<std::size_t>(minusLength) + 2, between.size(), between);
        return row;
    };
    std::vector<std::string> drawing;
    for (int y = 0; y < 14; ++y) {
        const bool middle = y == 6 || y == 7;
        const std::string minus = middle ? std::string(static_cast<std::size_t>(minusLength), '#')
                                         : std::string(static_cast<std::size_t>(minusLength), '.');
        drawing.push_back(withBetween(minus + gap + (middle ? plusArm : plusStem)));
    }
    if (pastThem) {
        const auto pastRow = withBetween(std::string(drawing.front().size(), '.'));
        drawing.insert(drawing.begin(), pastRow);
        drawing.push_back(pastRow);
    }
    return drawing;
}

TEST(ControlMarksTest, OnlyAHatchInTheLowerRightCornerOfItsBoxIsMadeBackground)
{
    struct Case {
        const char* label;
        std::vector<std::string> drawing;
        std::uint8_t grey;
        bool cleared;
        // Drawn this far right of the text's last stroke.
        int apart = 30;
    };
    const std::vector<Case> cases = {
        {"Firefox's grip, light grey", firefoxGrip, 170, true},
        {"a grip drawn dark, as a dark theme's page shows it", firefoxGrip, 0, true},
        {"a grip twice the size, one stroke every 4 diagonals", hatch(20, 19, 38, 4), 0, true},
        {"a slash at 45°, one stroke", hatch(10, 9, 9, 1), 0, false},
        {"a filled triangle, one thick stroke", hatch(10, 9, 18, 1), 0, false},
        {"a hatch over the whole square", hatch(10, 0, 18, 3), 0, false},
        {"an x", {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}, 0,
            false},
        {"two steep slashes",
            {"...#...#", "...#...#", "..#...#.", "..#...#.", ".#...#..", ".#...#..", "#...#...", "#...#..."}, 0, false},
        {"a hatch larger than any mark", hatch(40, 39, 78, 4), 0, false},
        {"a grip within reach of the text's last stroke", firefoxGrip, 0, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GreyPage page{100, 60, std::vector<std::uint8_t>(100 * 60, 255)};
        // Text before it: strokes 1 px wide, 2 px apart.
        for (int x = 4; x < 30; x += 2) {
            for (int y = 10; y < 22; ++y)
                at(page, x, y) = 0;
        }
        const int left = 28 + c.apart;
        draw(page, c.drawing, left, 8, c.grey);
        const auto drawnAt = [&] {
            for (std::size_t row = 0; row < c.drawing.size(); ++row) {
                if (const auto column = c.drawing[row].find('#'); column != std::string::npos)
                    return std::pair{left + static_cast<int>(column), 8 + static_cast<int>(row)};
            }
            return std::pair{0, 0};
        }();

        auto cleared = ControlMarks::withoutControlMarks(page);

        EXPECT_EQ(at(cleared, drawnAt.first, drawnAt.second), c.cleared ? 255 : c.grey);
        for (int x = 4; x < 30; x += 2)
            EXPECT_EQ(at(cleared, x, 15), 0);
    }
}

TEST(ControlMarksTest, CheckBoxesRadioButtonsAndDropDownArrowsAreMadeBackgroundAndLettersKept)
{
    struct Case {
        const char* label;
        std::vector<std::string> drawing;
        bool cleared;
        std::uint8_t grey = 0;
        // A label's strokes to its right, this many rows from its top down.
        int labelTop = 0;
        int labelRows = 0;
    };
    auto ticked = checkBox(16, 1, 2);
    const std::vector<std::string> tick
        = {"..........##", ".........##.", "###....##...", ".###..##....", "..####......", "...##......."};
    for (std::size_t row = 0; row < tick.size(); ++row)
        ticked[5 + row].replace(2, tick[row].size(), tick[row]);
    auto openAtItsTop = checkBox(16, 1, 2);
    openAtItsTop.front() = std::string(16, '.');
    const std::vector<std::string> upArrow(gtkArrow.rbegin(), gtkArrow.rend());
    const std::vector<std::string> unsmoothedRing
        = {"....####....", "..##....##..", ".#........#.", ".#........#.", "#..........#", "#..........#",
            "#..........#", "#..........#", ".#........#.", ".#........#.", "..##....##..", "....####...."};
    const std::vector<std::string> oval = {"...####...", ".##....##.", ".#......#.", "#........#", "#........#",
        "#........#", "#........#", "#........#", "#........#", ".#......#.", ".##....##.", "...####..."};
    auto copyright = ring(14, 1.2);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {3, 4},
             {2, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}})
        copyright[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    auto unevenFill = firefoxChosenRadioOnDark;
    for (std::size_t row = 5; row < 9; ++row)
        unevenFill[row].replace(3, 4, "++++");
    const std::vector<std::string> thinChevron = {"#.....#", ".#...#.", "..#.#..", "...#..."};
    auto accentOverLetter = thinChevron;
    accentOverLetter.insert(
        accentOverLetter.end(), {".......", ".......", "..###..", ".#.....", "..##...", "....#..", ".###..."});
    const std::vector<Case> cases = {
        {"GTK's check box: 16 px of light grey, its corners rounded", checkBox(16, 1, 2), true, 191},
        {"a check box drawn dark, as a dark theme's page shows it", checkBox(16, 1, 2), true},
        {"a check box at two device pixels per pixel", checkBox(28, 2, 4), true},
        {"a small square, corner to corner", checkBox(10, 1, 0), true},
        {"a check box with its tick", ticked, false},
        {"an \"O\": a ring taller than it is wide", oval, false},
        {"Firefox's radio button", ring(14, 1.2), true, 144},
        {"Firefox's radio button, chosen", firefoxChosenRadio, true},
        {"GTK's radio button in light grey, at two device pixels per pixel", ring(32, 2.2), true, 188},
        {"GTK's radio button, chosen, beside its label", gtkChosenRadio, true, 0, 3, 10},
        {"GTK's radio button, chosen, alone", gtkChosenRadio, false},
        {"Firefox's radio button, chosen, on a dark page", firefoxChosenRadioOnDark, true, 30},
        {"a ring around a fill of uneven greys", unevenFill, false, 30},
        {"a bold \"°\": the same ring, above the letter beside it", gtkChosenRadio, false, 0, 0, 34},
        {"a radio button drawn without smoothing", unsmoothedRing, true},
        {"a ring as thick as an \"o\" is drawn", ring(14, 2.5), false},
        {"a ring around a dot as wide as it", ring(14, 1.2, 6), false},
        {"a bullet: a disc", ring(12, 6), false},
        {"a thick ring around a hole too small for GTK's", ring(16, 6.5), false},
        {"\"©\": a ring around a \"c\"", copyright, false},
        {"a spin button's \"−\" and \"+\"", spinButtons(), true},
        {"a \"−\" and a \"+\" with a stroke between", spinButtons(20, 14, "...#"), false},
        {"a \"−\" and a \"+\" with a number between", spinButtons(20, 14, "..###"), false},
        {"a \"−\" and a \"+\" far apart", spinButtons(50), false},
        {"a dash and a \"+\" of other lengths", spinButtons(20, 8), false},
        {"a \"+\" alone", spinButtons(0, 0), false},
        {"Firefox's drop-down chevron", firefoxChevron, true},
        {"a chevron of one pixel strokes", thinChevron, true},
        {"Firefox's drop-down chevron at 1.5 device pixels per pixel",
            {"##.......##", "###.....###", "####...####", ".####.####.", "..#######..", "...#####...", "....###...."},
            true},
        {"Firefox's drop-down chevron on a dark page, its point faint",
            std::vector<std::string>(firefoxChevron.begin(), firefoxChevron.end() - 1), true},
        {"an accent's chevron over its letter", accentOverLetter, false},
        {"an outline taller than it is wide", outline(16, 24, 1, 2), false},
        {"an outline thicker than a check box's", checkBox(16, 5, 0), false},
        {"a box open at its top", openAtItsTop, false},
        {"GTK's drop-down arrow", gtkArrow, true},
        {"a disabled control's arrow, light grey", gtkArrow, true, 190},
        {"a column's sort arrow, pointing up", upArrow, true},
        {"a \"v\"", {"#.....#", "#.....#", ".#...#.", ".#...#.", "..#.#..", "...#..."}, false},
        {"a bold \"v\", its open top filled by smoothing", {"##+++##", ".##+##.", "..###..", "...#..."}, false, 40},
        {"a filled square", std::vector<std::string>(8, std::string(8, '#')), false},
        {"a dash", {"########", "########"}, false},
        {"a \"T\"", {"#######", "#######", "..###..", "..###..", "..###..", "..###..", "..###.."}, false},
        {"a triangle leaning to one side", {"#########", "#######..", "#####....", "###......", "#........"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GreyPage labelAlone{100, 60, std::vector<std::uint8_t>(100 * 60, 255)};
        for (int x = 40 + static_cast<int>(c.drawing.front().size()) + 4; x < 100; x += 2) {
            for (int y = 10 + c.labelTop; y < 10 + c.labelTop + c.labelRows; ++y)
                at(labelAlone, x, y) = 0;
        }
        GreyPage page = labelAlone;
        draw(page, c.drawing, 40, 10, c.grey);

        const auto cleared = ControlMarks::withoutControlMarks(page);

        EXPECT_EQ(cleared.pixels, c.cleared ? labelAlone.pixels : page.pixels);
    }
}

// GTK draws a separator between a spin button's "−" and "+" in some themes:
// the two are cleared, the separator, a line of a field's frame, kept.
TEST(ControlMarksTest, ASpinButtonsSignsAreMadeBackgroundAcrossASeparator)
{
    GreyPage page{100, 60, std::vector<std::uint8_t>(100 * 60, 255)};
    draw(page, spinButtons(20, 14, "...#", true), 20, 10, 0);

    auto cleared = ControlMarks::withoutControlMarks(page);

    // The "−", the "+" and the separator's two ends.
    for (const auto& [x, y, kept] : {std::tuple{20, 17, false}, {60, 11, false}, {39, 10, true}, {39, 25, true}})
        EXPECT_EQ(at(cleared, x, y), kept ? 0 : 255) << x << "," << y;
}
