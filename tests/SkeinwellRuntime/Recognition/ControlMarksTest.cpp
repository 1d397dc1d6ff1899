#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"

using namespace skeinwell;
using ScreenTextPage::GreyPage;

namespace {

std::uint8_t& at(GreyPage& page, int x, int y) { return page.pixels[static_cast<std::size_t>(y) * page.width + x]; }

// `drawing`'s '#' in `grey` on `page`, its upper left at `left`, `top`,
// and its '+' in the light grey of a letter's smoothed edge.
void draw(GreyPage& page, const std::vector<std::string>& drawing, int left, int top, std::uint8_t grey)
{
    for (std::size_t row = 0; row < drawing.size(); ++row) {
        for (std::size_t column = 0; column < drawing[row].size(); ++column) {
            auto& pixel = at(page, left + static_cast<int>(column), top + static_cast<int>(row));
            if (drawing[row][column] == '#')
                pixel = grey;
            else if (drawing[row][column] == '+')
                pixel = 200;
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

} // namespace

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

TEST(ControlMarksTest, EmptyCheckBoxesAndDropDownArrowsAreMadeBackgroundAndLettersKept)
{
    struct Case {
        const char* label;
        std::vector<std::string> drawing;
        bool cleared;
        std::uint8_t grey = 0;
    };
    auto ticked = checkBox(16, 1, 2);
    const std::vector<std::string> tick
        = {"..........##", ".........##.", "###....##...", ".###..##....", "..####......", "...##......."};
    for (std::size_t row = 0; row < tick.size(); ++row)
        ticked[5 + row].replace(2, tick[row].size(), tick[row]);
    auto openAtItsTop = checkBox(16, 1, 2);
    openAtItsTop.front() = std::string(16, '.');
    const std::vector<std::string> upArrow(gtkArrow.rbegin(), gtkArrow.rend());
    const std::vector<std::string> ring
        = {"....####....", "..##....##..", ".#........#.", ".#........#.", "#..........#", "#..........#",
            "#..........#", "#..........#", ".#........#.", ".#........#.", "..##....##..", "....####...."};
    const std::vector<Case> cases = {
        {"GTK's check box: 16 px of light grey, its corners rounded", checkBox(16, 1, 2), true, 191},
        {"a check box drawn dark, as a dark theme's page shows it", checkBox(16, 1, 2), true},
        {"a check box at two device pixels per pixel", checkBox(28, 2, 4), true},
        {"a small square, corner to corner", checkBox(10, 1, 0), true},
        {"a check box with its tick", ticked, false},
        {"a ring: an \"O\"", ring, false},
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
        GreyPage page{100, 60, std::vector<std::uint8_t>(100 * 60, 255)};
        draw(page, c.drawing, 40, 10, c.grey);

        const auto cleared = ControlMarks::withoutControlMarks(page);

        if (c.cleared)
            EXPECT_EQ(cleared.pixels, std::vector<std::uint8_t>(page.pixels.size(), 255));
        else
            EXPECT_EQ(cleared.pixels, page.pixels);
    }
}
