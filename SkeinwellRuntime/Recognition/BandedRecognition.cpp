#include "SkeinwellRuntime/Recognition/BandedRecognition.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "SkeinwellRuntime/Recognition/TextRecognizer.hpp"

namespace skeinwell::BandedRecognition {

namespace {

PixelRect grown(const PixelRect& rect, int by)
{
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

bool meet(const PixelRect& a, const PixelRect& b)
{
    return !intersection(a, b).isEmpty();
}

bool holds(const PixelRect& area, const PixelRect& box)
{
    return intersection(area, box) == box;
}

int bottomOf(const PixelRect& rect)
{
    return rect.y + rect.height;
}

// Whether the change `area` belongs to the line whose box is `box`: it
// meets the line's rows, or comes within a line's height of them on the
// same rows (what is typed at the end of a line, after a space, belongs to
// that line), and covers at least half the rows of the lower of the two. A
// caret or a cursor-line highlight drawn a little into the line above or
// below touches that line without belonging to it.
bool belongsTo(const PixelRect& area, const PixelRect& box)
{
    if (!meet(area, {box.x - box.height, box.y, box.width + 2 * box.height, box.height}))
        return false;
    const int sharedRows = std::min(bottomOf(area), bottomOf(box)) - std::max(area.y, box.y);
    return 2 * sharedRows >= std::min(area.height, box.height);
}

// `area` grown until it holds whole every box in `boxes` it meets.
PixelRect holdingWholeBoxes(PixelRect area, const std::vector<PixelRect>& boxes)
{
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& box : boxes) {
            if (meet(area, box) && !holds(area, box)) {
                area = boundingUnion(area, box);
                grew = true;
            }
        }
    }
    return area;
}

// The part to read for the changed `area`: the area with the lines it
// belongs to, with room around them up to the lines next to them, which
// are left out: one typed line is read alone, not with the lines around
// it, which cost as much again each.
PixelRect roomAroundLines(PixelRect area, const std::vector<PixelRect>& boxes, const PixelRect& roomWithin)
{
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& box : boxes) {
            if (!holds(area, box) && belongsTo(area, box)) {
                area = boundingUnion(area, box);
                grew = true;
            }
        }
    }
    PixelRect room = boundingUnion(area, intersection(grown(area, margin), roomWithin));
    for (const auto& box : boxes) {
        if (holds(area, box) || !meet(room, box))
            continue;
        // A line whose middle lies above or below the area bounds the room
        // on that side, cutting off what of a caret reaches into it; one
        // beside it on the same rows is held whole.
        const int middle = 2 * box.y + box.height;
        if (middle < 2 * area.y) {
            const int top = std::max(room.y, bottomOf(box));
            if (top < bottomOf(room)) {
                room.height = bottomOf(room) - top;
                room.y = top;
            }
        } else if (middle > 2 * bottomOf(area) && box.y > room.y) {
            room.height = std::min(bottomOf(room), box.y) - room.y;
        }
    }
    return holdingWholeBoxes(room, boxes);
}

// The areas with every two that meet made one, each again holding whole
// the lines it meets.
std::vector<PixelRect> joinedAreas(std::vector<PixelRect> areas, const std::vector<PixelRect>& boxes)
{
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < areas.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < areas.size() && !joined; ++j) {
                if (!meet(areas[i], areas[j]))
                    continue;
                areas[i] = holdingWholeBoxes(boundingUnion(areas[i], areas[j]), boxes);
                areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    return areas;
}

// The share of the `width` × `height` image's pixels that the areas, none
// of which meet, hold: what reading them costs against a whole reading.
double pixelShare(const std::vector<PixelRect>& areas, int width, int height)
{
    double pixels = 0;
    for (const auto& area : areas)
        pixels += double(area.width) * area.height;
    return pixels / (double(width) * height);
}

// The share of the image's rows that the areas at least
// `narrowestLayoutShare` of its width span together.
double layoutShare(const std::vector<PixelRect>& areas, int width, int height)
{
    std::vector<std::pair<int, int>> spans;
    for (const auto& area : areas) {
        if (area.width >= narrowestLayoutShare * width)
            spans.emplace_back(area.y, bottomOf(area));
    }
    std::sort(spans.begin(), spans.end());
    int rows = 0;
    int countedTo = 0; // the rows above it are counted already
    for (const auto& [top, bottom] : spans) {
        rows += std::max(0, bottom - std::max(top, countedTo));
        countedTo = std::max(countedTo, bottom);
    }
    return double(rows) / height;
}

