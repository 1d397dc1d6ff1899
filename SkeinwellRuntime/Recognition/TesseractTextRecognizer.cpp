#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"

#include <omp.h>
#include <string_view>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Recognition/InlineParallelRegions.hpp"
#include "SkeinwellRuntime/Recognition/ScreenTextPage.hpp"

namespace skeinwell {

// Layout analysis first: it keeps the words of a line together and, on
// forms, code, chat and dashboards, reads as well as sparse-text mode or
// better, for less time. Sparse-text mode then reads only the ink that
// layout analysis left out (a table's narrow right-aligned column); its
// lines below half confidence are borders and icons, not text.
constexpr auto pageSegmentation = tesseract::PSM_AUTO;
constexpr auto leftOutSegmentation = tesseract::PSM_SPARSE_TEXT;
constexpr float leftOutMinimumConfidence = 0.5f;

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
        // Light text on dark backgrounds is inverted before recognition
        // (ScreenTextPage), so the engine's own second pass over inverted
        // words would only cost time.
        api.SetVariable("tessedit_do_invert", "0");
        // The engine's table finder only marks tables as regions of their
        // own; rows are put together afterwards (ScreenTextPage), and its
        // searches over the page's column partitions cost about a quarter
        // of a table's recognition. The engine keeps this one variable for
        // the whole process, not per instance: every recogniser here wants
        // it off.
        api.SetVariable("textord_tabfind_find_tables", "0");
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

std::vector<ScreenTextPage::PixelLine> tesseractLines(tesseract::TessBaseAPI& api)
{
    std::vector<ScreenTextPage::PixelLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        const std::unique_ptr<char[]> text(iterator->GetUTF8Text(level));
        ScreenTextPage::PixelLine line{.text = tesseractLineText(text.get())};
        if (!iterator->BoundingBox(level, &line.left, &line.top, &line.right, &line.bottom))
            continue;
        line.confidence = iterator->Confidence(level) / 100.0f;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (iterator->Baseline(level, &x1, &y1, &x2, &y2))
            line.baseline = (y1 + y2) / 2;
        lines.push_back(std::move(line));
    } while (iterator->Next(level));
    return lines;
}

// One recognition of `page` in the given page segmentation; throws
// CancellationError once `stop` is requested, TextRecognitionError when the
// engine fails.
std::vector<ScreenTextPage::PixelLine> recognizePage(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page,
    tesseract::PageSegMode segmentation, const std::stop_token& stop)
{
    api.SetPageSegMode(segmentation);
    api.SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &tesseractStopRequested;
    monitor.cancel_this = const_cast<std::stop_token*>(&stop);
    const int status = api.Recognize(&monitor);
    if (stop.stop_requested()) {
        api.Clear();
        throw CancellationError();
    }
    if (status != 0) {
        api.Clear();
        throw TextRecognitionError("Text recognition failed on this screenshot.");
    }
    auto lines = tesseractLines(api);
    api.Clear();
    return lines;
}

ScreenTextPage::PixelLine movedBy(ScreenTextPage::PixelLine line, int dx, int dy)
{
    line.left += dx;
    line.right += dx;
    line.top += dy;
    line.bottom += dy;
    if (line.baseline >= 0)
        line.baseline += dy;
    return line;
}

std::vector<ScreenshotSanitizer::Line> normalizedLines(
    const std::vector<ScreenTextPage::PixelLine>& lines, int width, int height)
{
    std::vector<ScreenshotSanitizer::Line> normalized;
    normalized.reserve(lines.size());
    for (const auto& line : lines) {
        normalized.push_back({
            .text = line.text,
            .bounds = normalizedLineBounds(line.left, line.top, line.right, line.bottom, width, height),
            .confidence = line.confidence,
        });
    }
    return normalized;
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
        const InlineParallelRegions oneThread;
        Engine& engine = *m_engine;
        engine.load();
        if (image.isEmpty())
            return std::vector<ScreenshotSanitizer::Line>();
        const auto grey = ScreenTextPage::greyOf(image);
        auto page = ScreenTextPage::darkTextOnLight(grey);
        const double scale = ScreenTextPage::textScale(page);
        page = ScreenTextPage::scaled(std::move(page), scale);
        const ScreenTextPage::VerticalRules rules(grey, scale);
        auto lines = recognizePage(engine.api, page, pageSegmentation, stop);
        if (const auto rest = ScreenTextPage::leftOutInk(page, lines)) {
            for (auto& line : recognizePage(engine.api, rest->page, leftOutSegmentation, stop)) {
                if (line.confidence >= leftOutMinimumConfidence)
                    lines.push_back(movedBy(std::move(line), rest->left, rest->top));
            }
        }
        // Boxes are in the enlarged page's pixels; normalised, the scale drops out.
        return normalizedLines(ScreenTextPage::inReadingOrder(std::move(lines), rules), page.width, page.height);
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
