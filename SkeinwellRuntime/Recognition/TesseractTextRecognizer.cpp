#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <omp.h>
#include <optional>
#include <string_view>
#include <tuple>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Recognition/ControlMarks.hpp"
#include "SkeinwellRuntime/Recognition/FieldBorders.hpp"
#include "SkeinwellRuntime/Recognition/InlineParallelRegions.hpp"
#include "SkeinwellRuntime/Recognition/LeftOutFragments.hpp"
#include "SkeinwellRuntime/Recognition/ModelFile.hpp"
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
// and is then unsure of some word of the line, or writes a digit or "&" in
// the word for such a letter ("S6hne", "K6nigstra&e"), however sure of it.
// Such lines are read again by the Latin-script model, which knows the
// accented letters of the European languages, and its reading is kept where
// it is surer. Once a few lines hold letters English does not have, in
// either model's reading (on some page sizes the Latin model is less sure
// of "Müller" than English of "Miller"), the page is in another language,
// and its other lines with letters are read again too: English reads
// "Fällig" as "Fallig" and French "à" as "a" without doubt. The English
// model knows some accented letters itself ("Société", "intérét"), so on a
// French page the lines it reads with them count as well. Reading every
// page with the Latin model, or with English, German and French together,
// would cost half as much again on every page.
constexpr float otherLanguageWordBelowConfidence = 0.8f;
constexpr std::size_t otherLanguageLinesForPage = 2;
constexpr auto otherLanguageSegmentation = tesseract::PSM_SINGLE_LINE;

// English is also a little unsure of names, codes and abbreviations of its
// own ("Moreau", "EUR."), which the Latin-script model reads just the same:
// reading their whole line again would cost the line twice over. Until the
// page shows another language, a line English is sure of as a whole is read
// again only where the Latin-script model reads one of its unsure words,
// alone, otherwise. A line English is unsure of as a whole is read again
// all the same: the Latin-script model is often surer of it for reasons
// other than accents (a chat's "Alice Moreau 09:14", whose grey time
// English reads as "—09:14").
constexpr auto otherLanguageWordSegmentation = tesseract::PSM_SINGLE_WORD;

// Reading a page in another language that way costs its English reading
// and then most of it once more. The language of one page is most often
// that of the next (the same window, read again as it changes): once a page
// was in another language, the next is read with the Latin-script model
// alone, which reads English about as well as the English model, for half as
// much again of the English reading's time, and costs less than the two
// readings together. Such a reading shows a page in English again, and the
// page after it goes back to the English model, once at least this many of
// its lines hold words and fewer than `otherLanguageLinesForPage` of them
// letters English does not have; a band of a few lines read again, typed
// without accents, says nothing of the language of its page.
constexpr std::size_t englishPageLetterLines = 6;

// Layout analysis cuts a monospaced row of amounts, dates and ids into
// pieces at the wide blanks a monospaced font leaves around "." and ",", and
// where such rows stand one above the other it takes the aligned cuts for
// columns: each piece is then read alone, without the rest of its row, and
// zeros come out as 6 or 8 ("5036.00" as "5036.60", "01.01.2027" as "ol.
// 61.2027"); a column of lone characters ("1," of "1,331.37") may even go
// to one tall line of its own. In a row that is mostly digits, each
// stretch of ink between a column's gaps that the engine did not read as
// one line is read again as one line, and that reading kept where the
// engine is surer of it. Reading the whole row again instead costs as much
// as the page's first reading. Rows of prose, and cells the engine read
// whole, are left as they are.
constexpr auto numericRowSegmentation = tesseract::PSM_SINGLE_LINE;

// What both passes left out is read fragment by fragment (LeftOutFragments), each
// fragment as one line: a short cell alone, or a line together with the mark
// beside it that the engine left out of it. Fragments read alone below this
// confidence are icons and borders.
constexpr auto fragmentSegmentation = tesseract::PSM_SINGLE_LINE;
constexpr float fragmentMinimumConfidence = 0.5f;