bool sharesColumns(const PixelRect& a, const PixelRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width;
}

// Where text found in `area`, which holds no line read before, goes in
// reading order: after the lowest earlier line above it in the same
// columns, when the line read after that one starts below the area, so that
// reading order runs down through the area there (a new line typed under
// the last one of an editor or a terminal). None where the layout leaves it
// open (another pane's lines come next, or nothing stands above it).
std::optional<std::size_t> lineBefore(const PixelRect& area, std::span<const Line> previous, int width, int height)
{
    std::optional<std::size_t> before;
    int lowestBottom = 0;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        const PixelRect box = pixelBox(previous[i], width, height);
        const int bottom = box.y + box.height;
        if (bottom <= area.y && sharesColumns(box, area) && (!before || bottom >= lowestBottom)) {
            before = i;
            lowestBottom = bottom;
        }
    }
    if (!before || *before + 1 == previous.size())
        return before;
    if (pixelBox(previous[*before + 1], width, height).y < area.y + area.height)
        return std::nullopt;
    return before;
}

// Where text found in `area`, which holds no line read before and has none
// above it in its columns, goes in reading order: before the highest
// earlier line below it in the same columns, when the line read before
// that one ends above the area (text scrolled in at the top of a page).
std::optional<std::size_t> lineAfter(const PixelRect& area, std::span<const Line> previous, int width, int height)
{
    std::optional<std::size_t> after;
    int highestTop = 0;
    for (std::size_t i = 0; i < previous.size(); ++i) {
        const PixelRect box = pixelBox(previous[i], width, height);
        if (!sharesColumns(box, area))
            continue;
        if (box.y < bottomOf(area))
            return std::nullopt;
        if (!after || box.y < highestTop) {
            after = i;
            highestTop = box.y;
        }
    }
    if (!after || *after == 0)
        return after;
    if (bottomOf(pixelBox(previous[*after - 1], width, height)) > area.y)
        return std::nullopt;
    return after;
}

// Whether the pixel of row `y` of `image` at column `x` differs from the
// row's pixel at column `left`: ink on a background that starts there.
bool inkAt(const RasterImage& image, int y, int x, int left)
{
    const auto row = image.row(y);
    return !std::equal(row.data() + 4 * x, row.data() + 4 * x + 4, row.data() + 4 * left);
}

// Whether row `y` of `image` shows anything between the columns `left` and
// `right`: some pixel there differs from the first.
bool rowShowsInk(const RasterImage& image, int y, int left, int right)
{
    for (int x = left + 1; x < right; ++x) {
        if (inkAt(image, y, x, left))
            return true;
    }
    return false;
}

// Whether some stroke goes on from row `y` of `image` into the row below
// it: a column between `left` and `right` shows ink in both.
bool inkGoesOnBelow(const RasterImage& image, int y, int left, int right)
{
    for (int x = left + 1; x < right; ++x) {
        if (inkAt(image, y, x, left) && inkAt(image, y + 1, x, left))
            return true;
    }
    return false;
}

// A blank narrower than this parts no two words, however close the
// letters of the line stand.
constexpr int narrowestWordBlank = 3;

// Whether column `x` of `image` shows ink in any of the rows of `rows`.
bool columnShowsInk(const RasterImage& image, const PixelRect& rows, int x, int background)
{
    for (int y = rows.y; y < bottomOf(rows); ++y) {
        if (inkAt(image, y, x, background))
            return true;
    }
    return false;
}

// Where a word starts in its text, and how long it is.
using WordSpan = std::pair<std::size_t, std::size_t>;

// The words of `text`; spaces and tabs part words.
std::vector<WordSpan> wordSpans(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<WordSpan> spans;
    for (std::size_t i = 0; i < text.size();) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i]))
            ++i;
        spans.emplace_back(start, i - start);
    }
    return spans;
}

