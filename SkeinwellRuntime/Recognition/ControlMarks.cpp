#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace skeinwell::ControlMarks {

namespace {

bool isMarked(std::uint8_t value) { return value < lightestMark; }

// One mark's pixels (indexes into the page) and its box, right and bottom
// exclusive. Only a mark small enough for a control's keeps its pixels.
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
    std::vector<int> pending{start};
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
        mark.tooLarge = mark.tooLarge || mark.right - mark.left > largestMark || mark.bottom - mark.top > largestMark;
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
    return shorter >= smallestGrip && 4 * longer <= 5 * shorter + 4;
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

// A mark's own pixels in its box, row by row: their greys, and background
// (255) where the box shows the page but no pixel of the mark.
class MarkBox {
public:
    MarkBox(const GreyPage& page, const Mark& mark)
        : m_width(mark.right - mark.left),
          m_height(mark.bottom - mark.top),
          m_greys(static_cast<std::size_t>(m_width * m_height), 255)
    {
        for (const int at : mark.pixels) {
            const int x = at % page.width - mark.left;
            const int y = at / page.width - mark.top;
            m_greys[static_cast<std::size_t>(y * m_width + x)] = page.pixels[static_cast<std::size_t>(at)];
        }
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint8_t grey(int x, int y) const { return m_greys[static_cast<std::size_t>(y * m_width + x)]; }
    bool marked(int x, int y) const { return isMarked(grey(x, y)); }
    std::uint8_t darkest() const { return *std::min_element(m_greys.begin(), m_greys.end()); }

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_greys;
};

// Whether the box's cells from `from` to `to` (exclusive) along a line,
// `at(i)` giving the i-th, are all marked.
template <typename At>
bool markedAlong(int from, int to, At at)
{
    for (int i = from; i < to; ++i) {
        if (!at(i))
            return false;
    }
    return true;
}

// Whether the mark is an empty check box (`smallestCheckBox`,
// `thickestOutline`): its four outer lines marked but within its rounded
// corners, and nothing marked inside its outline but those corners.
bool isEmptyCheckBox(const MarkBox& box)
{
    const int width = box.width();
    const int height = box.height();
    const int shorter = std::min(width, height);
    if (shorter < smallestCheckBox || std::max(width, height) - shorter > std::max(1, shorter / 8))
        return false;
    const int corner = shorter / 5;
    const bool outlined = markedAlong(corner, width - corner, [&](int x) { return box.marked(x, 0); })
        && markedAlong(corner, width - corner, [&](int x) { return box.marked(x, height - 1); })
        && markedAlong(corner, height - corner, [&](int y) { return box.marked(0, y); })
        && markedAlong(corner, height - corner, [&](int y) { return box.marked(width - 1, y); });
    if (!outlined)
        return false;
    int thickness = 0;
    while (thickness < height && box.marked(width / 2, thickness))
        ++thickness;
    if (thickness > thickestOutline)
        return false;
    const int bend = corner + thickness;
    for (int y = thickness; y < height - thickness; ++y) {
        const bool besideCorner = y < bend || y >= height - bend;
        for (int x = thickness; x < width - thickness; ++x) {
            if (besideCorner && (x < bend || x >= width - bend))
                continue;
            if (box.marked(x, y))
                return false;
        }
    }
    return true;
}

// The marked run of row `y` as [first, last], or none when the row holds
// no mark or more than one run of it.
std::optional<std::pair<int, int>> runOf(const MarkBox& box, int y)
{
    int first = 0;
    while (first < box.width() && !box.marked(first, y))
        ++first;
    int last = box.width() - 1;
    while (last > first && !box.marked(last, y))
        --last;
    if (first > last || !markedAlong(first, last + 1, [&](int x) { return box.marked(x, y); }))
        return std::nullopt;
    return std::pair{first, last};
}

// Whether the mark is a drop-down arrow (`narrowestArrow`, `shortestArrow`):
// wider than tall, at most three times, each row one centred run of solid
// ink (its inner pixels at least half as dark as the mark's darkest),
// narrowing from its full width to a point on one side.
bool isDropDownArrow(const MarkBox& box)
{
    const int width = box.width();
    const int height = box.height();
    if (width < narrowestArrow || height < shortestArrow || width <= height || width > 3 * height)
        return false;
    const int halfDark = (box.darkest() + lightestMark) / 2;
    std::vector<int> widths;
    for (int y = 0; y < height; ++y) {
        const auto run = runOf(box, y);
        if (!run || std::abs(run->first + run->second - (width - 1)) > 2)
            return false;
        for (int x = run->first + 1; x < run->second; ++x) {
            if (box.grey(x, y) > halfDark)
                return false;
        }
        widths.push_back(run->second - run->first + 1);
    }
    if (widths.front() < widths.back())
        std::reverse(widths.begin(), widths.end());
    return widths.front() >= width - 1 && widths.back() <= std::max(2, width / 3)
        && std::is_sorted(widths.rbegin(), widths.rend());
}

} // namespace

GreyPage withoutControlMarks(GreyPage page)
{
    std::vector<std::uint8_t> seen(page.pixels.size(), 0);
    for (std::size_t at = 0; at < page.pixels.size(); ++at) {
        if (seen[at] || !isMarked(page.pixels[at]))
            continue;
        const Mark mark = markFrom(page, static_cast<int>(at), seen);
        if (mark.tooLarge)
            continue;
        const MarkBox box(page, mark);
        if ((hasGripSize(mark) && isHatchInLowerRightCorner(page, mark)) || isEmptyCheckBox(box)
            || isDropDownArrow(box)) {
            for (const int pixel : mark.pixels)
                page.pixels[static_cast<std::size_t>(pixel)] = 255;
        }
    }
    return page;
}

} // namespace skeinwell::ControlMarks
