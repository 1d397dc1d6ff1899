#include "SkeinwellRuntime/Recognition/ResizeGrips.hpp"

#include <algorithm>
#include <vector>

namespace skeinwell::ResizeGrips {

namespace {

bool isMarked(std::uint8_t value)
{
    return value < lightestMark;
}

// One mark's pixels (indexes into the page) and its box, right and bottom
// exclusive. Only a mark small enough for a grip keeps its pixels.
struct Mark {
    std::vector<int> pixels;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool tooLarge = false;
};

// The mark that holds pixel `start`, each of its pixels flagged in `seen`.
Mark markFrom(const GreyPage& page, int start, std::vector<std::uint8_t>& seen)
{
    Mark mark;
    mark.left = mark.right = start % page.width;
    mark.top = mark.bottom = start / page.width;
    std::vector<int> pending {start};
    seen[static_cast<std::size_t>(start)] = 1;
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        const int x = at % page.width;
        const int y = at / page.width;
        mark.left = std::min(mark.left, x);
        mark.right = std::max(mark.right, x + 1);
        mark.top = std::min(mark.top, y);
        mark.bottom = std::max(mark.bottom, y + 1);
        mark.tooLarge = mark.tooLarge || mark.right - mark.left > largestGrip || mark.bottom - mark.top > largestGrip;
        if (mark.tooLarge)
            mark.pixels.clear();
        else
            mark.pixels.push_back(at);
        for (int ny = std::max(0, y - markReach); ny <= std::min(page.height - 1, y + markReach); ++ny) {
            for (int nx = std::max(0, x - markReach); nx <= std::min(page.width - 1, x + markReach); ++nx) {
                const auto next = static_cast<std::size_t>(ny) * static_cast<std::size_t>(page.width)
                    + static_cast<std::size_t>(nx);
                if (!seen[next] && isMarked(page.pixels[next])) {
                    seen[next] = 1;
                    pending.push_back(static_cast<int>(next));
                }
            }
        }
    }
    return mark;
}

bool hasGripSize(const Mark& mark)
{
    const int width = mark.right - mark.left;
    const int height = mark.bottom - mark.top;
    const int shorter = std::min(width, height);
    const int longer = std::max(width, height);
    return !mark.tooLarge && shorter >= smallestGrip && longer <= largestGrip && 4 * longer <= 5 * shorter + 4;
}

// Whether the mark's pixels lie in its box's lower right half only, in at
// least two strokes along the diagonals from its lower left to its upper
// right, none thicker than `thickestStroke` diagonals.
bool isHatchInLowerRightCorner(const GreyPage& page, const Mark& mark)
{
    const int width = mark.right - mark.left;
    const int height = mark.bottom - mark.top;
    const int innermost = (width + height) / 2 - thickestStroke;
    std::vector<int> onDiagonal(static_cast<std::size_t>(width + height - 1), 0);
    for (const int at : mark.pixels) {
        const int diagonal = at % page.width - mark.left + at / page.width - mark.top;
        if (diagonal < innermost)
            return false;
        ++onDiagonal[static_cast<std::size_t>(diagonal)];
    }
    int strokes = 0;
    int thickness = 0;
    for (const int count : onDiagonal) {
        if (count == 0) {
            thickness = 0;
            continue;
        }
        if (thickness++ == 0)
            ++strokes;
        if (thickness > thickestStroke)
            return false;
    }
    return strokes >= 2;
}

} // namespace

GreyPage withoutResizeGrips(GreyPage page)
{
    std::vector<std::uint8_t> seen(page.pixels.size(), 0);
    for (std::size_t at = 0; at < page.pixels.size(); ++at) {
        if (seen[at] || !isMarked(page.pixels[at]))
            continue;
        const Mark mark = markFrom(page, static_cast<int>(at), seen);
        if (hasGripSize(mark) && isHatchInLowerRightCorner(page, mark)) {
            for (const int pixel : mark.pixels)
                page.pixels[static_cast<std::size_t>(pixel)] = 255;
        }
    }
    return page;
}

} // namespace skeinwell::ResizeGrips