// The offset in `previous` where a reading `tail` joins it at its word `j`
// (`kept` and `read` the words of the two): the reading's first word ends
// that word, and its next words (up to `anchorWords`) are the words after
// it. A blank wider than those between letters, as a monospaced font
// leaves around ":" or ".", may start the reading inside a word.
std::optional<std::size_t> joinedAt(std::string_view previous, std::span<const WordSpan> kept, std::size_t j,
    std::string_view tail, std::span<const WordSpan> read)
{
    const auto wordOf = [](std::string_view text, WordSpan span) { return text.substr(span.first, span.second); };
    const std::string_view first = wordOf(tail, read.front());
    if (!wordOf(previous, kept[j]).ends_with(first))
        return std::nullopt;
    for (std::size_t i = 1; i < anchorWords; ++i) {
        if (wordOf(previous, kept[j + i]) != wordOf(tail, read[i]))
            return std::nullopt;
    }
    return kept[j].first + kept[j].second - first.size();
}

// The one line of `previous` that `area` meets, with its box, when the
// changes in the area lie in its rows (a caret may reach half a line above
// or below its letters); none otherwise.
std::optional<std::pair<const Line*, PixelRect>> onlyLineChanged(
    const PixelRect& area, std::span<const PixelRect> changes, std::span<const Line> previous, int width, int height)
{
    std::optional<std::pair<const Line*, PixelRect>> only;
    for (const auto& line : previous) {
        const PixelRect box = pixelBox(line, width, height);
        if (!meet(area, box))
            continue;
        if (only)
            return std::nullopt;
        only.emplace(&line, box);
    }
    if (!only)
        return std::nullopt;
    const PixelRect& box = only->second;
    const PixelRect rows {0, box.y - box.height / 2, width, 2 * box.height};
    for (const auto& change : changes) {
        if (meet(change, area) && !holds(rows, intersection(change, area)))
            return std::nullopt;
    }
    return only;
}

// The leftmost column of the changes in `area`.
int changedFrom(const PixelRect& area, std::span<const PixelRect> changes)
{
    int from = area.x + area.width;
    for (const auto& change : changes) {
        if (const PixelRect part = intersection(change, area); !part.isEmpty())
            from = std::min(from, part.x);
    }
    return from;
}

// Whether column `x` of `image` shows one colour from row `top` to `bottom`
// (exclusive) that goes on for `margin` rows above or below them: the
// background beside text, or a rule; a letter's stem or a caret ends with
// its line.
bool isPlainColumn(const RasterImage& image, int x, int top, int bottom)
{
    const Rgba colour = image.pixel(x, top);
    for (int y = top + 1; y < bottom; ++y) {
        if (image.pixel(x, y) != colour)
            return false;
    }
    const auto goesOn = [&](int from, int step) {
        for (int i = 0; i < margin; ++i) {
            const int y = from + step * i;
            if (y < 0 || y >= image.height() || image.pixel(x, y) != colour)
                return false;
        }
        return true;
    };
    return goesOn(top - 1, -1) || goesOn(bottom, 1);
}

// Going from column `from` towards `to` (exclusive) by `step`, the first
// column of the plain background that runs up to the text there: the room
// to keep beside the text, and no rule beyond it. `from` where the text
// starts there; none when every column is plain.
std::optional<int> roomEnd(const RasterImage& image, int from, int to, int step, int top, int bottom)
{
    int text = from;
    while (text != to && isPlainColumn(image, text, top, bottom))
        text += step;
    if (text == to)
        return std::nullopt;
    const int beside = text - step;
    if (beside == from - step)
        return from;
    const Rgba background = image.pixel(beside, top);
    int end = beside;
    while (end != from && image.pixel(end - step, top) == background && isPlainColumn(image, end - step, top, bottom))
        end -= step;
    return end;
}

// The one line `area` holds read again from its tailStart on and joined to
// the text read there before; none when the area does not hold one line
// changed towards its end, or the reading does not join that text.
std::optional<Line> lineReadFromTail(TextRecognizer& recognizer, const RasterImage& screenshot, const PixelRect& area,
    std::span<const PixelRect> changes, std::span<const Line> previous, TextLanguage& language,
    const std::stop_token& stop)
{
    const int width = screenshot.width();
    const int height = screenshot.height();
    const auto only = onlyLineChanged(area, changes, previous, width, height);
    if (!only || only->second.x <= area.x)
        return std::nullopt;
    const auto& [line, box] = *only;
    // Just left of the line lies its background; further left a window may
    // draw its frame or a margin of another colour.
    const int background = std::max(area.x, box.x - 2);
    const auto start = tailStart(screenshot, box, changedFrom(area, changes), background);
    if (!start)
        return std::nullopt;
    const PixelRect tail {start->x, area.y, area.x + area.width - start->x, area.height};
    const auto part = screenshot.cropped(tail);
    if (!part)
        return std::nullopt;
    const auto lines = placedIn(recognizer.recognize(*part, stop, language), tail, width, height);
    if (lines.size() != 1)
        return std::nullopt;
    auto text = withTail(line->text, start->wordsBefore, lines.front().text);
    if (!text)
        return std::nullopt;
    Line joined = *line;
    joined.text = std::move(*text);
    const auto& read = lines.front().bounds;
    auto& bounds = joined.bounds;
    const double top = std::max(bounds.maxY(), read.maxY());
    bounds.width = read.maxX() - bounds.x;
    bounds.y = std::min(bounds.minY(), read.minY());
    bounds.height = top - bounds.y;
    if (joined.confidence && lines.front().confidence)
        joined.confidence = std::min(*joined.confidence, *lines.front().confidence);
    return joined;
}

} // namespace

