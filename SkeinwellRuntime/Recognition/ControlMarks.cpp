#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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
// (255) where the box shows the page but no pixel of the mark; or, as
// `everything` in it, the page's greys all over the box, the smoothing
// around the mark and any other mark within it too.
class MarkBox {
public:
    enum Contents { markAlone, everything };

    MarkBox(const GreyPage& page, const Mark& mark, Contents contents = markAlone)
        : m_width(mark.right - mark.left),
          m_height(mark.bottom - mark.top),
          m_greys(static_cast<std::size_t>(m_width * m_height), 255)
    {
        if (contents == everything) {
            for (int y = 0; y < m_height; ++y) {
                const auto row = page.pixels.begin() + static_cast<std::ptrdiff_t>(mark.top + y) * page.width;
                std::copy(
                    row + mark.left, row + mark.right, m_greys.begin() + static_cast<std::ptrdiff_t>(y) * m_width);
            }
            return;
        }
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
// `thickestOutline`): its four outer lines solid (each pixel at least half
// as dark as the mark's darkest) but within its rounded corners, and
// nothing marked inside its outline but those corners. A small "o" or "°"
// fits the corners too, but the smoothing of its curve leaves its outer
// lines faint towards their ends.
bool isEmptyCheckBox(const MarkBox& box)
{
    const int width = box.width();
    const int height = box.height();
    const int shorter = std::min(width, height);
    if (shorter < smallestCheckBox || std::max(width, height) - shorter > std::max(1, shorter / 8))
        return false;
    const int corner = shorter / 5;
    const int halfDark = (box.darkest() + lightestMark) / 2;
    const auto solid = [&](int x, int y) { return box.grey(x, y) <= halfDark; };
    const bool outlined = markedAlong(corner, width - corner, [&](int x) { return solid(x, 0); })
        && markedAlong(corner, width - corner, [&](int x) { return solid(x, height - 1); })
        && markedAlong(corner, height - corner, [&](int y) { return solid(0, y); })
        && markedAlong(corner, height - corner, [&](int y) { return solid(width - 1, y); });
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

// The marked runs of row `y`, each as [first, last], left to right.
std::vector<std::pair<int, int>> runsOf(const MarkBox& box, int y)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < box.width(); ++x) {
        if (!box.marked(x, y))
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// Whether nothing is marked on `page` within the mark's height right above
// and right below it, over its columns: an accent's chevron stands over a
// letter, a drop-down's alone in its button.
bool blankAboveAndBelow(const GreyPage& page, const Mark& mark)
{
    const int height = mark.bottom - mark.top;
    for (int y = std::max(0, mark.top - height); y < std::min(page.height, mark.bottom + height); ++y) {
        if (y >= mark.top && y < mark.bottom)
            continue;
        const auto row = page.pixels.begin() + static_cast<std::ptrdiff_t>(y) * page.width;
        if (std::any_of(row + mark.left, row + mark.right, isMarked))
            return false;
    }
    return true;
}

// Whether the mark is a drop-down chevron (`chevronWidthPerHeightQuarters`):
// from its top row, two strokes no thicker than `thickestStroke` (or, at
// more device pixels per pixel, a third of its width) drawing
// together as mirror images, then one centred run narrowing to its
// bottom, at most half as wide as the chevron there (on a dark page the
// faint pixels of its point fall under `lightestMark`).
bool isDropDownChevron(const GreyPage& page, const Mark& mark, const MarkBox& box)
{
    const int width = box.width();
    const int height = box.height();
    if (width < narrowestArrow || height < shortestArrow || 4 * width < chevronWidthPerHeightQuarters * height
        || width > 3 * height)
        return false;
    const auto mirrored = [&](int first, int last) { return std::abs(first + last - (width - 1)) <= 1; };
    const int thickest = std::max(thickestStroke, (width + 1) / 3);
    int previousWidth = width;
    int strokeRows = 0;
    std::pair<int, int> previous{0, width - 1};
    for (int y = 0; y < height; ++y) {
        const auto runs = runsOf(box, y);
        if (runs.size() == 2 && strokeRows == y) {
            const auto [left, right] = std::pair{runs.front(), runs.back()};
            const bool strokes = left.second - left.first < thickest && right.second - right.first < thickest;
            if (!strokes || !mirrored(left.first, right.second) || left.first < previous.first
                || right.second > previous.second || (y == 0 && left.first > 1))
                return false;
            previous = {left.first, right.second};
            ++strokeRows;
            continue;
        }
        const int runWidth = runs.size() == 1 ? runs.front().second - runs.front().first + 1 : 0;
        if (runWidth == 0 || strokeRows == 0 || !mirrored(runs.front().first, runs.front().second)
            || runWidth > std::min(previousWidth, 2 * thickest))
            return false;
        previousWidth = runWidth;
    }
    return strokeRows < height && previousWidth <= std::max(2, width / 2) && blankAboveAndBelow(page, mark);
}

// The cells from the middle of the box out to its edge in direction
// (`dx`, `dy`), one of the eight, as the runs a ring shows: a dot at the
// middle (none when the middle is blank), the blank inside the ring, the
// ring and the blank beyond it, and the ring's `stroke`: its width in
// pixels of the box's darkest grey, its smoothing counted by how dark it
// is (a toolkit's ring is one pixel wide, a letter's stroke as wide as its
// font's weight makes it). None for any other order of runs. A diagonal
// may slip between the pixels of a ring drawn without smoothing and find
// no ring.
struct RingRay {
    int dot = 0;
    int inside = 0;
    int ring = 0;
    int beyond = 0;
    double stroke = 0;
    // The darkest and the lightest grey of the blank inside the ring.
    std::uint8_t insideDarkest = 255;
    std::uint8_t insideLightest = 0;
};

std::optional<RingRay> ringRay(const MarkBox& box, int dx, int dy, std::uint8_t lightestInk)
{
    std::vector<std::uint8_t> cells;
    for (int x = box.width() / 2, y = box.height() / 2; x >= 0 && y >= 0 && x < box.width() && y < box.height();
         x += dx, y += dy)
        cells.push_back(box.grey(x, y));
    RingRay ray;
    std::size_t i = 0;
    const auto count = [&](bool marked) {
        int run = 0;
        for (; i < cells.size() && (cells[i] < lightestInk) == marked; ++i)
            ++run;
        return run;
    };
    ray.dot = count(true);
    const std::size_t insideFrom = i;
    ray.inside = count(false);
    const std::size_t ringFrom = i;
    for (std::size_t cell = insideFrom; cell < ringFrom; ++cell) {
        ray.insideDarkest = std::min(ray.insideDarkest, cells[cell]);
        ray.insideLightest = std::max(ray.insideLightest, cells[cell]);
    }
    ray.ring = count(true);
    ray.beyond = count(false);
    if (i < cells.size() || ray.inside == 0)
        return std::nullopt;
    const double ink = 255.0 - box.darkest();
    for (std::size_t cell = ringFrom - 1; cell < cells.size(); ++cell)
        ray.stroke += (255 - cells[cell]) / ink;
    return ray;
}

// Whether `values` lie within one of each other.
bool even(const std::array<int, 4>& values)
{
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return *most - *least <= 1;
}

// One part of each of the four rays along a ring's axes.
std::array<int, 4> partOf(const std::array<RingRay, 4>& axes, int RingRay::*part)
{
    return {axes[0].*part, axes[1].*part, axes[2].*part, axes[3].*part};
}

// Whether every marked pixel of the box lies within its circle, a pixel's
// smoothing to spare.
bool isRound(const MarkBox& box)
{
    const double middleX = (box.width() - 1) / 2.0;
    const double middleY = (box.height() - 1) / 2.0;
    const double reach = std::max(box.width(), box.height()) / 2.0 + 1;
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            if (box.marked(x, y) && std::hypot(x - middleX, y - middleY) > reach)
                return false;
        }
    }
    return true;
}

// Whether ink stands on `page` to the right of the mark, within its width,
// all of it within the mark's rows (looking half its height above and
// below): the label beside a radio button, its letters no taller than the
// button. A bold "°" is as thick a ring, but stands above the letters
// beside it.
bool hasLabelWithinItsRows(const GreyPage& page, const Mark& mark)
{
    const int side = mark.bottom - mark.top;
    bool found = false;
    for (int y = std::max(0, mark.top - side / 2); y < std::min(page.height, mark.bottom + side / 2); ++y) {
        const auto row = page.pixels.begin() + static_cast<std::ptrdiff_t>(y) * page.width;
        if (!std::any_of(row + mark.right, row + std::min(page.width, mark.right + side), isMarked))
            continue;
        if (y < mark.top || y >= mark.bottom)
            return false;
        found = true;
    }
    return found;
}

// A ring's four rays along its axes, its pixels darker than `lightestInk`
// counted as ink: none unless each of the eight ways out from its middle
// crosses the ring once (edge to edge along its axes), all with a dot at
// the middle or none, the ring's and the dot's widths even along the axes.
using RingAxes = std::array<RingRay, 4>;

std::optional<RingAxes> ringAxes(const MarkBox& box, std::uint8_t lightestInk)
{
    RingAxes axes;
    constexpr std::array<std::pair<int, int>, 4> axisWays = {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const auto ray = ringRay(box, axisWays[i].first, axisWays[i].second, lightestInk);
        if (!ray || ray->ring == 0 || ray->beyond > 1)
            return std::nullopt;
        axes[i] = *ray;
    }
    constexpr std::array<std::pair<int, int>, 4> diagonalWays = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
    for (const auto& [dx, dy] : diagonalWays) {
        const auto ray = ringRay(box, dx, dy, lightestInk);
        if (!ray || (ray->dot > 0) != (axes.front().dot > 0))
            return std::nullopt;
    }
    if (!even(partOf(axes, &RingRay::ring)) || !even(partOf(axes, &RingRay::dot)))
        return std::nullopt;
    return axes;
}

int most(const std::array<int, 4>& values) { return *std::max_element(values.begin(), values.end()); }
int least(const std::array<int, 4>& values) { return *std::min_element(values.begin(), values.end()); }

// A toolkit's thin ring (`thinRingSides`), empty or around a dot of at
// most 4/5 of its radius.
bool isToolkitRing(const RingAxes& axes, int side)
{
    const double widestStroke = std::max_element(axes.begin(), axes.end(), [](const RingRay& a, const RingRay& b) {
        return a.stroke < b.stroke;
    })->stroke;
    return widestStroke * thinRingSides <= side && 5 * most(partOf(axes, &RingRay::dot)) <= 2 * side;
}

// GTK's chosen button (`smallestThickRing`): a thick ring around a round
// hole.
bool isThickRingAroundHole(const RingAxes& axes, int side)
{
    const auto insides = partOf(axes, &RingRay::inside);
    return most(partOf(axes, &RingRay::dot)) == 0 && side >= smallestThickRing
        && 40 * least(partOf(axes, &RingRay::ring)) >= 9 * side && even(insides) && 5 * least(insides) >= side;
}

// A chosen button on a dark page: its ring, solid dark once the page is
// turned dark on light, at most a fifth of the side thick, around a fill
// the turn leaves an even grey (`filledInsideGreys`). A letter's inside is
// the page's white.
bool isRingAroundFill(const RingAxes& axes, int side)
{
    std::uint8_t darkest = 255;
    std::uint8_t lightest = 0;
    for (const auto& ray : axes) {
        darkest = std::min(darkest, ray.insideDarkest);
        lightest = std::max(lightest, ray.insideLightest);
    }
    return most(partOf(axes, &RingRay::dot)) == 0 && 5 * most(partOf(axes, &RingRay::ring)) <= side
        && lightest < lightestMark && lightest - darkest <= filledInsideGreys;
}

// Whether the mark is a radio button (`smallestCheckBox`): its box, with
// everything in it, round and a ring (ringAxes): a toolkit's thin ring,
// GTK's thick one with its label beside it, or, its solid dark pixels
// alone taken for ink, a ring around a grey fill. A sign's letter inside
// its ring ("©", "®") is another mark but in the same box.
bool isRadioButton(const GreyPage& page, const Mark& mark)
{
    const int width = mark.right - mark.left;
    const int height = mark.bottom - mark.top;
    const int side = std::min(width, height);
    if (side < smallestCheckBox || std::abs(width - height) > 1)
        return false;
    const MarkBox box(page, mark, MarkBox::everything);
    if (!isRound(box))
        return false;
    if (const auto axes = ringAxes(box, lightestMark)) {
        if (isToolkitRing(*axes, side) || (isThickRingAroundHole(*axes, side) && hasLabelWithinItsRows(page, mark)))
            return true;
    }
    const auto solid = static_cast<std::uint8_t>((box.darkest() + lightestMark) / 2);
    const auto axes = ringAxes(box, solid);
    return axes && isRingAroundFill(*axes, side);
}

// A spin button's "−" or "+" (`smallestSpinSign`): its arms' length and
// thickness, and the row their middle lies on, doubled so that a middle
// between two rows is kept whole.
struct SpinSign {
    Mark mark;
    int length = 0;
    int thickness = 0;
    int doubledMiddle = 0;
};

// The rows (or, `across` false, the columns) of the box that are marked
// from edge to edge, as [first, last]; none unless they lie side by side,
// at most `thickestStroke` of them.
std::optional<std::pair<int, int>> solidStroke(const MarkBox& box, bool across)
{
    const int lines = across ? box.height() : box.width();
    const int length = across ? box.width() : box.height();
    std::optional<std::pair<int, int>> stroke;
    for (int line = 0; line < lines; ++line) {
        const bool solid
            = markedAlong(0, length, [&](int i) { return across ? box.marked(i, line) : box.marked(line, i); });
        if (!solid)
            continue;
        if (stroke && stroke->second != line - 1)
            return std::nullopt;
        stroke = std::pair{stroke ? stroke->first : line, line};
    }
    if (!stroke || stroke->second - stroke->first >= thickestStroke)
        return std::nullopt;
    return stroke;
}

// The mark as a "−" (a solid bar, wider than `smallestSpinSign`, at most
// `thickestStroke` tall) or a "+" (as wide as it is tall, one such bar
// across its middle and one down it, nothing else); none otherwise.
std::optional<SpinSign> spinSign(const Mark& mark, const MarkBox& box)
{
    const int width = box.width();
    const int height = box.height();
    if (width < smallestSpinSign)
        return std::nullopt;
    const auto across = solidStroke(box, true);
    if (!across)
        return std::nullopt;
    const int thickness = across->second - across->first + 1;
    const int doubledMiddle = 2 * mark.top + across->first + across->second;
    if (height == thickness)
        return SpinSign{mark, width, thickness, doubledMiddle};
    const auto down = solidStroke(box, false);
    const auto centred = [](std::pair<int, int> stroke, int length) {
        return std::abs(stroke.first + stroke.second - (length - 1)) <= 1;
    };
    if (std::abs(width - height) > 1 || !down || down->second - down->first + 1 != thickness
        || !centred(*across, height) || !centred(*down, width))
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool onArm = (y >= across->first && y <= across->second) || (x >= down->first && x <= down->second);
            if (box.marked(x, y) != onArm)
                return std::nullopt;
        }
    }
    return SpinSign{mark, width, thickness, doubledMiddle};
}

