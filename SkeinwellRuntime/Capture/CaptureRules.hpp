#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Observation/ScreenRect.hpp"
#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"

namespace skeinwell {

struct Activity;
struct DesktopWindow;

// The fixed rules of one capture pass that need no desktop: thresholds,
// the texts a skipped pass gives, the screenshot's size, the image key, the
// empty-text diagnostic and the recognition flags of a new observation.
namespace CaptureRules {

// A pass goes on only when the user gave input less than this long ago.
inline constexpr double maximumIdleSeconds = 120;
// A work window is wider and taller than this (root pixels).
inline constexpr double minimumWorkWidth = 160;
inline constexpr double minimumWorkHeight = 100;
// Pixels of a screenshot's width; a window is never enlarged.
inline constexpr double maximumScreenshotWidth = 1800;
// Control health is logged on every change of reason and every this many reads.
inline constexpr std::int64_t controlHealthLogInterval = 60;

inline constexpr std::string_view waitingForWorkWindow = "Waiting for a work window";
inline constexpr std::string_view unknownApp = "Unknown app";
inline constexpr std::string_view unknownBundleID = "unknown";
inline constexpr std::string_view untitledWindow = "Untitled window";

// Why a pass observed nothing, in the order a pass can meet them.
inline constexpr std::string_view noForegroundWorkApp = "No foreground work app";
inline constexpr std::string_view appExcluded = "This app is excluded";
inline constexpr std::string_view noRecentActivity = "No recent activity";
inline constexpr std::string_view foregroundAppChanged = "The foreground app changed";
inline constexpr std::string_view noEligibleWorkWindow = "No eligible work window";
inline constexpr std::string_view windowExcluded = "This window is excluded";
inline constexpr std::string_view foregroundWindowChanged = "The foreground window changed";
inline constexpr std::string_view windowChangedOrExcluded = "The window changed or is excluded";
inline constexpr std::string_view reusedWindowChangedOrExcluded = "The reused window changed or is excluded";
inline constexpr std::string_view observedWindowChangedOrExcluded = "The observed window changed or is excluded";
inline constexpr std::string_view noReadableTextOrControls = "No readable text or app controls";
inline constexpr std::string_view visibleWorkExcluded = "Visible work contains an exclusion";
inline constexpr std::string_view windowChangedDuringProcessing = "The foreground window changed during processing";

// An ordinary window of the given process wider than 160 and taller than
// 100 pixels; an unreadable size is not work sized.
bool isWorkSized(const DesktopWindow& window);
bool isWorkWindow(const DesktopWindow& window, std::int32_t pid);

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
// The screenshot's size for a window frame: scaled by min(1800 ÷ width, 1),
// chosen from the width alone, each side truncated and at least 1.
PixelSize screenshotSize(const ScreenRect& frame);

// "<pid>|<window>|<title>|<w>x<h>" of a window's screenshot as grabbed,
// before any scaling; none for an image without pixels, which can never be
// reused. Two passes reuse an observation when their keys are equal and
// `showSameText` holds for their grabbed pixels.
std::optional<std::string> imageKey(
    std::int32_t pid, std::uint32_t windowNumber, std::string_view title, const RasterImage& image);

// A text caret: a bar at most this wide, as tall as a line of text.
inline constexpr int caretMaximumWidth = 3;
inline constexpr int caretMinimumHeight = 8;
inline constexpr int caretMaximumHeight = 72;

// Changes in the same rows further apart than this many columns are apart:
// no gap between two words is as wide, and text that changed beside a
// scrollbar or in another pane is read without it.
inline constexpr int separateChangeGap = 24;
// A bar: a change at most this many columns wide, apart from the rest of
// the change, whose changed rows run unbroken over more rows than a
// caret's: a scrollbar's slider shown, faded or moved beside
// the text (an overlay scrollbar shows at every edit and fades a second
// later), a rule drawn along a pane. It holds no text: a column of text
// leaves blank rows between its lines, and no letter is taller than a
// caret.
inline constexpr int barMaximumWidth = 12;

// Whether two grabs of one window show the same text: their pixels are
// equal, or they differ only in bars and where a caret appears or vanishes:
// a bar no wider than a caret and as tall as text, each of whose columns is
// one colour in the grab that shows it and standing out from the pixels
// beside it; the other grab shows what the caret covers (the background,
// or the edge of a glyph it touches). A blinking caret is not a change of
// the window's text; anything else that changed is.
// Compares the grabbed pixels directly, so an unchanged window costs one
// pass over its rows.
bool showSameText(const RasterImage& before, const RasterImage& after);
// The smallest rectangle holding every pixel inside `within` that differs
// between two images of one size; empty when none does. A caller that
// knows the images equal outside `within` gets the whole images' answer
// from a look at that part alone.
PixelRect differingArea(const RasterImage& before, const RasterImage& after, const PixelRect& within);
// The runs of consecutive rows inside `within` where two images of one
// size differ, top to bottom, each as wide as the pixels that differ in it.
// With a `shift`, each row of `after` is compared with the row of `before`
// that many rows above it (below it when negative): what it shows when its
// content moved down by `shift`; a row whose counterpart lies outside the
// image differs across the whole of `within`.
std::vector<PixelRect> changedRuns(
    const RasterImage& before, const RasterImage& after, const PixelRect& within, int shift = 0);
// The runs of changedRuns() without their bars, each cut into the changes
// in it that are apart and the runs of each found again, since a bar or
// another change may be all that joined their rows; top to bottom, left to
// right. Text typed at the foot of a page while its scrollbar fades in
// beside it is then a change of one line, not of the page's every row.
std::vector<PixelRect> changedTextRuns(
    const RasterImage& before, const RasterImage& after, const PixelRect& within, int shift = 0);
// `runs` of a scroll by `shift` inside `region` (as changedTextRuns() gives
// them), each as wide as the text that changed in it. The rows that came in
// at the region's edge are cut off each run: they were compared with rows
// that were never part of the region (a field's border below it), so they
// differ across its width; they change where they show more than their
// commonest colour, the background. And at each side of a run, the columns
// outside `textColumns` (the [from, to) columns of the text read there
// before) that show what they showed in place are no change: they did not
// move with the text (a field's rounded corner, a resize grip in the
// corner). Within `textColumns`, or where a column changed in place (a new
// line longer than any before it), they are.
std::vector<PixelRect> withIncomingRowsNarrowed(const RasterImage& before, const RasterImage& after,
    const std::vector<PixelRect>& runs, const PixelRect& region, int shift, std::pair<int, int> textColumns);
// A scroll: at least this many rows of a changed part, and two thirds of
// those that show something and still came from inside it, show the same
// pixels moved by one distance.
inline constexpr int minimumShiftedRows = 8;
// The distance in rows (positive: down) by which the content of the part
// `within` of `after` moved from where `before` showed it: the one distance
// that brings the most rows of `within` that show something (blank rows
// show nothing of where they came from) onto rows of `before` inside it
// alike in every pixel. None when nothing moved, when fewer than
// `minimumShiftedRows` rows agree, or fewer than two thirds of those that
// show something among the rows the distance leaves inside `within` (the
// rows it uncovered show new text, however far it moved; parts moved
// apart, or nothing moved and rows look alike by chance), or when two
// distances do as well: what moved is then read as it stands.
std::optional<int> verticalShift(const RasterImage& before, const RasterImage& after, const PixelRect& within);
// `within`, the bounds of a change, without a bar at either side of it: a
// scrollbar shown or faded beside the text it scrolled did not move with
// it, and in every row it spans would hide the distance the text moved.
PixelRect withoutSideBars(const RasterImage& before, const RasterImage& after, const PixelRect& within);
// The part of `after` that scrolled by `shift` rows when the part `within`
// changed: `within`, reaching on each side over the columns beside it to
// the image's edge when they too show what they showed `shift` rows higher
// in all but `largestDifferingShare` of its rows (a margin, or the same
// start on every line, as a terminal's timestamps or an editor's lines;
// a caret there, which did not move with the text), else ending at
// `within`'s edge there (a pane that did not scroll); then
// reaching up and down over the rows next to it that show what they showed
// `shift` rows higher (the top of a line alike in both, a blank row).
inline constexpr double largestDifferingShare = 0.25;
PixelRect scrolledRegion(const RasterImage& before, const RasterImage& after, const PixelRect& within, int shift);
// showSameText() for two images of one size that differ exactly within
// the bounds `differing` (as differingArea finds them).
bool differenceLeavesTextSame(const RasterImage& before, const RasterImage& after, const PixelRect& differing);

// The spread between the largest and smallest of about 256 bytes sampled
// evenly from `bytes` (0 to 255); -255 when there are no bytes.
int sampledRange(std::span<const std::uint8_t> bytes, int bytesPerPixel);
// "Empty OCR: pixels=<w>x<h>, window=<ww>x<wh>, sampledRange=<r>,
// controls=<c>, AX=<reason>", the window's size truncated to whole pixels.
std::string emptyTextDiagnostic(const RasterImage& screenshot, const ScreenRect& windowFrame, std::size_t controls,
    std::string_view controlReason);

// The median of the finite confidences (for an even count the upper of the
// two middle values); none when no line has one.
std::optional<float> ocrConfidence(std::span<const ScreenshotSanitizer::Line> lines);
// Sets the new observation's confidence, low-confidence, visual-evidence
// and visual digest fields from its lines and the text they make (before
// redaction); the digest of `previous` is kept when it shows the same
// window and text.
void setRecognitionFlags(Activity& entry, std::span<const ScreenshotSanitizer::Line> lines,
    std::string_view visibleText, const Activity* previous);

} // namespace CaptureRules

} // namespace skeinwell