std::optional<TailStart> tailStart(const RasterImage& image, const PixelRect& line, int changedFrom, int background)
{
    const PixelRect inside = intersection(line, {0, 0, image.width(), image.height()});
    const int right = std::min(changedFrom, inside.x + inside.width);
    if (inside.isEmpty() || background < 0 || background >= image.width())
        return std::nullopt;
    // The blanks between runs of ink left of the change.
    std::vector<std::pair<int, int>> blanks;
    bool inkSeen = false;
    int blankFrom = -1;
    for (int x = inside.x; x < right; ++x) {
        if (!columnShowsInk(image, inside, x, background)) {
            if (inkSeen && blankFrom < 0)
                blankFrom = x;
            continue;
        }
        if (blankFrom >= 0)
            blanks.emplace_back(blankFrom, x);
        inkSeen = true;
        blankFrom = -1;
    }
    if (blanks.empty())
        return std::nullopt;
    // Most blanks stand between letters; one between words is wider than
    // twice the usual one.
    std::vector<int> widths;
    for (const auto& [from, to] : blanks)
        widths.push_back(to - from);
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const int wordBlank = std::max(narrowestWordBlank, 2 * widths[widths.size() / 2] + 1);
    std::erase_if(blanks, [&](const std::pair<int, int>& blank) { return blank.second - blank.first < wordBlank; });
    // The word before the change may have changed itself (typed into).
    if (blanks.size() < anchorWords + 1)
        return std::nullopt;
    const auto& [from, to] = blanks[blanks.size() - anchorWords - 1];
    const int x = (from + to) / 2;
    if (x - inside.x < shortestKeptStart * inside.height)
        return std::nullopt;
    return TailStart {x, blanks.size() - anchorWords};
}

std::optional<std::string> withTail(std::string_view previous, std::size_t wordsBefore, std::string_view tail)
{
    const auto kept = wordSpans(previous);
    const auto read = wordSpans(tail);
    if (read.size() < anchorWords)
        return std::nullopt;
    // Where the reading may join: the word of `previous` its first word
    // ends, and the offset of that ending.
    std::vector<std::pair<std::size_t, std::size_t>> joins;
    for (std::size_t j = 0; j + anchorWords <= kept.size(); ++j) {
        if (const auto at = joinedAt(previous, kept, j, tail, read))
            joins.emplace_back(j, *at);
    }
    if (joins.size() == 1)
        return std::string(previous.substr(0, joins.front().second)) + std::string(tail.substr(read.front().first));
    // Words met more than once: the words counted in the pixels say which.
    const auto counted = std::ranges::find_if(joins, [&](const auto& join) { return join.first == wordsBefore; });
    if (counted == joins.end())
        return std::nullopt;
    return std::string(previous.substr(0, counted->second)) + std::string(tail.substr(read.front().first));
}

PixelRect pixelBox(const Line& line, int width, int height)
{
    // Boxes come as fractions of whole pixels; a rounding error must not
    // add a row or a column.
    constexpr double slack = 1e-6;
    const auto down = [](double v) { return static_cast<int>(std::floor(v + slack)); };
    const auto up = [](double v) { return static_cast<int>(std::ceil(v - slack)); };
    const auto& b = line.bounds;
    const int left = down(b.x * width);
    const int right = up((b.x + b.width) * width);
    const int top = down((1 - b.y - b.height) * height);
    const int bottom = up((1 - b.y) * height);
    return {left, top, right - left, bottom - top};
}

