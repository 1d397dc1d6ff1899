#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"

#include <omp.h>
#include <string_view>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

struct TesseractTextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    bool loaded = false;

    // Loads the English model on first use; a failed load is tried again by
    // the next recognition, so language data installed later is picked up.
    void load()
    {
        if (loaded)
            return;
        // Dictionary correction is an option of loading only: leaving the
        // word lists out keeps recognition to what the pixels show.
        const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg"};
        const std::vector<std::string> values = {"0", "0"};
        if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
            throw TextRecognitionError("Text recognition could not load its English language data.");
        // Screen text is dark on light or light on dark in whole lines; the
        // second pass over inverted words costs time and finds nothing new.
        api.SetVariable("tessedit_do_invert", "0");
        api.SetPageSegMode(tesseract::PSM_AUTO);
        loaded = true;
    }
};

namespace {

bool tesseractStopRequested(void* stop, int /*words*/)
{
    return static_cast<const std::stop_token*>(stop)->stop_requested();
}

// The engine's line text without the line feeds it ends with: one after
// every line and a second one after the last line of a paragraph.
std::string tesseractLineText(const char* text)
{
    std::string_view view = text ? std::string_view(text) : std::string_view();
    while (!view.empty() && view.back() == '\n')
        view.remove_suffix(1);
    return Text::repairUtf8(view);
}

std::vector<ScreenshotSanitizer::Line> tesseractLines(tesseract::TessBaseAPI& api, int width, int height)
{
    std::vector<ScreenshotSanitizer::Line> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        const std::unique_ptr<char[]> text(iterator->GetUTF8Text(level));
        std::string lineText = tesseractLineText(text.get());
        if (lineText.empty())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!iterator->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        lines.push_back({
            .text = std::move(lineText),
            .bounds = normalizedLineBounds(left, top, right, bottom, width, height),
            .confidence = static_cast<float>(iterator->Confidence(level) / 100.0f),
        });
    } while (iterator->Next(level));
    return lines;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer()
    : m_engine(std::make_unique<Engine>())
    , m_queue("recognition", niceness, [](std::exception_ptr) {})
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

std::vector<ScreenshotSanitizer::Line> TesseractTextRecognizer::recognize(const RasterImage& image, std::stop_token stop)
{
    if (stop.stop_requested())
        throw CancellationError();
    return m_queue.sync([&] {
        Engine& engine = *m_engine;
        engine.load();
        if (image.isEmpty())
            return std::vector<ScreenshotSanitizer::Line>();
        tesseract::TessBaseAPI& api = engine.api;
        // The raster is red, green, blue, alpha with opaque alpha, so its
        // premultiplied colour is the plain colour the engine expects.
        api.SetImage(image.pixels().data(), image.width(), image.height(), 4, static_cast<int>(image.stride()));
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &tesseractStopRequested;
        monitor.cancel_this = &stop;
        const int status = api.Recognize(&monitor);
        if (stop.stop_requested()) {
            api.Clear();
            throw CancellationError();
        }
        if (status != 0) {
            api.Clear();
            throw TextRecognitionError("Text recognition failed on this screenshot.");
        }
        auto lines = tesseractLines(api, image.width(), image.height());
        api.Clear();
        return lines;
    });
}

int TesseractTextRecognizer::engineThreadLimit()
{
    return m_queue.sync([] { return omp_get_thread_limit(); });
}

ScreenshotSanitizer::NormalizedRect normalizedLineBounds(int left, int top, int right, int bottom, int width, int height)
{
    const double w = width;
    const double h = height;
    return {
        .x = left / w,
        .y = 1 - bottom / h,
        .width = (right - left) / w,
        .height = (bottom - top) / h,
    };
}

} // namespace skeinwell