// Hands the engine the language file `filename` without its word list
// (loadLanguage does without it), or whole where its table reads otherwise,
// for the engine's own checks. False when it cannot be read.
bool readWithoutWordList(const char* filename, std::vector<char>* data)
{
    std::ifstream file(filename, std::ios::binary);
    if (!file)
        return false;
    if (auto kept = ModelFile::withoutWordList(file)) {
        *data = std::move(*kept);
        return true;
    }
    file.clear();
    file.seekg(0);
    data->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Loads `language` without language correction, for screen text: false
// when its data is missing.
bool loadLanguage(tesseract::TessBaseAPI& api, const char* language)
{
    // The LSTM engine's word lists are loaded with the model unless it is
    // loaded without its "matrix", and then bend its readings towards words
    // of the language: codes, ids and names on a screen are no such words,
    // and the Latin-script model's lists hold 85 MB. Left out, recognition
    // keeps to what the pixels show, as the screen's text should be read;
    // so the file is read without them too (ModelFile).
    const std::vector<std::string> names = {"lstm_use_matrix"};
    const std::vector<std::string> values = {"0"};
    if (api.Init(
            nullptr, 0, language, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false, &readWithoutWordList)
        != 0)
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
    // Layout analysis takes a gap beside characters that line up down the
    // page for a column's edge once it is three quarters of their height.
    // In monospaced rows of dates and amounts the "." stands in the same
    // place on every row with that much room on either side, so the
    // engine cut "01.02.2027" and "4,331.37" into cells, read them apart
    // ("-2027", "331.") and each had to be read again whole: a third of such
    // a page's time. A column's edge needs a gap of a whole character
    // height; the gaps between a table's columns are wider. Like the table
    // finder, this holds for the whole process.
    api.SetVariable("textord_tabfind_aligned_gap_fraction", "1.0");
    return true;
}

struct TesseractTextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    bool loaded = false;
    // The Latin-script model for the lines English is unsure of and for
    // pages in other languages; without its data, English alone reads them.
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

    // The Latin-script model, loaded the first time a line needs it (a
    // tenth of a second, which a page of English alone never pays); none
    // when its data is missing.
    tesseract::TessBaseAPI* latinModel()
    {
        if (!latinLoaded)
            latinLoaded = loadLanguage(latin, "Latin");
        return *latinLoaded ? &latin : nullptr;
    }

    // The model to read a page of a window last found in `language` with.
    tesseract::TessBaseAPI& pageModel(TextLanguage language)
    {
        if (language == TextLanguage::other) {
            if (auto* model = latinModel())
                return *model;
        }
        return api;
    }
};

namespace {

bool tesseractStopRequested(void* stop, int /*words*/)
{
    return static_cast<const std::stop_token*>(stop)->stop_requested();
}

// Whether the box of `word` on `page` holds a pixel darker than
// `lightestInk`: the faintest edge of a letter, smoothed and enlarged.
constexpr std::uint8_t lightestInk = 240;

bool holdsInk(const ScreenTextPage::GreyPage& page, const ScreenTextPage::PixelLine& word)
{
    for (int y = std::max(0, word.top); y < std::min(page.height, word.bottom); ++y) {
        const auto row = page.pixels.begin() + static_cast<std::ptrdiff_t>(y) * page.width;
        if (std::any_of(row + std::max(0, word.left), row + std::min(page.width, word.right),
                [](std::uint8_t grey) { return grey < lightestInk; }))
            return true;
    }
    return false;
}

// The words of the line the iterator is at on `page`, which it leaves at
// the line's last word. The engine's own line text puts a space between
// every two of them, also where a number goes on after its "." or ":". The
// engine reads a line whole and parts it into words after: in a wide blank
// within an enlarged line it may find a sign ("©", "|") whose box holds
// nothing, which is left out.
std::vector<ScreenTextPage::PixelLine> tesseractLineWords(
    tesseract::ResultIterator& iterator, const ScreenTextPage::GreyPage& page)
{
    std::vector<ScreenTextPage::PixelLine> words;
    constexpr auto level = tesseract::RIL_WORD;
    do {
        const std::unique_ptr<char[]> text(iterator.GetUTF8Text(level));
        ScreenTextPage::PixelLine word;
        word.text = Text::repairUtf8(text ? std::string_view(text.get()) : std::string_view());
        word.confidence = iterator.Confidence(level) / 100.0f;
        if (!word.text.empty() && iterator.BoundingBox(level, &word.left, &word.top, &word.right, &word.bottom)
            && holdsInk(page, word))
            words.push_back(std::move(word));
    } while (!iterator.IsAtFinalElement(tesseract::RIL_TEXTLINE, level) && iterator.Next(level));
    return words;
}

// How a word reads as a word of letters: not one (codes, amounts and
// symbols hold numbers or signs), letters alone (apart from an apostrophe or
// a hyphen within it and punctuation around it: "Kibelpflanzen",
// "l'Etoile,"), or letters with a digit or "&" between two of them, which is
// how the English model writes a letter it does not have ("S6hne",
// "K6nigstra&e", "GieB&kanne"), however sure it is of them.
enum class LetterWord { no, letters, signForLetter };

LetterWord letterWord(std::string_view word)
{
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    constexpr std::string_view around = ".,;:!?()\"'";
    const auto first = word.find_first_not_of(around);
    if (first == std::string_view::npos)
        return LetterWord::no;
    word = word.substr(first, word.find_last_not_of(around) - first + 1);
    bool letters = false;
    bool signForLetter = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        letters = letters || isLetter(c);
        const bool inWord = i > 0 && i + 1 < word.size() && isLetter(word[i - 1]) && isLetter(word[i + 1]);
        const bool standsForLetter = inWord && ((c >= '0' && c <= '9') || c == '&');
        signForLetter = signForLetter || standsForLetter;
        if (!isLetter(c) && c != '\'' && c != '-' && !standsForLetter)
            return LetterWord::no;
    }
    if (!letters)
        return LetterWord::no;
    return signForLetter ? LetterWord::signForLetter : LetterWord::letters;
}