bool isPlus(const SpinSign& sign) { return sign.mark.bottom - sign.mark.top > sign.thickness; }

// Whether `minus` and `plus` are a spin button's two: arms of one length
// and thickness on one row, the "−" first, no further apart than three
// arms' length, with nothing between them on the rows of the "+" but
// separators running past them.
bool areSpinButtons(const GreyPage& page, const SpinSign& minus, const SpinSign& plus)
{
    if (std::abs(minus.length - plus.length) > 1 || std::abs(minus.thickness - plus.thickness) > 1
        || std::abs(minus.doubledMiddle - plus.doubledMiddle) > 2 || minus.mark.right > plus.mark.left
        || plus.mark.left - minus.mark.right > 3 * plus.length)
        return false;
    const auto marked = [&](int x, int y) {
        return y >= 0 && y < page.height && isMarked(page.pixels[static_cast<std::size_t>(y) * page.width + x]);
    };
    for (int x = minus.mark.right; x < plus.mark.left; ++x) {
        const bool separator = marked(x, plus.mark.top - 1) && marked(x, plus.mark.bottom);
        for (int y = plus.mark.top; y < plus.mark.bottom && !separator; ++y) {
            if (marked(x, y))
                return false;
        }
    }
    return true;
}

void clear(GreyPage& page, const Mark& mark)
{
    for (const int pixel : mark.pixels)
        page.pixels[static_cast<std::size_t>(pixel)] = 255;
}

} // namespace

