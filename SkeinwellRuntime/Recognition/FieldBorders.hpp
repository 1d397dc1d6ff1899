#pragma once

#include <cstdint>

#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

namespace skeinwell {

// The outline of a text field or a button: a thin rectangle, often with
// rounded corners, around a line of text (a browser's inputs, text areas,
// select boxes and buttons). Where the page of dark text on light keeps
// its top and bottom as background (rows of one grey), its sides stand
// beside the text as two bars, and the engine reads them as "|", "[" and
// "]" around the field's value ("Customer name |Tom Whitfield ]"). Pure, so
// it is tested without the engine.
namespace FieldBorders {

using ScreenTextPage::GreyPage;

// A side's height in pixels: a field of one line of small text to a text
// area of a few lines.
inline constexpr int shortestSide = 12;
inline constexpr int tallestSide = 96;
// A side is a bar at most this many pixels wide.
inline constexpr int widestSide = 3;
// Pixels darker than this belong to a side: borders are often drawn in
// mid grey, fainter than text.
inline constexpr std::uint8_t lightestSide = 224;
// How far a side's, top's and bottom's greys may stand apart (the corners
// are smoothed, the rest is drawn in one colour).
inline constexpr int greyTolerance = 24;
// How far from the sides a rounded corner bends the top and bottom away.
inline constexpr int cornerReach = 6;

// `page` (dark text on light, made from `grey`, the screenshot in grey)
// with the sides of every field cleared to background, and their top and
// bottom where the page kept them: a side is a bar `shortestSide` to
// `tallestSide` rows and at most `widestSide` columns of one grey darker
// than `lightestSide` in `page`, standing out from the grey on either
// side of it in `grey`, that is joined near its top and near its bottom
// to rows of its grey going the same way, from past `cornerReach` at
// least as far as the bar is tall. Each side is found on its own: a
// combo box's button, or a focus ring, may hide the other. Strokes of
// text are not so joined (the arms of an "E" or a "[" are shorter than it
// is tall), nor is a check box (as wide as it is tall), a tab (open at its
// bottom) or a pane's rule; the smoothed edge of a letter, a grey close to
// the background's, would be joined by the background but does not stand
// out from it.
GreyPage withoutFieldBorders(GreyPage page, const GreyPage& grey);

} // namespace FieldBorders

} // namespace skeinwell
