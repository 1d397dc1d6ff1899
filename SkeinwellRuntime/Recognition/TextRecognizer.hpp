#pragma once

#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"
#include "SkeinwellCore/Screenshots/ScreenshotSanitizer.hpp"
#include "SkeinwellRuntime/Recognition/TextLanguage.hpp"

namespace skeinwell {

// The text recognition engine could not start or failed on an image. Thrown
// out of the capture pass unchanged.
class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the visible text of a window screenshot on this machine.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // The lines of text in `image` in reading order (rows from top to
    // bottom, the cells of one row left to right), with their boxes
    // normalised to the image (origin at the lower left) and their
    // confidence from 0 to 1. A line whose text is empty after trimming is
    // left out; nothing is merged or filtered by confidence. `language`
    // says what the image's window was last found in, and is set to what
    // this image was found in when its reading could tell.
    // Throws CancellationError once `stop` is requested and
    // TextRecognitionError when the engine fails. Blocks; safe to call from
    // any thread.
    virtual std::vector<ScreenshotSanitizer::Line> recognize(
        const RasterImage& image, std::stop_token stop, TextLanguage& language)
        = 0;
    // The same for an image of a window not read before.
    std::vector<ScreenshotSanitizer::Line> recognize(const RasterImage& image, std::stop_token stop)
    {
        TextLanguage language = TextLanguage::english;
        return recognize(image, std::move(stop), language);
    }
};

} // namespace skeinwell