// The lines the engine read on `page`.
std::vector<ScreenTextPage::PixelLine> tesseractLines(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page)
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
        const auto words = tesseractLineWords(*iterator, page);
        if (words.empty())
            continue;
        line.text = ScreenTextPage::wordsJoined(words);
        for (const auto& word : words) {
            const auto kind = letterWord(word.text);
            if (kind != LetterWord::no) {
                const float confidence = kind == LetterWord::signForLetter ? 0.0f : word.confidence;
                line.leastLetterWordConfidence = std::min(line.leastLetterWordConfidence, confidence);
                if (confidence < otherLanguageWordBelowConfidence)
                    line.unsureLetterWords.push_back(word);
            }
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
    for (auto& word : line.unsureLetterWords)
        word = movedBy(std::move(word), dx, dy);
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
    auto lines = tesseractLines(api, page);
    api.Clear();
    return lines;
}

// Whether `again` is `before` with more characters around it than the bars
// a caret beside the text reads as.
bool addsToLine(const std::string& before, const std::string& again)
{
    const auto at = again.find(before);
    if (at == std::string::npos || again.size() == before.size())
        return false;
    const std::string added = again.substr(0, at) + again.substr(at + before.size());
    return added.find_first_not_of(" |") != std::string::npos;
}

// `line` of `page` read again with `fragment` beside it, kept where the
// reading keeps the line's text and adds the fragment's.
void readWithFragment(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page,
    ScreenTextPage::PixelLine& line, const LeftOutFragments::Fragment& fragment, const std::stop_token& stop)
{
    const auto area = ScreenTextPage::areaAround(page, std::min(line.left, fragment.left),
        std::min(line.top, fragment.top), std::max(line.right, fragment.right), std::max(line.bottom, fragment.bottom));
    auto again = recognizePage(api, area.page, fragmentSegmentation, stop);
    if (again.size() != 1 || again.front().confidence < fragmentMinimumConfidence
        || !addsToLine(line.text, again.front().text))
        return;
    line = movedBy(std::move(again.front()), area.left, area.top);
}

