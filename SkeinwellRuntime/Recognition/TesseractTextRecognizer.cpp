#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"

#include <algorithm>
#include <iterator>
#include <omp.h>
#include <optional>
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

// The English model reads names and words of other Latin-script languages
// with their accents dropped or changed ("Müller & SOhne", "Kibelpflanzen")
// and is then unsure of some word of the line. Such lines are read again by
// the Latin-script model, which knows the accented letters of the European
// languages, and its reading is kept where it is surer. Once a few lines
// hold letters English does not have, the page is in another language, and
// its other lines are read again too: English reads "Fällig" as "Fallig"
// and French "à" as "a" without doubt. The English model knows some
// accented letters itself ("Société", "intérét"), so on a French page the
// lines it reads with them count as well. Reading every page with the Latin
// model, or with English, German and French together, would cost half as
// much again on every page.
constexpr float otherLanguageWordBelowConfidence = 0.8f;
constexpr int otherLanguageLinesForPage = 2;
constexpr auto otherLanguageSegmentation = tesseract::PSM_SINGLE_LINE;

// Layout analysis cuts a monospaced row of amounts, dates and ids into
// pieces at the wide blanks a monospaced font leaves around "." and ",", and
// where such rows stand one above the other it takes the aligned cuts for
// columns: each piece is then read alone, without the rest of its row, and
// zeros come out as 6 or 8 ("5036.00" as "5036.60", "01.01.2027" as "ol.
// 61.2027"). Such a row, mostly digits and put together from pieces that
// meet without a column's gap, is read again as one line and that reading
// kept where the engine is surer of it. Rows of prose, and tables whose
// cells the engine read whole, are left as they are.
constexpr auto numericRowSegmentation = tesseract::PSM_SINGLE_LINE;

