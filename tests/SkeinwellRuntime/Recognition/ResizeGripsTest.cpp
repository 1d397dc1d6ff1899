#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Recognition/ResizeGrips.hpp"

using namespace skeinwell;
using ScreenTextPage::GreyPage;

namespace {

std::uint8_t& at(GreyPage& page, int x, int y)
{
    return page.pixels[static_cast<std::size_t>(y) * page.width + x];
}

// `drawing`'s '#' in `grey` on `page`, its upper left at `left`, `top`.
void draw(GreyPage& page, const std::vector<std::string>& drawing, int left, int top, std::uint8_t grey)
{
    for (std::size_t row = 0; row < drawing.size(); ++row) {
        for (std::size_t column = 0; column < drawing[row].size(); ++column) {
            if (drawing[row][column] == '#')
                at(page, left + static_cast<int>(column), top + static_cast<int>(row)) = grey;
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

} // namespace

TEST(ResizeGripsTest, OnlyAHatchInTheLowerRightCornerOfItsBoxIsMadeBackground)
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
        {"two steep slashes", {"...#...#", "...#...#", "..#...#.", "..#...#.", ".#...#..", ".#...#..", "#...#...",
                                  "#...#..."},
            0, false},
        {"a hatch larger than any grip", hatch(40, 39, 78, 4), 0, false},
        {"a grip within reach of the text's last stroke", firefoxGrip, 0, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GreyPage page {100, 60, std::vector<std::uint8_t>(100 * 60, 255)};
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
                    return std::pair {left + static_cast<int>(column), 8 + static_cast<int>(row)};
            }
            return std::pair {0, 0};
        }();

        auto cleared = ResizeGrips::withoutResizeGrips(page);

        EXPECT_EQ(at(cleared, drawnAt.first, drawnAt.second), c.cleared ? 255 : c.grey);
        for (int x = 4; x < 30; x += 2)
            EXPECT_EQ(at(cleared, x, 15), 0);
    }
}