// Reads what layout analysis left out fragment by fragment: lines that hold
// stacked rows give way to their rows, read one by one.
void readLeftOutFragments(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page,
    std::vector<ScreenTextPage::PixelLine>& lines, const std::stop_token& stop)
{
    const auto height = LeftOutFragments::lineHeight(lines);
    if (!height)
        return;
    std::erase_if(lines,
        [&](const ScreenTextPage::PixelLine& line) { return LeftOutFragments::holdsStackedRows(page, line, *height); });
    const auto leftOut = ScreenTextPage::withoutLines(page, lines);
    for (const auto& fragment : LeftOutFragments::fragments(leftOut, lines, *height)) {
        if (fragment.beside) {
            readWithFragment(api, page, lines[*fragment.beside], fragment, stop);
            continue;
        }
        const auto area
            = ScreenTextPage::areaAround(leftOut, fragment.left, fragment.top, fragment.right, fragment.bottom);
        auto read = recognizePage(api, area.page, fragmentSegmentation, stop);
        if (read.size() != 1 || read.front().confidence < fragmentMinimumConfidence
            || Text::trimmed(read.front().text).empty())
            continue;
        // The fragment's box is its ink; the engine's box of a lone character
        // may hold only part of it, and the row it shares would not be found.
        auto& line = read.front();
        std::tie(line.left, line.top, line.right, line.bottom)
            = std::tie(fragment.left, fragment.top, fragment.right, fragment.bottom);
        line.baseline = -1;
        lines.push_back(std::move(line));
    }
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
            auto lineWords = tesseractLineWords(*iterator, area.page);
            std::move(lineWords.begin(), lineWords.end(), std::back_inserter(words));
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    if (words.empty())
        return std::nullopt;
    return movedBy(ScreenTextPage::joinedRow(std::move(words)), area.left, area.top);
}

// The lines of `lines` at `indexes` joined as the cells of one row.
ScreenTextPage::PixelLine joinedLines(
    const std::vector<ScreenTextPage::PixelLine>& lines, const std::vector<std::size_t>& indexes)
{
    std::vector<ScreenTextPage::PixelLine> cells;
    for (const std::size_t index : indexes)
        cells.push_back(lines[index]);
    return ScreenTextPage::joinedRow(std::move(cells));
}