std::optional<std::vector<PixelRect>> areasToRead(std::span<const PixelRect> changes, std::span<const Line> previous,
    int width, int height, const std::optional<PixelRect>& roomWithin, Layout layout)
{
    const PixelRect image {0, 0, width, height};
    std::vector<PixelRect> boxes;
    boxes.reserve(previous.size());
    for (const auto& line : previous)
        boxes.push_back(pixelBox(line, width, height));
    std::vector<PixelRect> areas;
    for (const auto& change : changes) {
        if (!change.isEmpty())
            areas.push_back(roomAroundLines(change, boxes, roomWithin.value_or(image)));
    }
    areas = joinedAreas(std::move(areas), boxes);
    for (auto& area : areas)
        area = intersection(area, image);
    if (areas.size() > mostAreas || pixelShare(areas, width, height) > largestReadShare
        || (layout == Layout::unknown && layoutShare(areas, width, height) > largestChangedShare))
        return std::nullopt;
    std::sort(areas.begin(), areas.end(), [](const PixelRect& a, const PixelRect& b) { return a.y < b.y; });
    return areas;
}

std::vector<Line> placedIn(std::vector<Line> lines, const PixelRect& area, int width, int height)
{
    const double w = width;
    const double h = height;
    for (auto& line : lines) {
        auto& b = line.bounds;
        // The engine's box around a caret it took for a letter may reach
        // into the border it was given around the part.
        const double left = std::clamp(b.minX(), 0.0, 1.0);
        const double bottom = std::clamp(b.minY(), 0.0, 1.0);
        b = {left, bottom, std::clamp(b.maxX(), 0.0, 1.0) - left, std::clamp(b.maxY(), 0.0, 1.0) - bottom};
        // The part's lower edge lies this far above the image's.
        const double below = (h - area.y - area.height) / h;
        b.x = (area.x + b.x * area.width) / w;
        b.y = below + b.y * area.height / h;
        b.width = b.width * area.width / w;
        b.height = b.height * area.height / h;
    }
    return lines;
}

PixelRect withoutRulesAtItsSides(const RasterImage& image, const PixelRect& area, std::span<const PixelRect> changes)
{
    const PixelRect inside = intersection(area, {0, 0, image.width(), image.height()});
    PixelRect changed;
    for (const auto& change : changes)
        changed = boundingUnion(changed, intersection(change, inside));
    if (changed.isEmpty())
        return inside;
    const int top = changed.y;
    const int bottom = bottomOf(changed);
    const int right = inside.x + inside.width;
    const auto left = roomEnd(image, inside.x, right, 1, top, bottom);
    const auto last = roomEnd(image, right - 1, inside.x - 1, -1, top, bottom);
    if (!left || !last)
        return inside;
    return {*left, inside.y, *last + 1 - *left, inside.height};
}

std::vector<Line> withOverlapsParted(std::vector<Line> lines, int width, int height)
{
    std::vector<PixelRect> boxes;
    boxes.reserve(lines.size());
    for (const auto& line : lines)
        boxes.push_back(pixelBox(line, width, height));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = 0; j < lines.size(); ++j) {
            PixelRect& upper = boxes[i];
            PixelRect& lower = boxes[j];
            const int overlap = bottomOf(upper) - lower.y;
            if (i == j || !sharesColumns(upper, lower) || upper.y >= lower.y || bottomOf(upper) >= bottomOf(lower)
                || overlap <= 0 || 4 * overlap > std::min(upper.height, lower.height)
                || overlap > 2 * ScreenshotSanitizer::maskPadding)
                continue;
            const int middle = lower.y + overlap / 2;
            upper.height = middle - upper.y;
            lower.height = bottomOf(lower) - middle;
            lower.y = middle;
            for (const std::size_t k : {i, j}) {
                lines[k].bounds.y = 1 - double(bottomOf(boxes[k])) / height;
                lines[k].bounds.height = double(boxes[k].height) / height;
            }
        }
    }
    return lines;
}

