#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp" // PixelRect only: no library code

class QFontMetrics;
class QImage;
class QPainter;

namespace skeinwell::fixtures {

// One run of text drawn in a scene, in DejaVu Sans (or DejaVu Sans Mono).
struct SceneText {
    std::string text;
    int x = 0; // left edge, or right edge when `rightAligned`
    int top = 0;
    int pixelSize = 14;
    std::uint32_t colour = 0x202020; // 0xRRGGBB
    bool mono = false;
    bool bold = false;
    bool rightAligned = false;
};

// A filled rectangle drawn before the text, with an optional 1 px border.
struct SceneBox {
    PixelRect rect;
    std::uint32_t fill = 0xFFFFFF;
    std::optional<std::uint32_t> border;
};

// A window of known text as real applications draw them: forms, a table,
// code, chat, a dashboard, light and dark, small text, a wide window and a
// window with a dark sidebar beside a light page.
struct RecognitionScene {
    std::string name;
    int width = 0;
    int height = 0;
    std::uint32_t background = 0xFFFFFF;
    std::vector<SceneBox> boxes;
    std::vector<SceneText> texts;
    // The drawn text in reading order: top to bottom, the cells of one row
    // left to right on one line.
    std::vector<std::string> truth;
    // A focused field's caret (a thin bar of text height) and the text run
    // beside it, whose last character an edit changes.
    std::optional<PixelRect> caret;
    std::uint32_t caretColour = 0x202020;
    std::size_t caretText = 0;
};

// `text` broken at spaces into lines no wider than `width` in the font
// `metrics` measures; a word wider than `width` gets a line of its own.
// Scenes and rendered pages wrap their prose with it.
std::vector<std::string> wrappedLines(const std::string& text, const QFontMetrics& metrics, int width);

// The scenes' names, known without drawing anything.
const std::vector<std::string>& recognitionSceneNames();
// Every scene, the light twin of a dark scene before it ("form-light",
// "form-dark", …). Measuring their text needs a Qt GUI application.
const std::vector<RecognitionScene>& recognitionScenes();
// The scene named `name`; throws std::out_of_range for an unknown name.
const RecognitionScene& recognitionScene(std::string_view name);

// Draws the scene at the painter's origin: with its caret shown or not, and
// with the last character beside the caret changed (`edited`).
void paintScene(QPainter& painter, const RecognitionScene& scene, bool caretShown, bool edited);
// FNV-1a over the red, green and blue bytes of every pixel, rows top to
// bottom, of an image of `width` × `height` pixels whose pixel (x, y) the
// callback gives as 0xRRGGBB: what the scene window answers for the pixels
// it shows, to compare with a grab of it.
template <class PixelAt>
std::uint64_t pixelDigest(int width, int height, PixelAt&& pixelAt)
{
    std::uint64_t digest = 14695981039346656037ull;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = pixelAt(x, y);
            for (const int shift : {16, 8, 0}) {
                digest ^= (rgb >> shift) & 0xFF;
                digest *= 1099511628211ull;
            }
        }
    }
    return digest;
}
// The digest of a Qt image (the scene window's side).
std::uint64_t sceneDigest(const QImage& image);

// The scene's truth as one text, lines joined by line feeds.
std::string sceneTruth(const RecognitionScene& scene);

} // namespace skeinwell::fixtures