// Reads again as one line each stretch that layout analysis cut
// (ScreenTextPage::cutStretches) in a row that is mostly digits, and puts
// that reading in its pieces' place where the engine is surer of it. Only
// the cut stretch is read again: the cells of its row that the engine read
// whole stay as they are, and a stretch costs a third of its row or less.
void readNumericStretchesWhole(tesseract::TessBaseAPI& api, const ScreenTextPage::GreyPage& page,
    std::vector<ScreenTextPage::PixelLine>& lines, const std::stop_token& stop)
{
    std::vector<bool> replaced(lines.size(), false);
    std::vector<ScreenTextPage::PixelLine> wholeStretches;
    for (const auto& stretch : ScreenTextPage::cutStretches(page, lines)) {
        if (!ScreenTextPage::isMostlyDigits(joinedLines(lines, stretch.row)))
            continue;
        auto joined = joinedLines(lines, stretch.pieces);
        joined.left = std::min(joined.left, stretch.left);
        joined.top = std::min(joined.top, stretch.top);
        joined.right = std::max(joined.right, stretch.right);
        joined.bottom = std::max(joined.bottom, stretch.bottom);
        auto whole = rowReadAsOneLine(api, page, joined, stop);
        if (!whole || whole->confidence <= joined.confidence)
            continue;
        joined.text = std::move(whole->text);
        joined.confidence = whole->confidence;
        wholeStretches.push_back(std::move(joined));
        for (const std::size_t piece : stretch.pieces)
            replaced[piece] = true;
    }
    std::size_t index = 0;
    std::erase_if(lines, [&](const ScreenTextPage::PixelLine&) { return replaced[index++]; });
    std::move(wholeStretches.begin(), wholeStretches.end(), std::back_inserter(lines));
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

// Whether `text` holds a letter: amounts, dates and codes without any have
// no accent to gain from another language's model.
bool holdsLetters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || holdsOtherLetters({&c, 1});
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
// "StraBe" and "Straße", "intérét" and "intérêt"), or with the digits and
// "&" it wrote for such letters read as them ("S6hne" and "Söhne"), or with
// the two dots of a "ü" it read as an "ii" in a monospaced font ("fiir" and
// "für"), and nothing else changed.
bool onlyLettersDiffer(std::string_view english, std::string_view other)
{
    const auto a = characters(english);
    const auto b = characters(other);
    if (english == other)
        return false;
    const auto isLetter = [](std::string_view c) {
        return c.size() > 1 || (c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z');
    };
    const auto standsForLetter = [](std::string_view c) { return c[0] == '&' || (c[0] >= '0' && c[0] <= '9'); };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (b[j] == "ü" && i + 1 < a.size() && a[i] == "i" && a[i + 1] == "i") {
            i += 2;
            ++j;
            continue;
        }
        const bool accented = isLetter(a[i]) && b[j].size() > 1;
        const bool letterForSign = standsForLetter(a[i]) && holdsOtherLetters(b[j]);
        if (a[i] != b[j] && !accented && !letterForSign)
            return false;
        ++i;
        ++j;
    }
    return i == a.size() && j == b.size();
}

// `line` of `page` read again with `model`, in the page's coordinates;
// none unless the model finds one line there.
std::optional<ScreenTextPage::PixelLine> readAgain(tesseract::TessBaseAPI& model, const ScreenTextPage::GreyPage& page,
    const ScreenTextPage::PixelLine& line, const std::stop_token& stop)
{
    const auto area = ScreenTextPage::areaAround(page, line.left, line.top, line.right, line.bottom);
    auto again = recognizePage(model, area.page, otherLanguageSegmentation, stop);
    if (again.size() != 1)
        return std::nullopt;
    return std::move(again.front());
}

// Whether `model` reads one of `line`'s unsure words otherwise than English
// did, each word alone (`otherLanguageWordSegmentation`); true when the
// line kept no words to try.
bool readsWordsOtherwise(tesseract::TessBaseAPI& model, const ScreenTextPage::GreyPage& page,
    const ScreenTextPage::PixelLine& line, const std::stop_token& stop)
{
    if (line.unsureLetterWords.empty())
        return true;
    return std::ranges::any_of(line.unsureLetterWords, [&](const ScreenTextPage::PixelLine& word) {
        const auto area = ScreenTextPage::areaAround(page, word.left, word.top, word.right, word.bottom);
        const auto again = recognizePage(model, area.page, otherLanguageWordSegmentation, stop);
        return again.size() != 1 || again.front().text != word.text;
    });
}

// `english` with each of its words that `other`, word for word, gives
// only its accents (onlyLettersDiffer) taken from `other`; none when the
// two do not have the same words, or no word changes. A reading that adds
// a mark elsewhere ("1" as "1l1") still gives the words around it theirs.
std::optional<std::string> accentedWords(const std::string& english, const std::string& other)
{
    const auto englishWords = Text::piecesBetween(english, " ");
    const auto otherWords = Text::piecesBetween(other, " ");
    if (englishWords.size() != otherWords.size())
        return std::nullopt;
    std::vector<std::string> words;
    bool changed = false;
    for (std::size_t i = 0; i < englishWords.size(); ++i) {
        const bool accented = onlyLettersDiffer(englishWords[i], otherWords[i]);
        words.emplace_back(accented ? otherWords[i] : englishWords[i]);
        changed = changed || accented;
    }
    if (!changed)
        return std::nullopt;
    return Text::joined(words, " ");
}

// Takes `reading` for `line` where the engine is surer of it, or, on a page
// `inOtherLanguage`, the words of it that only give letters their accents.
void takeReading(ScreenTextPage::PixelLine& line, const ScreenTextPage::PixelLine& reading, bool inOtherLanguage)
{
    if (reading.confidence > line.confidence) {
        line.text = reading.text;
        line.confidence = reading.confidence;
    } else if (inOtherLanguage) {
        if (auto accented = accentedWords(line.text, reading.text))
            line.text = std::move(*accented);
    }
}

// How many of `lines` hold letters English does not have.
std::size_t linesWithOtherLetters(const std::vector<ScreenTextPage::PixelLine>& lines)
{
    return std::count_if(
        lines.begin(), lines.end(), [](const ScreenTextPage::PixelLine& line) { return holdsOtherLetters(line.text); });
}

// Reads again with the Latin-script model (`latinModel`, loaded on first
// need) the lines that English is unsure of (`otherLanguageWordBelowConfidence`)
// or wrote a sign in a word of (`LetterWord::signForLetter`), where that
// model reads such a word otherwise (`otherLanguageWordSegmentation`). Once
// `otherLanguageLinesForPage` lines hold letters English does not have, in
// either model's reading, the page is in another language: those lines
// take the readings that only add accents, and every other line with
// letters is read again. Returns whether the page is in another language.
bool readOtherLanguages(const std::function<tesseract::TessBaseAPI*()>& latinModel,
    const ScreenTextPage::GreyPage& page, std::vector<ScreenTextPage::PixelLine>& lines, const std::stop_token& stop)
{
    std::vector<std::optional<ScreenTextPage::PixelLine>> readings(lines.size());
    std::vector<bool> readTwice(lines.size(), false);
    // The lines seen so far to hold letters English does not have.
    std::size_t seenOtherLetters = linesWithOtherLetters(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].leastLetterWordConfidence >= otherLanguageWordBelowConfidence
            || Text::trimmed(lines[i].text).empty())
            continue;
        auto* model = latinModel();
        if (!model)
            return false;
        if (seenOtherLetters < otherLanguageLinesForPage && lines[i].confidence >= otherLanguageWordBelowConfidence
            && !readsWordsOtherwise(*model, page, lines[i], stop))
            continue;
        const bool hadOtherLetters = holdsOtherLetters(lines[i].text);
        readTwice[i] = true;
        readings[i] = readAgain(*model, page, lines[i], stop);
        if (readings[i])
            takeReading(lines[i], *readings[i], false);
        if (!hadOtherLetters
            && (holdsOtherLetters(lines[i].text) || (readings[i] && holdsOtherLetters(readings[i]->text))))
            ++seenOtherLetters;
    }
    std::size_t otherLanguageLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (holdsOtherLetters(lines[i].text) || (readings[i] && holdsOtherLetters(readings[i]->text)))
            ++otherLanguageLines;
    }
    auto* model = otherLanguageLines >= otherLanguageLinesForPage ? latinModel() : nullptr;
    if (!model)
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!readTwice[i] && holdsLetters(lines[i].text))
            readings[i] = readAgain(*model, page, lines[i], stop);
        if (readings[i])
            takeReading(lines[i], *readings[i], true);
    }
    return true;
}

