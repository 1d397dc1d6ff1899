#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"

namespace skeinwell {

// What a window screenshot becomes before text recognition, and the order
// in which its recognised lines are read. Pure, so both are tested without
// the engine.
namespace ScreenTextPage {

// One byte of grey per pixel, rows without padding.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The screenshot in grey (Rec. 709 luma).
GreyPage greyOf(const RasterImage& image);

// The screenshot in grey with every background made white and all text
// dark, drawn by its contrast to the background it lies on: light text on
// a dark theme, a dark sidebar beside a light page, white labels on
// coloured buttons and grey on grey all reach the engine as dark on white.
// Rows and columns of one grey too long for text are background; between
// two such rows of one grey, above and below a pixel, that grey is its
// background (a badge's or a button's fill, however small); elsewhere the
// background of each small area is the most common grey around it. No
// area is read twice by the engine.
GreyPage darkTextOnLight(const RasterImage& image);
GreyPage darkTextOnLight(GreyPage grey);

// A terminal's block cursor: a solid rectangle of one character cell
// after the text, about twice as tall as it is wide. The engine takes it
// for a letter ("ff", "I", "§") and is then unsure of the line, and its
// box, a cell tall, reaches into the lines above and below. Text holds no
// such block: the stems of letters are far narrower than they are tall or
// go on into the rest of their letter (a bold "1" into its flag and foot),
// and filled squares (check boxes, bullets) are as wide as they are tall.
inline constexpr int narrowestCursorBlock = 4;
inline constexpr int widestCursorBlock = 40;
inline constexpr int shortestCursorBlock = 8;
inline constexpr double leastCursorBlockAspect = 1.4;
inline constexpr double mostCursorBlockAspect = 2.8;

// `page` (dark text on light) with every block cursor made background:
// a stack of identical runs of ink, each as wide as the block, at least
// `shortestCursorBlock` rows tall and `leastCursorBlockAspect` to
// `mostCursorBlockAspect` times as tall as it is wide, the last ink of its
// rows, with no stroke as wide as it within half its height above or below.
GreyPage withoutCursorBlocks(GreyPage page);

// A text field's caret: a solid bar at most `widestCaretBar` wide over the
// whole height of its line, from the font's ascent to its descent. The
// engine reads it as a "|" or "]" after the text ("PO-58213|"), and where
// it touches the letter before it, as part of that letter ("Tom" as
// "Ton|"). Letters have no such stroke: a stem ends at the baseline or,
// going down into a descender, starts at the middle of the line; a "|"
// reaches no higher than the tallest letters; a rectangle's side meets
// its top and bottom at its ends.
inline constexpr int widestCaretBar = 3;
inline constexpr int shortestCaretBar = 8;
inline constexpr int tallestCaretBar = 72;

// `page` (dark text on light) with every caret made background: a solid
// bar of ink `shortestCaretBar` to `tallestCaretBar` rows tall, with no ink
// beside its two ends, that starts above all the ink of the text beside it
// (within twice its height on either side, in its rows), ends below that
// text's baseline, and stands higher above the baseline than the text. A
// bar with no text beside it is kept: it may be a lone "l", "I" or "1".
GreyPage withoutCaretBars(GreyPage page);

// The engine reads screen text at its usual sizes poorly: with capitals
// about 10 px tall (a 14 px font) it takes the letter O for a zero and
// passes over lone digits. The page is enlarged until its typical text is
// `textHeightForEngine` pixels tall, by at most `largestTextScale`; larger
// text is left as it is.
inline constexpr double textHeightForEngine = 16;
inline constexpr double largestTextScale = 2;

// The typical height of the page's text in pixels: the median height of the
// runs of rows holding ink within bands of a few characters' width (so a run
// spans one line's capitals and ascenders); none when nothing looks like
// text.
std::optional<int> typicalTextHeight(const GreyPage& page);
// The factor by which `page` is enlarged before recognition: at least 1.
double textScale(const GreyPage& page);
// `page` enlarged by `factor` (bilinear); unchanged for a factor of 1.
GreyPage scaled(GreyPage page, double factor);

// A recognised line with its box in whole pixels (origin at the upper
// left, right and bottom exclusive).
struct PixelLine {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    float confidence = 0;
    // The confidence of the line's least sure word of letters alone (a
    // name, not a code, an amount or a symbol).
    float leastLetterWordConfidence = 1;
    // The row the line's letters stand on; below 0 when unknown (the
    // bottom stands in for it).
    int baseline = -1;
    // The words of letters the engine was unsure of, each with its box:
    // where a model of other languages may read a letter this one lacks.
    std::vector<PixelLine> unsureLetterWords;
};

// Below this share of the digits' height, the blank after a number's ".",
// ":" or "," is the mark's own side bearing, not a space. A monospaced
// font centres the mark in a digit-wide cell: "09:12:00.000" and
// "4,331.37" show blanks of about 0.4 of the digits' height around each
// mark, where the engine puts spaces or cuts the line. A real space after
// the mark leaves about 0.65 of it in a proportional font and more than a
// digit's width in a monospaced one.
inline constexpr double numberSeparatorBlank = 0.55;

// Whether `right`, beside `left` on one row, goes on the number that
// `left` ends with a separator of ("09:" and "12", "4,331." and "37"),
// with nothing between them.
bool continuesNumber(const PixelLine& left, const PixelLine& right);

// The text of one line from its words (left to right, each with its box):
// one space between two words, none where a number goes on
// (`continuesNumber`).
std::string wordsJoined(const std::vector<PixelLine>& words);

// The cells of one row (lines or words side by side, in any order) as one
// line, left to right: a tab where the gap between two is a column's (at
// least a line's height), nothing where a number goes on
// (`continuesNumber`), a space otherwise. Its box holds them all, its
// confidence is theirs weighted by their length.
PixelLine joinedRow(std::vector<PixelLine> cells);

// A stretch of one row's ink, between gaps as wide as a column's (at least
// the row's height), that layout analysis did not give as one line: it cut
// the stretch into pieces, or gave part of its ink to no line of the row
// (a column of lone characters read as one tall line). `pieces` are the
// indexes of the row's lines within the stretch, left to right, `row` those
// of all the row's lines.
struct CutStretch {
    std::vector<std::size_t> pieces;
    std::vector<std::size_t> row;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Lines taller than this many times the page's median line height span
// several rows and belong to none.
inline constexpr int rowSpanningHeight = 2;

// The stretches of `page`'s rows of `lines` that layout analysis cut
// (`CutStretch`). Lines whose text is blank are left out.
std::vector<CutStretch> cutStretches(const GreyPage& page, const std::vector<PixelLine>& lines);

// Whether `line` is mostly digits: an amount, a date, an id or a phone
// number, or a row of them, with fewer other characters (letters, signs,
// white space left aside) than digits.
bool isMostlyDigits(const PixelLine& line);

// A part of a page and where its upper left corner lies on the page.
struct PageArea {
    GreyPage page;
    int left = 0;
    int top = 0;
};

// The part of `page` from `left`, `top` to `right`, `bottom` (exclusive)
// with a white border of a quarter of its height around it, for the engine
// to read on its own.
PageArea areaAround(const GreyPage& page, int left, int top, int right, int bottom);

// `page` with the box of every line that holds text (and 2 pixels around
// it) made white.
GreyPage withoutLines(GreyPage page, const std::vector<PixelLine>& lines);

// What layout analysis left out: the part of `page` that holds ink outside
// the box of every line that holds text (and 2 pixels around it), with a
// white border of `leftOutBorder` pixels where the page has room for it;
// none when fewer than `minimumLeftOutInk` dark pixels remain. Layout
// analysis drops narrow columns such as a table's right-aligned numbers;
// sparse-text recognition of what remains finds them without reading the
// rest again, and without going over the whitened page around them.
inline constexpr int minimumLeftOutInk = 20;
inline constexpr int leftOutBorder = 8;
std::optional<PageArea> leftOutInk(const GreyPage& page, const std::vector<PixelLine>& lines);

// Where a window's colour changes from one column to the next for a long
// stretch: the rules between panes and the edges of a sidebar's or a
// list's background, found on the screenshot before its text is made
// dark on white, in the coordinates of the page that is read (the
// screenshot enlarged by `scale`).
class VerticalRules {
public:
    VerticalRules() = default;
    // A rule is at least `shortestRule` pixels of the screenshot tall.
    static constexpr int shortestRule = 48;
    VerticalRules(const GreyPage& grey, double scale);
    // Adds a rule at column `x` from `top` to `bottom` (exclusive), in the
    // page's coordinates.
    void add(int x, int top, int bottom);
    // Whether one rule at a column from `left` to `right` (exclusive) covers
    // at least `share` of the rows from `top` to `bottom`.
    bool separates(int left, int right, int top, int bottom, double share) const;

private:
    struct Rule {
        int x;
        int top;
        int bottom;
    };
    std::vector<Rule> m_rules;
};

// Screen reading order. A window split into panes by a vertical rule or an
// edge of background, whose lines do not line up across it, is read pane
// by pane, the left one first, each from top to bottom; what lies above and
// below the panes is read before and after them. Within a pane, rows from
// top to bottom, and the lines of one row (a table's cells, a label and its
// value, the pieces the engine made of one line) become one line, left to
// right, separated by a tab where a column's gap lies between them, by
// nothing where a number goes on (`continuesNumber`). Lines
// share a row when each one's vertical middle lies within the other's
// height and they do not overlap side by side. Lines whose text is empty
// after trimming (field borders, separators) are left out.
std::vector<PixelLine> inReadingOrder(std::vector<PixelLine> lines, const VerticalRules& rules = {});

} // namespace ScreenTextPage

} // namespace skeinwell