GreyPage withoutControlMarks(GreyPage page)
{
    std::vector<std::uint8_t> seen(page.pixels.size(), 0);
    std::vector<SpinSign> spinSigns;
    for (std::size_t at = 0; at < page.pixels.size(); ++at) {
        if (seen[at] || !isMarked(page.pixels[at]))
            continue;
        const Mark mark = markFrom(page, static_cast<int>(at), seen);
        if (mark.tooLarge)
            continue;
        const MarkBox box(page, mark);
        if ((hasGripSize(mark) && isHatchInLowerRightCorner(page, mark)) || isEmptyCheckBox(box) || isDropDownArrow(box)
            || isDropDownChevron(page, mark, box) || isRadioButton(page, mark))
            clear(page, mark);
        else if (auto sign = spinSign(mark, box))
            spinSigns.push_back(std::move(*sign));
    }
    // Judged once every mark is found: a "−" or a "+" alone is text.
    for (const auto& plus : spinSigns) {
        if (!isPlus(plus))
            continue;
        for (const auto& minus : spinSigns) {
            if (!isPlus(minus) && areSpinButtons(page, minus, plus)) {
                clear(page, minus.mark);
                clear(page, plus.mark);
            }
        }
    }
    return page;
}

} // namespace skeinwell::ControlMarks
