#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Support/RenderedText.hpp"

using namespace skeinwell;

namespace {

std::string joinedLineTexts(const std::vector<ScreenshotSanitizer::Line>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line.text;
    return text;
}

} // namespace

// One engine for the whole suite, as the application keeps one: loading it
// again for every test would only measure loading. Released before the
// engine's own caches go at exit.
class TesseractTextRecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_recognizer = std::make_unique<TesseractTextRecognizer>(); }
    static void TearDownTestSuite() { s_recognizer.reset(); }
    static TesseractTextRecognizer& sharedRecognizer() { return *s_recognizer; }

private:
    static inline std::unique_ptr<TesseractTextRecognizer> s_recognizer;
};

TEST_F(TesseractTextRecognitionTest, LinesComeAtTheirRowsWithTheOriginAtTheLowerLeft)
{
    const int width = 900, height = 600;
    const auto rendered = fixtures::renderLinesAt({"Quarterly invoice summary for March", "Customer reference 58213",
                                                      "Delivery expected next Tuesday morning"},
        {40, 260, 520}, width, height);

    const auto lines = sharedRecognizer().recognize(rendered.image, {});

    ASSERT_EQ(lines.size(), 3u) << joinedLineTexts(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& drawn = rendered.lines[i];
        const auto& line = lines[i];
        SCOPED_TRACE(drawn.text);
        EXPECT_GE(fixtures::wordAccuracy(drawn.text, line.text), 0.99) << line.text;
        // The engine's box is the ink, a few pixels inside the font's box.
        const double drawnBottom = 1 - double(drawn.box.y + drawn.box.height) / height;
        const double drawnTop = 1 - double(drawn.box.y) / height;
        EXPECT_GE(line.bounds.minY(), drawnBottom - 2.0 / height);
        EXPECT_LE(line.bounds.maxY(), drawnTop + 2.0 / height);
        EXPECT_GT(line.bounds.height, 0.5 * drawn.box.height / height);
        EXPECT_NEAR(line.bounds.minX(), double(drawn.box.x) / width, 4.0 / width);
        EXPECT_NEAR(line.bounds.width, double(drawn.box.width) / width, 8.0 / width);
        ASSERT_TRUE(line.confidence.has_value());
        EXPECT_GT(*line.confidence, 0.8f);
        EXPECT_LE(*line.confidence, 1.0f);
    }
}

TEST_F(TesseractTextRecognitionTest, AFullWindowOfTextIsReadAlmostWordForWord)
{
    const auto page = fixtures::renderPage(fixtures::officeParagraphs(), 1280, 800);
    const std::string expected = fixtures::renderedText(page);

    const auto lines = sharedRecognizer().recognize(page.image, {});

    EXPECT_GE(fixtures::wordAccuracy(expected, joinedLineTexts(lines)), 0.95) << joinedLineTexts(lines);
    for (const auto& line : lines)
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << "a line keeps no line feed: " << line.text;
}

TEST_F(TesseractTextRecognitionTest, WordsOfOtherLanguagesKeepTheirAccents)
{
    struct Page {
        std::vector<std::string> drawn;
        int height;
    };
    // English alone reads "Muller & SOhne GmbH", "KonigstraBe", "fur
    // Kibelpflanzen", and, without doubt, "Fallig": the first three show
    // the page is in another language, and then the last is read again. On
    // some page heights English is sure of "Miller & S6hne GmbH" and
    // "K6nigstra&e", with a digit or a sign for a letter it lacks, and at
    // some the Latin-script model is less sure of "Müller & Söhne GmbH"
    // than English of its reading.
    const std::vector<std::string> german = {"Müller & Söhne GmbH", "Königstraße 12, 70173 Stuttgart",
        "Blumenerde für Kübelpflanzen", "Fällig am: 28.03.2027"};
    const std::vector<Page> pages = {
        {german, 220},
        {german, 240},
        {german, 260},
        {german, 320},
        // English reads every line without doubt, some with an "é" of its
        // own, but "à" as "a", "intérêt" as "intérét", "Échéance" as
        // "Echéance".
        {{"Société Générale des Jardins", "Livraison à domicile", "des pénalités égales à trois fois le taux d'intérêt",
             "Échéance : 28/03/2027", "Sécateur à lame dégagée", "Arrosoir en zinc étamé"},
            340},
    };
    // Each page is read in a window of its own, twice, between readings
    // of a window of English: the page's second reading knows its
    // language, and the English window, whose page was found in English,
    // is read as well as ever. An English page in a window last found in
    // another language is read as well too, and its window found in
    // English again.
    const auto english = fixtures::renderPage(fixtures::officeParagraphs(), 1280, 800);
    const std::string englishText = fixtures::renderedText(english);
    const auto readEnglish = [&](TextLanguage& language) {
        EXPECT_GE(fixtures::wordAccuracy(
                      englishText, joinedLineTexts(sharedRecognizer().recognize(english.image, {}, language))),
            0.95);
        EXPECT_EQ(language, TextLanguage::english);
    };
    for (const auto& [drawn, height] : pages) {
        SCOPED_TRACE(height);
        std::vector<int> tops;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            tops.push_back(30 + 50 * static_cast<int>(i));
        const auto rendered = fixtures::renderLinesAt(drawn, tops, 700, height);
        TextLanguage englishWindow = TextLanguage::english;
        TextLanguage window = TextLanguage::english;
        for (const char* reading : {"first reading", "read again"}) {
            SCOPED_TRACE(reading);
            readEnglish(englishWindow);
            const auto lines = sharedRecognizer().recognize(rendered.image, {}, window);

            ASSERT_EQ(lines.size(), drawn.size()) << joinedLineTexts(lines);
            for (std::size_t i = 0; i < drawn.size(); ++i)
                EXPECT_EQ(lines[i].text, drawn[i]);
            EXPECT_EQ(window, TextLanguage::other);
        }
        readEnglish(window);
    }
}