// Loads `language` without dictionary correction, for screen text: false
// when its data is missing.
bool loadLanguage(tesseract::TessBaseAPI& api, const char* language)
{
    // Dictionary correction is an option of loading only: leaving the word
    // lists out keeps recognition to what the pixels show.
    const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg"};
    const std::vector<std::string> values = {"0", "0"};
    if (api.Init(nullptr, language, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return false;
    // Light text on dark backgrounds is inverted before recognition
    // (ScreenTextPage), so the engine's own second pass over inverted words
    // would only cost time.
    api.SetVariable("tessedit_do_invert", "0");
    // The engine's table finder only marks tables as regions of their own;
    // rows are put together afterwards (ScreenTextPage), and its searches
    // over the page's column partitions cost about a quarter of a table's
    // recognition. The engine keeps this one variable for the whole
    // process, not per instance: every recogniser here wants it off.
    api.SetVariable("textord_tabfind_find_tables", "0");
    return true;
}

struct TesseractTextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    bool loaded = false;
    // The Latin-script model for the lines English is unsure of; without
    // its data, English alone reads them.
    tesseract::TessBaseAPI latin;
    std::optional<bool> latinLoaded;

    // Loads the English model on first use; a failed load is tried again by
    // the next recognition, so language data installed later is picked up.
    void load()
    {
        if (loaded)
            return;
        if (!loadLanguage(api, "eng"))
            throw TextRecognitionError("Text recognition could not load its English language data.");
        loaded = true;
    }

    // The Latin-script model, loaded the first time a line needs it; none
    // when its data is missing.
    tesseract::TessBaseAPI* latinModel()
    {
        if (!latinLoaded)
            latinLoaded = loadLanguage(latin, "Latin");
        return *latinLoaded ? &latin : nullptr;
    }
};

namespace {

bool tesseractStopRequested(void* stop, int /*words*/)
{
    return static_cast<const std::stop_token*>(stop)->stop_requested();
}

// The words of the line the iterator is at, which it leaves at the line's
// last word. The engine's own line text puts a space between every two of
// them, also where a number goes on after its "." or ":".
std::vector<ScreenTextPage::PixelLine> tesseractLineWords(tesseract::ResultIterator& iterator)
{
    std::vector<ScreenTextPage::PixelLine> words;
    constexpr auto level = tesseract::RIL_WORD;
    do {
        const std::unique_ptr<char[]> text(iterator.GetUTF8Text(level));
        ScreenTextPage::PixelLine word;
        word.text = Text::repairUtf8(text ? std::string_view(text.get()) : std::string_view());
        word.confidence = iterator.Confidence(level) / 100.0f;
        if (!word.text.empty() && iterator.BoundingBox(level, &word.left, &word.top, &word.right, &word.bottom))
            words.push_back(std::move(word));
    } while (!iterator.IsAtFinalElement(tesseract::RIL_TEXTLINE, level) && iterator.Next(level));
    return words;
}

// Whether `word` is letters alone, apart from an apostrophe or a hyphen
// within it, punctuation around it, and digits between letters (an accented
// letter read as one: "S6hne"): what a word of another language read with
// English letters looks like ("Kibelpflanzen", "l'Etoile,"), where codes,
// amounts and symbols hold numbers or signs.
bool isLetterWord(std::string_view word)
{
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    constexpr std::string_view around = ".,;:!?()\"'";
    const auto first = word.find_first_not_of(around);
    if (first == std::string_view::npos)
        return false;
    word = word.substr(first, word.find_last_not_of(around) - first + 1);
    bool letters = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        letters = letters || isLetter(c);
        const bool digitInWord
            = c >= '0' && c <= '9' && i > 0 && i + 1 < word.size() && isLetter(word[i - 1]) && isLetter(word[i + 1]);
        if (!isLetter(c) && c != '\'' && c != '-' && !digitInWord)
            return false;
    }
    return letters;
}

std::vector<ScreenTextPage::PixelLine> tesseractLines(tesseract::TessBaseAPI& api)
{
    std::vector<ScreenTextPage::PixelLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        ScreenTextPage::PixelLine line;
        if (!iterator->BoundingBox(level, &line.left, &line.top, &line.right, &line.bottom))
            continue;
        line.confidence = iterator->Confidence(level) / 100.0f;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (iterator->Baseline(level, &x1, &y1, &x2, &y2))
            line.baseline = (y1 + y2) / 2;
        const auto words = tesseractLineWords(*iterator);
        line.text = ScreenTextPage::wordsJoined(words);
        for (const auto& word : words) {
            if (isLetterWord(word.text))
                line.leastLetterWordConfidence = std::min(line.leastLetterWordConfidence, word.confidence);
        }
        lines.push_back(std::move(line));
    } while (iterator->Next(level));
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

// Recognises `page` with `api` (its page segmentation and image set) and
// throws CancellationError once `stop` is requested, TextRecognitionError
// when the engine fails.
void recognizeSetPage(tesseract::TessBaseAPI& api, const std::stop_token& stop)
{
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
}

// One recognition of `page` in the given page segmentation; throws
// CancellationError once `stop` is requested, TextRecognitionError when the
// engine fails.
std::vector<ScreenTextPage::PixelLine> recognizePage(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page,
    tesseract::PageSegMode segmentation, const std::stop_token& stop)
{
    api.SetPageSegMode(segmentation);
    api.SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    recognizeSetPage(api, stop);
    auto lines = tesseractLines(api);
    api.Clear();
    return lines;
}

// `row` of `page` read again as one line, its words joined as the cells of
// a row are (ScreenTextPage::joinedRow), in the page's coordinates; none
// when the engine finds no words there.
std::optional<ScreenTextPage::PixelLine> rowReadAsOneLine(tesseract::TessBaseAPI& api,
    const ScreenTextPage::GreyPage& page, const ScreenTextPage::PixelLine& row, const std::stop_token& stop)
{
    const auto area = ScreenTextPage::areaAround(page, row.left, row.top, row.right, row.bottom);
    api.SetPageSegMode(numericRowSegmentation);
    api.SetImage(area.page.pixels.data(), area.page.width, area.page.height, 1, area.page.width);
    recognizeSetPage(api, stop);
    std::vector<ScreenTextPage::PixelLine> words;
    std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator) {
        do {
            auto lineWords = tesseractLineWords(*iterator);
            std::move(lineWords.begin(), lineWords.end(), std::back_inserter(words));
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    if (words.empty())
        return std::nullopt;
    return movedBy(ScreenTextPage::joinedRow(std::move(words)), area.left, area.top);
}

// Reads again as one line each row that is mostly digits and that layout
// analysis cut into pieces, keeping the reading the engine is surer of.
void readNumericRowsWhole(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page,
    std::vector<ScreenTextPage::PixelLine>& rows, const std::stop_token& stop)
{
    for (auto& row : rows) {
        if (row.cuts == 0 || !ScreenTextPage::isMostlyDigits(row))
            continue;
        auto whole = rowReadAsOneLine(api, page, row, stop);
        if (whole && whole->confidence > row.confidence) {
            row.text = std::move(whole->text);
            row.confidence = whole->confidence;
        }
    }
}

// Whether `text` holds a letter English does not have: one of the
// accented and other letters of the Latin script's European languages
// (U+00C0 to U+024F), not a sign such as "€" or a typographic quote.
bool holdsOtherLetters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto lead = static_cast<unsigned char>(c);
        return lead >= 0xC3 && lead <= 0xC9;
    });
}

