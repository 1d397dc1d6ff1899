#pragma once

#include <memory>

#include "SkeinwellCore/Concurrency/SerialQueue.hpp"
#include "SkeinwellRuntime/Recognition/TextRecognizer.hpp"

namespace skeinwell {

// Text recognition with Tesseract: one engine for the life of the object,
// loaded once (loading takes about 0.2 s) and used only from its own
// low-priority thread. English, LSTM engine only, without the models' word
// lists (no language correction), automatic page segmentation, results by
// text line; lines of other Latin-script languages (accents) are read again
// with the Latin-script model, when its data is installed, and once a
// window's page was in another language its pages after it are read with
// that model alone until one shows English again. The engine reads a
// grey page on which every background is white and all text dark
// (ScreenTextPage), so dark themes read as well as light ones without a
// second pass over inverted words; its lines come in screen reading order.
//
// The engine's OpenMP pool reads OMP_THREAD_LIMIT when the program starts;
// the program and its tests run with OMP_THREAD_LIMIT=1, which is as fast as
// more threads on screen text and leaves the other cores to the user. Its
// parallel regions then run inline on the recognition thread
// (InlineParallelRegions).
class TesseractTextRecognizer final : public TextRecognizer {
public:
    // Niceness of the recognition thread.
    static constexpr int niceness = 10;

    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
    TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

    using TextRecognizer::recognize;
    std::vector<ScreenshotSanitizer::Line> recognize(
        const RasterImage& image, std::stop_token stop, TextLanguage& language) override;

    // The OpenMP thread limit seen on the recognition thread, so start-up
    // can tell whether the engine would spread over every core.
    int engineThreadLimit();

private:
    struct Engine;
    // Declared before the queue: the queue's thread, the engine's only user,
    // is joined before the engine goes.
    std::unique_ptr<Engine> m_engine;
    SerialQueue m_queue;
};

// A line box as the engine gives it (whole pixels, origin at the upper
// left, right and bottom exclusive) normalised to an image of `width` ×
// `height` pixels with the origin at the lower left.
ScreenshotSanitizer::NormalizedRect normalizedLineBounds(int left, int top, int right, int bottom, int width, int height);

} // namespace skeinwell
