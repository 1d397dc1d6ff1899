#pragma once

#include <optional>
#include <vector>

#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

namespace skeinwell {

// The text that layout analysis passes over on a sparse page, found as
// fragments of ink to read one by one. On a spreadsheet the engine drops short
// cells standing alone (a column letter, a one-digit quantity, "Qty") and
// takes a narrow column of lone row numbers for one tall line whose
// characters it reads as a jumble; sparse-text mode drops the same cells.
// Each such fragment read on its own, as one line, reads right. Pure, so the
// fragments are tested without the engine.
namespace LeftOutFragments {

using ScreenTextPage::GreyPage;
using ScreenTextPage::PixelLine;

// The median height of the lines holding text; none without such lines.
std::optional<int> lineHeight(const std::vector<PixelLine>& lines);

// Whether `line`'s box on `page` holds rows of ink one above the other,
// apart by a blank of at least a fifth of `lineHeight`, each at least
// `shortestRowShare` of it tall, in a box over twice its height: lines of
// their own that the engine read as one (a column of row numbers). A large
// heading has no such blank within it, and an accent's or an "i"'s dot is
// too short to count.
inline constexpr double shortestRowShare = 0.4;
bool holdsStackedRows(const GreyPage& page, const PixelLine& line, int lineHeight);

// A fragment of ink no line holds, its box tight around its ink (right and
// bottom exclusive). `beside` is the index of the line whose row it stands
// on and whose end (left or right) it lies beside, nearer than half that
// line's height: a mark the engine left out of the line ("14.03" without
// its last "."), to be read with the line.
struct Fragment {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::optional<std::size_t> beside;
};

// Fragments hold at least this many dark pixels; fewer are specks.
inline constexpr int smallestFragmentInk = 4;
// Fragments standing alone are from `shortestRowShare` to this many times
// `lineHeight` tall: taller ones are pictures and icons, shorter ones rules'
// and borders' remains.
inline constexpr double tallestFragmentShare = 2.0;
// At most this many fragments are read from one page, so a page full of
// small marks costs a bounded time.
inline constexpr std::size_t mostFragments = 96;

// The fragments of ink of `leftOut`, a page without the lines it shows
// (ScreenTextPage::withoutLines of `lines`): the ink is cut where a blank of a fifth of
// `lineHeight` runs across it from side to side, or one of `lineHeight`
// from top to bottom (a column's gap; words keep together), over and over
// until no such blank is left. Fragments beside a line come first, then the
// others, from top to bottom.
std::vector<Fragment> fragments(const GreyPage& leftOut, const std::vector<PixelLine>& lines, int lineHeight);

} // namespace LeftOutFragments

} // namespace skeinwell