// Whether `lines`, read with the Latin-script model, show a page in
// English (`englishPageLetterLines`).
bool readsAsEnglishPage(const std::vector<ScreenTextPage::PixelLine>& lines)
{
    const auto letterLines = std::count_if(
        lines.begin(), lines.end(), [](const ScreenTextPage::PixelLine& line) { return holdsLetters(line.text); });
    return std::size_t(letterLines) >= englishPageLetterLines
        && linesWithOtherLetters(lines) < otherLanguageLinesForPage;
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
    : m_engine(std::make_unique<Engine>()), m_queue("recognition", niceness, [](std::exception_ptr) {})
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

std::vector<ScreenshotSanitizer::Line> TesseractTextRecognizer::recognize(
    const RasterImage& image, std::stop_token stop, TextLanguage& language)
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
        // Control marks before carets: the upright of a spin button's "+"
        // is a caret to the caret rule, which would leave a "−" of it.
        auto page
            = ScreenTextPage::withoutCaretBars(ControlMarks::withoutControlMarks(ScreenTextPage::withoutCursorBlocks(
                FieldBorders::withoutFieldBorders(ScreenTextPage::darkTextOnLight(grey), grey))));
        const double scale = ScreenTextPage::textScale(page);
        page = ScreenTextPage::scaled(std::move(page), scale);
        const ScreenTextPage::VerticalRules rules(grey, scale);
        auto& model = engine.pageModel(language);
        auto lines = recognizePage(model, page, pageSegmentation, stop);
        if (const auto rest = ScreenTextPage::leftOutInk(page, lines)) {
            for (auto& line : recognizePage(model, rest->page, leftOutSegmentation, stop)) {
                if (line.confidence >= leftOutMinimumConfidence)
                    lines.push_back(movedBy(std::move(line), rest->left, rest->top));
            }
        }
        // Digit rows first: a cut stretch read whole takes in the ink the
        // engine left beside its pieces, which would otherwise be read
        // again fragment by fragment with its line.
        readNumericStretchesWhole(model, page, lines, stop);
        readLeftOutFragments(model, page, lines, stop);
        if (&model == &engine.api) {
            if (readOtherLanguages([&] { return engine.latinModel(); }, page, lines, stop))
                language = TextLanguage::other;
        } else if (readsAsEnglishPage(lines)) {
            language = TextLanguage::english;
        }
        auto rows = ScreenTextPage::inReadingOrder(std::move(lines), rules);
        // Boxes are in the enlarged page's pixels; normalised, the scale drops out.
        return normalizedLines(rows, page.width, page.height);
    });
}

int TesseractTextRecognizer::engineThreadLimit()
{
    return m_queue.sync([] { return omp_get_thread_limit(); });
}

ScreenshotSanitizer::NormalizedRect normalizedLineBounds(
    int left, int top, int right, int bottom, int width, int height)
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