std::optional<std::vector<Line>> spliced(
    std::span<const Line> previous, std::span<const AreaLines> read, int width, int height)
{
    // For each previous line, the area that replaces it, if any, and the
    // areas of new text that follow it.
    std::vector<const AreaLines*> replacedBy(previous.size(), nullptr);
    std::vector<std::vector<const AreaLines*>> precededBy(previous.size());
    std::vector<std::vector<const AreaLines*>> followedBy(previous.size());
    for (const auto& part : read) {
        std::optional<std::size_t> first, last;
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (!meet(part.area, pixelBox(previous[i], width, height)))
                continue;
            if (last && *last + 1 != i)
                return std::nullopt;
            if (!first)
                first = i;
            last = i;
            replacedBy[i] = &part;
        }
        if (!first && !part.lines.empty()) {
            if (const auto before = lineBefore(part.area, previous, width, height))
                followedBy[*before].push_back(&part);
            else if (const auto after = lineAfter(part.area, previous, width, height))
                precededBy[*after].push_back(&part);
            else
                return std::nullopt;
        }
    }
    std::vector<Line> lines;
    lines.reserve(previous.size());
    for (std::size_t i = 0; i < previous.size(); ++i) {
        for (const auto* part : precededBy[i])
            lines.insert(lines.end(), part->lines.begin(), part->lines.end());
        if (!replacedBy[i]) {
            lines.push_back(previous[i]);
        } else if (i == 0 || replacedBy[i - 1] != replacedBy[i]) {
            lines.insert(lines.end(), replacedBy[i]->lines.begin(), replacedBy[i]->lines.end());
        }
        for (const auto* part : followedBy[i])
            lines.insert(lines.end(), part->lines.begin(), part->lines.end());
    }
    return lines;
}

std::optional<Scroll> scrolled(std::span<const Line> previous, std::span<const PixelRect> changes,
    const PixelRect& region, int shift, int width, int height)
{
    Scroll scroll;
    scroll.changes.assign(changes.begin(), changes.end());
    const PixelRect columns {region.x, 0, region.width, height};
    for (const auto& line : previous) {
        const PixelRect box = pixelBox(line, width, height);
        if (!meet(region, box)) {
            scroll.lines.push_back(line);
            continue;
        }
        if (!holds(columns, box))
            return std::nullopt;
        // What of the line stands above or below the scrolled rows stayed
        // where it was, and belongs to whatever shows there now.
        for (const PixelRect outside : {PixelRect {0, 0, width, region.y},
                 PixelRect {0, bottomOf(region), width, height - bottomOf(region)}}) {
            if (const PixelRect part = intersection(box, outside); !part.isEmpty())
                scroll.changes.push_back(part);
        }
        const PixelRect moved {box.x, box.y + shift, box.width, box.height};
        const bool changed = std::any_of(
            changes.begin(), changes.end(), [&](const PixelRect& change) { return meet(change, moved); });
        if (holds(region, moved) && !changed) {
            Line carried = line;
            carried.bounds.y -= double(shift) / height;
            scroll.lines.push_back(std::move(carried));
            continue;
        }
        const PixelRect left = intersection(moved, region);
        if (left.isEmpty())
            continue;
        // Half a line or more that the scroll took partly out of sight
        // shows what was read of it whole: it keeps that reading, its box
        // cut to the rows that still show it. Read again, the cut letters
        // would make the engine unsure of the line, and a secret masked in
        // it might no longer be known for one.
        if (!changed && 2 * left.height >= box.height) {
            Line carried = line;
            carried.bounds.y = 1 - double(bottomOf(left)) / height;
            carried.bounds.height = double(left.height) / height;
            scroll.lines.push_back(std::move(carried));
            continue;
        }
        // Less of it, or a line that changed as it moved, is read again as
        // it now stands; a sliver of rows where the boxes of lines with no
        // gap between them overlap holds no text.
        if (changed || 4 * left.height >= box.height)
            scroll.changes.push_back(left);
    }
    scroll.changedRows = {0, region.y, width, region.height};
    for (const auto& change : scroll.changes)
        scroll.changedRows = boundingUnion(scroll.changedRows, {0, change.y, width, change.height});
    return scroll;
}

// The boxes of the lines of `previous` that meet `region` of a `width` ×
// `height` image.
std::vector<PixelRect> boxesMeeting(std::span<const Line> previous, int width, int height, const PixelRect& region)
{
    std::vector<PixelRect> boxes;
    for (const auto& line : previous) {
        if (const PixelRect box = pixelBox(line, width, height); meet(region, box))
            boxes.push_back(box);
    }
    return boxes;
}

// The columns from the left of the leftmost of `boxes` to the right of the
// rightmost, as [from, to); none without boxes.
std::optional<std::pair<int, int>> columnsOf(const std::vector<PixelRect>& boxes)
{
    if (boxes.empty())
        return std::nullopt;
    std::pair<int, int> columns{boxes.front().x, boxes.front().x + boxes.front().width};
    for (const auto& box : boxes) {
        columns.first = std::min(columns.first, box.x);
        columns.second = std::max(columns.second, box.x + box.width);
    }
    return columns;
}