// A text field's caret, a bar from the font's ascent to its descent, right
// after or before the text, apart from it or touching it: the engine read
// it as a "|" or "]" ("PO-58213|", "PO-58213]|"), and where it touched the
// letter beside it, as part of that letter ("Tom" as "Ton|").
TEST_F(TesseractTextRecognitionTest, ACaretBesideTheTextIsNotReadWithIt)
{
    struct Case {
        const char* text;
        int pixelSize;
    };
    const std::vector<Case> cases = {{"Order number PO-58213", 14}, {"Customer Tom", 16}, {"Amount due 1,250.00", 13}};
    for (const auto& c : cases) {
        for (const bool after : {true, false}) {
            for (const int gap : {2, 1, 0}) {
                for (const int width : {1, 2}) {
                    SCOPED_TRACE(std::string(c.text) + (after ? ", after" : ", before") + ", " + std::to_string(gap)
                        + " px apart, " + std::to_string(width) + " px wide");
                    auto rendered = fixtures::renderLinesAt({c.text}, {40}, 500, 120, c.pixelSize);
                    const PixelRect box = rendered.lines.front().box;
                    const int x = after ? box.x + box.width + gap : box.x - gap - width;
                    rendered.image.fill({x, box.y, width, box.height}, {20, 20, 20, 255});

                    const auto lines = sharedRecognizer().recognize(rendered.image, {});

                    ASSERT_EQ(lines.size(), 1u) << joinedLineTexts(lines);
                    EXPECT_EQ(lines.front().text, c.text);
                }
            }
        }
    }
}

// A dialog's row of a label, a value and a count far apart, in 13 px on a
// dialog's grey: the engine, reading the enlarged line whole, found signs
// in the blank between the label and the value ("in: |§ Document"), whose
// boxes hold nothing. It still runs "all in" together; nothing is added.
TEST_F(TesseractTextRecognitionTest, ABlankWithinALineIsReadAsNoWord)
{
    const std::string row = "Replace all in:      Document            1 occurrence";
    auto rendered = fixtures::renderLinesAt({row}, {40}, 620, 100, 13);
    fixtures::fillWhite(rendered.image, {0, 0, 620, 100}, Rgba{246, 245, 244, 255});
    const auto lines = sharedRecognizer().recognize(rendered.image, {});
    ASSERT_EQ(lines.size(), 1u);
    const auto withoutSpaces = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    EXPECT_EQ(withoutSpaces(lines.front().text), withoutSpaces(row)) << lines.front().text;
}

TEST_F(TesseractTextRecognitionTest, AnImageWithoutTextGivesNoLines)
{
    auto blank = *RasterImage::make(400, 300);
    blank.fill({0, 0, 400, 300}, {255, 255, 255, 255});
    EXPECT_TRUE(sharedRecognizer().recognize(blank, {}).empty());
    EXPECT_TRUE(sharedRecognizer().recognize(*RasterImage::make(1, 1), {}).empty());
}

TEST_F(TesseractTextRecognitionTest, AStopEndsRecognitionAndTheEngineReadsTheNextImage)
{
    const auto page = fixtures::renderPage(fixtures::officeParagraphs(), 1280, 800);
    auto& recognizer = sharedRecognizer();

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(recognizer.recognize(page.image, stopped.get_token()), CancellationError);

    // A stop during recognition reaches the engine through its cancel check.
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] { return recognizer.recognize(page.image, stop.get_token()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
    EXPECT_THROW(running.get(), CancellationError);

    const auto small = fixtures::renderLinesAt({"Still reading after a stop"}, {20}, 500, 80);
    const auto lines = recognizer.recognize(small.image, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(fixtures::wordAccuracy("Still reading after a stop", lines[0].text), 0.99) << lines[0].text;
}

TEST_F(TesseractTextRecognitionTest, TheEngineRunsOnOneThread)
{
    // CTest runs every binary that links the engine with OMP_THREAD_LIMIT=1.
    EXPECT_EQ(sharedRecognizer().engineThreadLimit(), 1);
}