// The UTF-8 characters of `text`, each as its bytes.
std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        result.push_back(text.substr(i, next - i));
        i = next;
    }
    return result;
}

// Whether `other` is `english` with some of its letters accented or
// changed for letters English does not have ("Fallig" and "Fällig",
// "StraBe" and "Straße", "intérét" and "intérêt"), and nothing else changed.
bool onlyLettersDiffer(const std::string& english, const std::string& other)
{
    const auto a = characters(english);
    const auto b = characters(other);
    if (a.size() != b.size() || english == other)
        return false;
    const auto isLetter = [](std::string_view c) {
        return c.size() > 1 || (c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z');
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !(isLetter(a[i]) && b[i].size() > 1))
            return false;
    }
    return true;
}

// Reads `line` of `page` again with `model` and keeps the reading it is
// surer of, or, on a page `inOtherLanguage`, the reading that only gives
// letters their accents.
void readAgain(tesseract::TessBaseAPI& model, const ScreenTextPage::GreyPage& page, ScreenTextPage::PixelLine& line,
    bool inOtherLanguage, const std::stop_token& stop)
{
    const auto area = ScreenTextPage::areaAround(page, line.left, line.top, line.right, line.bottom);
    auto again = recognizePage(model, area.page, otherLanguageSegmentation, stop);
    if (again.size() != 1)
        return;
    auto& reading = again.front();
    if (reading.confidence <= line.confidence && !(inOtherLanguage && onlyLettersDiffer(line.text, reading.text)))
        return;
    line.text = std::move(reading.text);
    line.confidence = std::max(line.confidence, reading.confidence);
}

// Reads again with `model` the lines that English is unsure of
// (`otherLanguageWordBelowConfidence`), and, once
// `otherLanguageLinesForPage` lines hold letters English does not have,
// every other line.
void readOtherLanguages(tesseract::TessBaseAPI& model, const ScreenTextPage::GreyPage& page,
    std::vector<ScreenTextPage::PixelLine>& lines, const std::stop_token& stop)
{
    std::vector<bool> readTwice(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].leastLetterWordConfidence >= otherLanguageWordBelowConfidence
            || Text::trimmed(lines[i].text).empty())
            continue;
        readTwice[i] = true;
        readAgain(model, page, lines[i], false, stop);
    }
    const auto otherLanguageLines = std::count_if(
        lines.begin(), lines.end(), [](const ScreenTextPage::PixelLine& line) { return holdsOtherLetters(line.text); });
    if (otherLanguageLines < otherLanguageLinesForPage)
        return;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!readTwice[i] && !Text::trimmed(lines[i].text).empty())
            readAgain(model, page, lines[i], true, stop);
    }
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
        auto page = ScreenTextPage::withoutCursorBlocks(ScreenTextPage::darkTextOnLight(grey));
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
        if (auto* latin = engine.latinModel())
            readOtherLanguages(*latin, page, lines, stop);
        auto rows = ScreenTextPage::inReadingOrder(std::move(lines), rules);
        readNumericRowsWhole(engine.api, page, rows, stop);
        // Boxes are in the enlarged page's pixels; normalised, the scale drops out.
        return normalizedLines(rows, page.width, page.height);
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