// Whether one of `boxes`, a line read whole (as tall as most of them,
// within `cutLineShare`), stands in row `y`: a dense page, whose next
// line's ink starts right below it, rather than a line cut short, or one
// read with the marks of a cut line below it.
bool wholeLineAt(const std::vector<PixelRect>& boxes, int y)
{
    if (boxes.empty())
        return false;
    std::vector<int> heights;
    for (const auto& box : boxes)
        heights.push_back(box.height);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int lineHeight = heights[heights.size() / 2];
    return std::any_of(boxes.begin(), boxes.end(), [&](const PixelRect& box) {
        return box.y <= y && y < bottomOf(box) && box.height >= cutLineShare * lineHeight
            && cutLineShare * box.height <= lineHeight;
    });
}

std::optional<std::pair<int, int>> textColumns(
    std::span<const Line> previous, int width, int height, const PixelRect& region)
{
    return columnsOf(boxesMeeting(previous, width, height, region));
}

std::optional<PixelRect> cutAtIncomingEdge(
    std::span<const Line> previous, const RasterImage& after, const PixelRect& region, int shift)
{
    const PixelRect inside = intersection(region, {0, 0, after.width(), after.height()});
    if (shift == 0 || inside.isEmpty())
        return std::nullopt;
    // Strokes are looked for in the columns of the text read there: a
    // scrollbar's thumb beside it is a stroke across every row it spans.
    const auto boxes = boxesMeeting(previous, after.width(), after.height(), inside);
    int left = inside.x;
    int right = inside.x + inside.width;
    if (const auto columns = columnsOf(boxes)) {
        left = std::max(left, columns->first);
        right = std::min(right, columns->second);
    }
    // The first row the scroll kept, next to the edge as it moved with the
    // page, and the direction the kept rows go from it.
    const int firstKept = shift < 0 ? bottomOf(inside) + shift - 1 : inside.y + shift;
    const int inward = shift < 0 ? -1 : 1;
    const int aboveEdge = shift < 0 ? firstKept : firstKept - 1;
    if (aboveEdge < inside.y || aboveEdge + 1 >= bottomOf(inside) || !inkGoesOnBelow(after, aboveEdge, left, right)
        || wholeLineAt(boxes, firstKept - shift))
        return std::nullopt;
    for (int rows = 1; rows <= mostCutRows; ++rows) {
        const int y = firstKept + inward * rows;
        if (y < inside.y || y >= bottomOf(inside))
            return std::nullopt;
        if (!rowShowsInk(after, y, left, right))
            return shift < 0 ? PixelRect {inside.x, y + 1, inside.width, rows}
                             : PixelRect {inside.x, firstKept, inside.width, rows};
    }
    return std::nullopt;
}

std::optional<std::vector<Line>> recognizeChanges(TextRecognizer& recognizer, const RasterImage& screenshot,
    std::span<const PixelRect> changes, std::span<const Line> previous, TextLanguage& language, std::stop_token stop,
    const std::optional<PixelRect>& roomWithin, Layout layout)
{
    const int width = screenshot.width();
    const int height = screenshot.height();
    const auto areas = areasToRead(changes, previous, width, height, roomWithin, layout);
    if (!areas)
        return std::nullopt;
    std::vector<AreaLines> read;
    read.reserve(areas->size());
    for (const auto& area : *areas)
        read.push_back({area, {}});
    // Whether the areas replace lines that follow one another is known
    // before anything is read: a change across panes costs no reading of
    // its own before the whole one.
    if (!spliced(previous, read, width, height))
        return std::nullopt;
    read.clear();
    for (const auto& changed : *areas) {
        const PixelRect area = withoutRulesAtItsSides(screenshot, changed, changes);
        if (auto line = lineReadFromTail(recognizer, screenshot, area, changes, previous, language, stop)) {
            read.push_back({changed, {std::move(*line)}});
            continue;
        }
        const auto part = screenshot.cropped(area);
        if (!part)
            continue;
        read.push_back({changed, placedIn(recognizer.recognize(*part, stop, language), area, width, height)});
    }
    return spliced(previous, read, width, height);
}

} // namespace skeinwell::BandedRecognition
