#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"

namespace skeinwell::fixtures {

struct RecognitionScene;

// A Qt GUI application on the offscreen platform, made once for the
// process: fonts need one, and so does a Qt event loop of a test.
void ensureRenderingApplication();

// One line drawn by renderText, with the box its ink may occupy (from the
// font's ascent to its descent, as wide as the text).
struct RenderedLine {
    std::string text;
    PixelRect box;
};

// Text drawn into an opaque image the way a window shows it: dark DejaVu
// Sans on white, antialiased.
struct RenderedText {
    RasterImage image;
    std::vector<RenderedLine> lines;
};

// The white pixels of `area` of `image` in `fill`: the face of a dialog, a
// button or a badge behind text drawn on white.
void fillWhite(RasterImage& image, const PixelRect& area, Rgba fill);

// Draws each of `lines` at its own top row (`tops`, pixels from the top),
// 16 px from the left.
RenderedText renderLinesAt(
    const std::vector<std::string>& lines, const std::vector<int>& tops, int width, int height, int pixelSize = 16);
// Draws `paragraphs` wrapped to the image's width with 16 px margins, one
// empty line between paragraphs, until the image is full; lines that would
// not fit whole are left out.
RenderedText renderPage(const std::vector<std::string>& paragraphs, int width, int height, int pixelSize = 16);

// A terminal as xterm draws it: `lines` in small monospaced text (DejaVu
// Sans Mono, 11 px, black on white) one under the other on a 13 px pitch
// with no gap to spare, and the block cursor, a filled character cell,
// after the last line's text.
inline constexpr int terminalLinePitch = 13;
RenderedText renderTerminal(const std::vector<std::string>& lines, int width, int height);

// Ordinary office prose of the kind a work window shows, free of the
// built-in exclusion terms, with one e-mail address and the line
// "Total: 42"; enough to fill a 1280 × 800 window at 16 px.
std::vector<std::string> officeParagraphs();

// The text the lines of `rendered` hold, joined by line feeds.
std::string renderedText(const RenderedText& rendered);

// The scene drawn into an opaque image: with its caret shown or not, and
// with the character beside the caret changed.
RasterImage renderScene(const RecognitionScene& scene, bool caretShown = false, bool edited = false);

// Edit distance between the two texts over their characters, after
// typographic quotes and dashes become plain and every run of white space
// (line feeds included) becomes one space, divided by the truth's length.
double characterErrorRate(std::string_view truth, std::string_view recognized);

// The same with line breaks kept (every run of other white space becomes
// one space, blank lines are left out), so a table's row read as several
// lines, or two rows read as one, counts.
double lineAwareErrorRate(std::string_view truth, std::string_view recognized);

// The share of the truth's lines found whole as lines of `recognized`
// (white space and quotes compared as above; each line matches once).
double rowsFoundWhole(std::string_view truth, std::string_view recognized);

// The share of the truth's words holding a digit (amounts, dates, ids,
// phone numbers) found exactly in `recognized`, as wordAccuracy counts them.
double numberAccuracy(std::string_view truth, std::string_view recognized);

// `text` with typographic quotes and dashes replaced by their plain forms,
// which the engine may give for straight ones.
std::string plainQuotes(std::string_view text);

// The share of `expected`'s words found in `recognized` (each recognised
// word matches at most once), after typographic quotes and dashes are
// replaced by their plain forms; 1 when nothing was expected.
double wordAccuracy(std::string_view expected, std::string_view recognized);

} // namespace skeinwell::fixtures
