#pragma once

#include <cstdint>

#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

namespace skeinwell {

// A text area's resize grip: a few short strokes at 45°, rising to the
// right, that fill the lower right corner of the field (Firefox draws one
// in every text area). The engine reads it as a letter ("S", "&.", "\.")
// and joins it to the line of text on its rows as a cell far to the right,
// so that the line's box spans the field and its scrolling or typing can
// no longer be read line by line. Text holds no such mark: a letter's
// diagonal stroke is steeper than 45° or meets other strokes of the
// letter, and a lone slash is one stroke. Pure, so it is tested without
// the engine.
namespace ResizeGrips {

using ScreenTextPage::GreyPage;

// A grip's side in pixels, at one to two device pixels per pixel.
inline constexpr int smallestGrip = 5;
inline constexpr int largestGrip = 32;
// Pixels darker than this are part of a mark: a grip is drawn in light
// grey, fainter than text.
inline constexpr std::uint8_t lightestMark = 224;
// Pixels apart that still belong to one mark: the strokes of a grip stand
// a blank diagonal apart.
inline constexpr int markReach = 2;

// `page` (dark text on light) with every resize grip made background: a
// mark (pixels darker than `lightestMark`, each within `markReach` of the
// next) about as wide as it is tall, `smallestGrip` to `largestGrip`
// pixels, whose ink lies only in the lower right half of its box, in two
// or more strokes each at most `thickestStroke` diagonals thick, parted
// by blank diagonals.
inline constexpr int thickestStroke = 3;
GreyPage withoutResizeGrips(GreyPage page);

} // namespace ResizeGrips

} // namespace skeinwell
