#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/RenderedText.hpp"
#include "tests/Support/ScenePass.hpp"
#include "tests/Support/SceneWindowProcess.hpp"

// Windows of known text, shown by the scene window and read through the
// capture pass with the real recogniser on the session's X server.
namespace skeinwell {
namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

class SceneRecognitionX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::ensureRenderingApplication(); }

    // Shows the scene and runs one pass over it with the memory kept.
    std::optional<CapturedObservation> observe(
        const std::string& name, bool caret = false, bool edited = false)
    {
        const auto& scene = fixtures::recognitionScene(name);
        EXPECT_TRUE(window.show(desktop, scene, caret, edited)) << name;
        const CapturePassOutcome outcome = fixtures::passWithoutControls(desktop, recognizer, clock, memory);
        EXPECT_FALSE(outcome.error);
        EXPECT_TRUE(outcome.observation) << outcome.skipReason.value_or("");
        return outcome.observation;
    }

    fixtures::SceneWindowProcess window;
    XcbDesktop desktop;
    ManualClock clock;
    fixtures::CountedRecognizer recognizer;
    CaptureMemory memory;
};

TEST_F(SceneRecognitionX11Test, DarkThemesTablesAndMixedWindowsReadWithoutBlankLines)
{
    struct Case {
        const char* scene;
        double minimumRecall;
        double maximumErrorRate;
    };
    for (const Case& testCase : std::vector<Case>{
             {"form-light", 0.9, 0.05},
             {"form-dark", 0.9, 0.05},
             {"chat-dark", 0.9, 0.05},
             {"dashboard-dark", 0.85, 0.05},
             {"sidebar-mixed", 0.95, 0.03},
         }) {
        SCOPED_TRACE(testCase.scene);
        const auto observed = observe(testCase.scene);
        ASSERT_TRUE(observed);
        const std::string& text = observed->activity.text;
        const std::string truth = fixtures::sceneTruth(fixtures::recognitionScene(testCase.scene));
        EXPECT_GE(fixtures::wordAccuracy(truth, text), testCase.minimumRecall) << text;
        EXPECT_LE(fixtures::characterErrorRate(truth, text), testCase.maximumErrorRate) << text;
        for (const auto& line : linesOf(text))
            EXPECT_FALSE(Text::trimmed(line).empty()) << "a blank line in:\n" << text;
    }
}

TEST_F(SceneRecognitionX11Test, PanesTablesTerminalsAndNumbersKeepTheirRows)
{
    struct Case {
        const char* scene;
        double maximumLineErrorRate; // line breaks counted
        double minimumRowsWhole;
        double minimumNumbers;
    };
    for (const Case& testCase : std::vector<Case>{
             {"mail-two-pane", 0.02, 0.95, 0.95},
             {"chat-channels", 0.02, 0.9, 0.95},
             {"table-html", 0.04, 0.5, 0.85},
             // Column letters, row numbers and one-digit cells, which
             // layout analysis passes over, each kept in its row.
             {"sheet-grid", 0.05, 0.8, 0.9},
             {"terminal-log", 0.02, 0.85, 0.95},
             // Monospaced rows that layout analysis cuts at their separators.
             {"numbers-mono-9pt", 0.04, 0.85, 0.95},
             {"numbers-mono-10pt", 0.04, 0.85, 0.95},
             {"numbers-sans-9pt", 0.02, 0.9, 0.95},
             {"numbers-sans-12pt", 0.02, 0.9, 0.95},
             {"badges", 0.02, 0.9, 0.95},
         }) {
        SCOPED_TRACE(testCase.scene);
        const auto observed = observe(testCase.scene);
        ASSERT_TRUE(observed);
        const std::string& text = observed->activity.text;
        const std::string truth = fixtures::sceneTruth(fixtures::recognitionScene(testCase.scene));
        EXPECT_LE(fixtures::lineAwareErrorRate(truth, text), testCase.maximumLineErrorRate) << text;
        EXPECT_GE(fixtures::rowsFoundWhole(truth, text), testCase.minimumRowsWhole) << text;
        EXPECT_GE(fixtures::numberAccuracy(truth, text), testCase.minimumNumbers) << text;
    }
}

TEST_F(SceneRecognitionX11Test, ATableKeepsItsRightAlignedColumnRowByRow)
{
    const auto observed = observe("table-light");
    ASSERT_TRUE(observed);
    const auto words = wordsOf(observed->activity.text);
    const auto& scene = fixtures::recognitionScene("table-light");
    // Each row's quantity lies between the amount of the row above and
    // the row's own amount: the cells of a row stay together, in order.
    std::size_t searchFrom = 0;
    int quantitiesInPlace = 0;
    for (std::size_t row = 1; row < scene.truth.size(); ++row) {
        const auto cells = wordsOf(scene.truth[row]);
        const std::string& quantity = cells[cells.size() - 2];
        const std::string& amount = cells.back();
        const auto amountAt = std::find(words.begin() + searchFrom, words.end(), amount);
        ASSERT_NE(amountAt, words.end()) << "row " << row << " amount " << amount << " in order:\n"
                                         << observed->activity.text;
        if (std::find(words.begin() + searchFrom, amountAt, quantity) != amountAt)
            ++quantitiesInPlace;
        searchFrom = static_cast<std::size_t>(amountAt - words.begin()) + 1;
    }
    // A single-digit quantity may be missed; a column never is.
    EXPECT_GE(quantitiesInPlace, 26) << observed->activity.text;
}

TEST_F(SceneRecognitionX11Test, ABlinkingCaretIsNotAChangeButACharacterBesideItIs)
{
    const auto first = observe("form-light");
    ASSERT_TRUE(first);
    EXPECT_NE(first->activity.text.find("PO-58213"), std::string::npos) << first->activity.text;
    const int readings = recognizer.calls();

    for (const bool caret : {true, false, true}) {
        SCOPED_TRACE(caret ? "caret shown" : "caret hidden");
        const auto again = observe("form-light", caret);
        ASSERT_TRUE(again);
        EXPECT_EQ(recognizer.calls(), readings) << "the window's text did not change";
        EXPECT_EQ(again->activity.text, first->activity.text);
    }

    const auto edited = observe("form-light", true, true);
    ASSERT_TRUE(edited);
    EXPECT_EQ(recognizer.calls(), readings + 1) << "one changed character is a change";
    EXPECT_NE(edited->activity.text.find("PO-58214"), std::string::npos) << edited->activity.text;
}

} // namespace
} // namespace skeinwell
