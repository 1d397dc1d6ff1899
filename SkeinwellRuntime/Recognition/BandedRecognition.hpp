#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"

namespace skeinwell {

class TextRecognizer;
enum class TextLanguage : bool;

// Reading again only the parts of a window whose pixels changed since its
// text was last read, and splicing the lines found there into the lines
// read before. Someone typing changes one line of a window a second; the
// rest of its text stands where it stood, and reading it again would cost
// a whole recognition for every key.
namespace BandedRecognition {

using Line = ScreenshotSanitizer::Line;

// Pixels of room left around a change and the lines it belongs to, so the
// engine sees each line whole on its own background; the lines next to
// them bound the room, so that they are not read again with them.
inline constexpr int margin = 6;
// What is known of the layout around the changes: in place, a change may
// be a new layout (a page or a dialog replaced); after a scroll, the lines
// that moved kept theirs, and what is left to read came in beside them.
enum class Layout { unknown, scrolled };
// A change in place is a new layout, read whole, when the parts to read
// again span more than this share of the window's rows, counting only the
// parts at least `narrowestLayoutShare` of its width: a narrower strip (a
// scrollbar's thumb, marks in a margin) holds no paragraph of text and
// moves no layout. Parts side by side on the same rows count them once.
inline constexpr double largestChangedShare = 0.25;
inline constexpr double narrowestLayoutShare = 0.125;
// Reading parts costs about what their pixels hold (an editor's page of
// 800 × 600: the whole 2.1 s, the lower half of its rows 0.7 s, a quarter
// 0.5 s); past half the window's pixels a whole reading costs little more,
// and reads a page that is mostly new in its own layout.
inline constexpr double largestReadShare = 0.5;
// Parts further apart than this many are read whole as well.
inline constexpr std::size_t mostAreas = 4;

// A line's box in whole pixels of a `width` × `height` image (origin at the
// upper left), holding every pixel the normalised box touches.
PixelRect pixelBox(const Line& line, int width, int height);

// The parts of a `width` × `height` image to read again for the changed
// rectangles `changes`: each change with the lines read before that it
// belongs to (it covers at least half the rows of the lower of the two)
// and room around them up to the lines next to them, holding whole every
// line it meets, the parts that then meet made one, clipped to the image,
// top to bottom. None when they are too many, cost too much to read in
// parts, or, with the `layout` unknown, span too many rows (the layout
// moved). With `roomWithin`, room is left
// around a change only inside it (outside it the window shows what it
// showed, and a mark there that was read as no text before, a terminal's
// cursor on its empty last row, is none now either; the engine given part
// of it would guess a letter).
std::optional<std::vector<PixelRect>> areasToRead(std::span<const PixelRect> changes, std::span<const Line> previous,
    int width, int height, const std::optional<PixelRect>& roomWithin = std::nullopt, Layout layout = Layout::unknown);

// Lines read from the part `area` of a `width` × `height` image (their
// boxes normalised to that part) with their boxes normalised to the image,
// within the part.
std::vector<Line> placedIn(std::vector<Line> lines, const PixelRect& area, int width, int height);

// `area` of `image` without the columns at its sides that hold no text
// but a rule: a field's border, a pane's edge or a scrollbar's thumb that
// goes on above or below the rows of the `changes` in it. Cut short by the
// area, such a rule reads as a letter ("|", "[") beside the text; only the
// plain background next to the text is kept as room. The area within the
// image as it is where the text reaches a side, or where no column of the
// changed rows shows text.
PixelRect withoutRulesAtItsSides(const RasterImage& image, const PixelRect& area, std::span<const PixelRect> changes);

// `lines` of a `width` × `height` image with the boxes of every two lines
// one above the other that overlap by a sliver of rows (a quarter of the
// shorter one's height or less, at most twice a mask's padding, so that a
// masked line stays covered) parted in the middle of it. Lines set at a
// pitch as tall as their boxes overlap by a row or two of the engine's
// slack; a line read again would otherwise be read with its neighbour
// each time.
std::vector<Line> withOverlapsParted(std::vector<Line> lines, int width, int height);

// The lines read in one area, their boxes normalised to the whole image.
struct AreaLines {
    PixelRect area;
    std::vector<Line> lines;
};

// `previous` with the lines inside each area replaced by the lines read
// there, where the first of them stood. Text found where none was read
// before follows the lowest line above it in the same columns, when the
// line read next starts below it (a new line typed under the last one);
// with no line above it in its columns, it comes before the highest line
// below it there, when the line read before that one ends above it (lines
// scrolled in at the top of a page).
// None when the lines an area replaces do not follow one another in
// reading order (it spans panes read apart), or when new text appears where
// the layout leaves its place open: only a whole reading knows where such
// lines belong.
std::optional<std::vector<Line>> spliced(
    std::span<const Line> previous, std::span<const AreaLines> read, int width, int height);

// The lines read before a scroll and what is left to read after it.
struct Scroll {
    std::vector<Line> lines;
    std::vector<PixelRect> changes;
    // The rows that can show what was not read before: the scrolled part's
    // and the changes', across the image.
    PixelRect changedRows;
};

// Where the lines `previous` of a `width` × `height` image stand after the
// part `region` of it scrolled down by `shift` rows (up when negative),
// every pixel of that part now showing the one `shift` rows above it
// except within the rectangles `changes`: the lines the scroll leaves whole
// and unchanged in `region` moved with it, and so did those it left half
// or more of unchanged, their boxes cut to what remains in `region`; the
// others dropped, what remains of them in `region` (a quarter of a line or
// more, or changed) added to the changes to read, and so is what of a line
// stood outside its rows (it stayed behind); the lines outside `region`
// kept. None when a line reaches out of `region`'s columns (what
// moved is no pane of its own): only a whole reading knows what the window
// then shows.
std::optional<Scroll> scrolled(std::span<const Line> previous, std::span<const PixelRect> changes,
    const PixelRect& region, int shift, int width, int height);

// The columns of the text of `previous` read in `region` of a `width` ×
// `height` image, from the left of its leftmost line to the right of its
// rightmost, as [from, to); none when no line was read there.
std::optional<std::pair<int, int>> textColumns(
    std::span<const Line> previous, int width, int height, const PixelRect& region);

// The rows of `after` that show, moved with the page, what of a line the
// edge of `region` that a scroll by `shift` rows brought new rows in at
// had cut: a stroke that goes on across where that edge now stands, and
// the rows the scroll kept up to the first blank one, at most `mostCutRows`
// of them, both looked for in the columns of the lines read there. The engine made what it could of the part of such a line that
// showed (marks that are no text, or nothing); moved with the page, that
// reading would stand where the whole line now shows, and the rows that
// came in, read alone, would start halfway down its letters. None when no
// stroke goes on across the edge (a line there ended before it, whatever
// stands beyond: a terminal's cursor below the last line), when a line of
// `previous` as tall as most of them (within `cutLineShare`) stood there (a
// dense page, its lines touching), or when none of the rows within reach
// is blank (no line's end is in sight).
inline constexpr int mostCutRows = 64;
inline constexpr double cutLineShare = 0.8;
std::optional<PixelRect> cutAtIncomingEdge(
    std::span<const Line> previous, const RasterImage& after, const PixelRect& region, int shift);

// Where to start reading a line again that changed only towards its end
// (typing at the end of a line changes its last word a second): from the
// blank before the `anchorWords` whole words that stand last before the
// column `changedFrom`, so that the reading starts with words the last one
// read too and shows where it joins the text kept. The words are the runs
// of ink in the rows of `line`, a box of `image`, that blanks wider than
// most of the line's gaps between letters part, ink being what differs from
// the colour of the column `background` in the same row. None when fewer
// words than that stand before the change, or the start would save less
// than `shortestKeptStart` line heights of reading.
inline constexpr std::size_t anchorWords = 2;
inline constexpr int shortestKeptStart = 4;
struct TailStart {
    int x = 0;
    // The words left of `x`.
    std::size_t wordsBefore = 0;
};
std::optional<TailStart> tailStart(const RasterImage& image, const PixelRect& line, int changedFrom, int background);

// The text `previous` with its end replaced by `tail`, a reading that
// started from its word `wordsBefore` (as tailStart counted the words in
// the pixels; words are what spaces part): joined where the first
// `anchorWords` words of `tail` stand in `previous` (the first may end a
// word there, the reading having started inside it), at the one place they
// do, or where the counted words say among several. None where they stand
// nowhere: the reading and the text read before do not show where they
// join.
std::optional<std::string> withTail(std::string_view previous, std::size_t wordsBefore, std::string_view tail);

// The lines of `screenshot`, read again only within the areas of `changes`
// (rectangles of `screenshot`) and spliced into `previous`, the lines read
// from the same window before it changed; none when the change calls for a
// whole reading; room around the changes and the reading's limits as
// areasToRead leaves and sets them, each area read without the rules at
// its sides (withoutRulesAtItsSides). An area that holds one line read
// before, changed towards its end only, is read from its tailStart on
// where that reading joins the line's text (withTail). `language` is the
// window's, as the recogniser takes and sets it. Throws what the
// recogniser throws.
std::optional<std::vector<Line>> recognizeChanges(TextRecognizer& recognizer, const RasterImage& screenshot,
    std::span<const PixelRect> changes, std::span<const Line> previous, TextLanguage& language, std::stop_token stop,
    const std::optional<PixelRect>& roomWithin = std::nullopt, Layout layout = Layout::unknown);

} // namespace BandedRecognition

} // namespace skeinwell
