#pragma once

#include <cstdint>

#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

namespace skeinwell {

// The marks toolkits draw in controls that hold no text, which the engine
// reads as letters beside the text of their row:
// - a text area's resize grip: a few short strokes at 45°, rising to the
//   right, that fill the lower right corner of the field (Firefox draws one
//   in every text area), read as "S", "&." or "\." and joined to the line on
//   its rows as a cell far to the right, so that the line's box spans the
//   field and its scrolling or typing can no longer be read line by line;
// - an empty check box: a small square outline before its label, read as
//   "~]" or "O" and run into the label ("~]Replace allin:");
// - a drop-down arrow: a small solid triangle pointing down (or, in a
//   column's header, up) beside a button's or a combo box's text, read as a
//   "v" or "w" run into the word before it ("Downw");
// - a drop-down chevron: two thin strokes at 45° meeting below, alone at
//   the right end of a web page's drop-down list, read as a "v";
// - a radio button: a small circle before its label, its outline thin
//   and empty inside or, when chosen, with a solid dot in its middle (or,
//   as GTK draws a chosen one, a disc with a round hole; on a dark page,
//   a ring around a grey fill), read as "©", "®", "@" or ")" and run into
//   the label ("QAIll Pages");
// - a spin button's "−" and "+" side by side after its number, read as
//   "- -" or "— --" ("Tab width: 8 - -").
// Text holds no such mark: a letter's diagonal stroke is steeper than 45°
// or meets other strokes of the letter, and a lone slash is one stroke; no
// letter is an outline with straight sides and nothing inside, nor solid
// and narrowing row by row; an accent's chevron stands right above its
// letter; an "o" is drawn with a stroke wider than a tenth of its width;
// a "−" and a "+" of text stand apart or with a number between them.
// Pure, so it is tested without the engine.
namespace ControlMarks {

using ScreenTextPage::GreyPage;

// Pixels darker than this are part of a mark: grips, check boxes and the
// arrows of disabled controls are drawn in light grey, fainter than text.
inline constexpr std::uint8_t lightestMark = 224;
// Pixels apart that still belong to one mark: the strokes of a grip stand
// a blank diagonal apart.
inline constexpr int markReach = 2;
// No mark is larger than this many pixels either way (two device pixels
// per pixel at most).
inline constexpr int largestMark = 32;

// A grip's side in pixels, at one to two device pixels per pixel; its ink
// lies only in the lower right half of its box, in two or more strokes
// each at most `thickestStroke` diagonals thick, parted by blank diagonals.
inline constexpr int smallestGrip = 5;
inline constexpr int thickestStroke = 3;

// A check box's side in pixels: at least this, about as wide as it is
// tall, up to `largestMark`. Its outline is straight and evenly dark but
// for rounded corners that bend over at most a fifth of its side, at most
// `thickestOutline` pixels thick, with nothing inside.
inline constexpr int smallestCheckBox = 10;
inline constexpr int thickestOutline = 3;

// A drop-down arrow's width and height in pixels: at least these, wider
// than it is tall, each row of it one run of ink, centred, no wider than
// the row before it (pointing down; no narrower, pointing up), from the
// arrow's full width to a point no wider than a third of it.
inline constexpr int narrowestArrow = 5;
inline constexpr int shortestArrow = 3;

// A chevron's width: at least `narrowestArrow`, from 5/4 to three times its
// height (a "v" is about as wide as it is tall), each stroke at most
// `thickestStroke` or a third of its width wide; below and above its
// columns nothing is marked within its height.
inline constexpr int chevronWidthPerHeightQuarters = 5;

// A radio button's side in pixels: at least `smallestCheckBox` (a
// thick-ringed one, `smallestThickRing`), as wide as it is tall within a
// pixel, up to `largestMark`. A thin ring's stroke, its smoothing counted
// by how dark it is, is at most a tenth of the side wide (an "o" or a "°"
// is drawn with more than that); a thick one is at least 9/20 of the
// radius thick around a hole of at least 2/5 of it, with a label no
// taller than itself beside it; a chosen one's dot is at most 4/5 of the
// radius.
inline constexpr int smallestThickRing = 14;
inline constexpr double thinRingSides = 10;
// On a dark page a chosen radio button is a solid ring at most a fifth of
// its side thick around a fill of greys no further apart than this.
inline constexpr int filledInsideGreys = 24;

// A spin button's "−" and "+": arms at least this long, at most
// `thickestStroke` thick, of one length and thickness, on one row.
inline constexpr int smallestSpinSign = 9;

// `page` (dark text on light) with every such mark made background: a
// mark is pixels darker than `lightestMark`, each within `markReach` of
// the next, at most `largestMark` either way.
GreyPage withoutControlMarks(GreyPage page);

} // namespace ControlMarks

} // namespace skeinwell
