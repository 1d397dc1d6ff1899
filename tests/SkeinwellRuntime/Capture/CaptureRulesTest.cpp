#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "SkeinwellRuntime/Desktop/Desktop.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

using namespace skeinwell;

namespace {

ScreenshotSanitizer::Line captureRulesLine(std::string text, std::optional<float> confidence = 0.95f)
{
    return {std::move(text), {0.1, 0.5, 0.5, 0.05}, confidence};
}

} // namespace

TEST(CaptureRulesTest, OnlyOrdinaryWindowsOfTheProcessLargerThan160By100AreWorkWindows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        DesktopWindow window;
        bool expected;
    };
    const auto window = [](std::optional<std::int32_t> pid, int layer, double width, double height) {
        return DesktopWindow{.windowNumber = 7, .ownerPID = pid, .layer = layer, .frame = {0, 0, width, height}, .title = std::nullopt};
    };
    const std::vector<Case> cases = {
        {"161 x 101", window(42, DesktopWindow::normalLayer, 161, 101), true},
        {"exactly 160 wide", window(42, DesktopWindow::normalLayer, 160, 500), false},
        {"exactly 100 high", window(42, DesktopWindow::normalLayer, 500, 100), false},
        {"unreadable width", window(42, DesktopWindow::normalLayer, nan, 500), false},
        {"another process", window(43, DesktopWindow::normalLayer, 800, 600), false},
        {"no process", window(std::nullopt, DesktopWindow::normalLayer, 800, 600), false},
        {"a dock", window(42, DesktopWindow::otherLayer, 800, 600), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureRules::isWorkWindow(c.window, 42), c.expected) << c.label;
}

TEST(CaptureRulesTest, ScreenshotsAreAtMost1800PixelsWideAndNeverEnlarged)
{
    struct Case {
        double width;
        double height;
        CaptureRules::PixelSize expected;
    };
    const std::vector<Case> cases = {
        {161, 101, {161, 101}},
        {1129, 700, {1129, 700}},
        {1800, 900, {1800, 900}},
        {1801, 1000, {1800, 999}},
        // 1800 / 2235 * 2235 falls just below 1800.
        {2235, 400, {1799, 322}},
        {3600, 2400, {1800, 1200}},
        // The scale follows the width alone: a tall window stays tall.
        {1000, 4000, {1000, 4000}},
        {900.7, 500.9, {900, 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureRules::screenshotSize({0, 0, c.width, c.height}), c.expected) << c.width << " x " << c.height;
}

TEST(CaptureRulesTest, TheImageKeyNamesWindowAndGrabbedSizeAndNeedsPixels)
{
    const auto image = fixtures::filled(3, 2, {10, 20, 30, 255});
    EXPECT_EQ(CaptureRules::imageKey(42, 7, "Untitled window", image), "42|7|Untitled window|3x2");
    EXPECT_FALSE(CaptureRules::imageKey(42, 7, "Title", RasterImage()));
}

TEST(CaptureRulesTest, OnlyACaretOrABarAppearingOrVanishingLeavesTheTextUnchanged)
{
    const Rgba page{250, 250, 250, 255};
    const Rgba ink{30, 30, 30, 255};
    // A field with a word in it; the caret would blink at x = 60.
    auto base = fixtures::filled(120, 100, page);
    base.fill({20, 20, 30, 16}, {120, 120, 120, 255});
    base.fill({24, 24, 4, 8}, ink);
    struct Case {
        const char* label;
        std::function<void(RasterImage&)> change;
        bool sameText;
    };
    // A change that draws `marks` in ink.
    const auto drawn = [&](std::vector<PixelRect> marks) {
        return [&ink, marks](RasterImage& image) {
            for (const auto& mark : marks)
                image.fill(mark, ink);
        };
    };
    // Marks `width` × `height` at x = 60 down the field, on a 12 px pitch.
    const auto column = [&](int width, int height) {
        std::vector<PixelRect> marks;
        for (int y = 10; y < 90; y += 12)
            marks.push_back({60, y, width, height});
        return drawn(marks);
    };
    const std::vector<Case> cases = {
        {"the same pixels", [](RasterImage&) {}, true},
        {"a 1 px caret of text height", drawn({{60, 20, 1, 16}}), true},
        {"a 2 px caret", drawn({{60, 20, 2, 16}}), true},
        {"a 3 px caret", drawn({{60, 20, 3, 16}}), true},
        {"a 4 px bar", drawn({{60, 20, 4, 16}}), false},
        {"a bar shorter than text", drawn({{60, 20, 1, 7}}), false},
        {"a thin bar taller than a line", drawn({{60, 10, 1, 80}}), true},
        {"a scrollbar's slider", drawn({{108, 10, 12, 80}}), true},
        {"a strip wider than a slider", drawn({{107, 10, 13, 80}}), false},
        {"a slider and a changed character", drawn({{110, 10, 3, 80}, {60, 26, 5, 6}}), false},
        {"a column of characters, blank rows between them", column(6, 9), false},
        {"a one-pixel column of characters, blank rows between them", column(1, 11), false},
        {"a caret and a changed character beside it", drawn({{60, 20, 1, 16}, {52, 26, 5, 6}}), false},
        {"a thin mark that is not one colour from top to bottom",
            [&](RasterImage& image) {
                image.fill({60, 20, 1, 8}, ink);
                image.fill({60, 28, 1, 8}, {90, 90, 90, 255});
            },
            false},
        {"one changed pixel elsewhere", drawn({{100, 50, 1, 1}}), false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        RasterImage changed = base;
        testCase.change(changed);
        EXPECT_EQ(CaptureRules::showSameText(base, changed), testCase.sameText) << "appearing";
        EXPECT_EQ(CaptureRules::showSameText(changed, base), testCase.sameText) << "vanishing";
        // Every change lies in the right part of the field: looking there
        // alone finds the same bounds.
        EXPECT_EQ(CaptureRules::differingArea(base, changed, {50, 5, 200, 90}),
            CaptureRules::differingArea(base, changed, {0, 0, 120, 100}));
    }
    EXPECT_FALSE(CaptureRules::showSameText(base, fixtures::filled(120, 101, page))) << "another size";
}

namespace {

constexpr Rgba scrollPage{250, 250, 250, 255};
constexpr Rgba scrollInk{20, 20, 20, 255};

// A 300 × 200 page of rows of marks, eight rows of "text" on a 12 px
// pitch, each row unlike the others (its two marks repeat at periods that
// share no factor, so a row comes again only thousands of rows further). The block of rows from `top` to
// `bottom` shows the content scrolled up by `scrolledBy` rows (and moved
// right by `sideways` pixels); rows above and below it show a fixed header
// and status line.
RasterImage scrollingPage(int top, int bottom, int scrolledBy, int sideways = 0)
{
    auto image = fixtures::filled(300, 200, scrollPage);
    const auto drawRow = [&](int y, int content) {
        if (content % 12 >= 8)
            return;
        image.fill({sideways + 10 + (content * 37) % 240, y, 2 + content % 5, 1}, scrollInk);
        image.fill({sideways + 10 + (content * 53 + 101) % 239, y, 4, 1}, scrollInk);
    };
    for (int y = 0; y < 200; ++y) {
        if (y >= top && y < bottom)
            drawRow(y, 1000 + y - top + scrolledBy);
        else
            drawRow(y, y);
    }
    return image;
}

// `upper` above row `split`, `lower` from it.
RasterImage joinedAt(const RasterImage& upper, const RasterImage& lower, int split)
{
    RasterImage image = upper;
    for (int y = split; y < image.height(); ++y)
        std::ranges::copy(lower.row(y), image.row(y).begin());
    return image;
}

} // namespace

TEST(CaptureRulesTest, AScrollIsTheOneDistanceTheRowsOfTheChangedPartMovedBy)
{
    struct Case {
        const char* label;
        RasterImage before;
        RasterImage after;
        std::optional<int> shift;
    };
    const RasterImage page = scrollingPage(0, 200, 0);
    // Each line drawn twice over: rows alike in both images are found at
    // several distances.
    const auto echoed = [](int scrolledLines) {
        auto image = fixtures::filled(300, 200, scrollPage);
        for (int y = 0; y < 200; ++y) {
            const int line = y / 12 + scrolledLines;
            if (y % 12 < 8)
                image.fill({10 + (line / 2 * 37 + y % 12 * 11) % 240, y, 3 + y % 12, 1}, scrollInk);
        }
        return image;
    };
    RasterImage typed = page;
    typed.fill({120, 50, 6, 8}, scrollInk);
    const std::vector<Case> cases = {
        {"a page scrolled up by a line", page, scrollingPage(0, 200, 12), -12},
        {"a page scrolled up by three lines", page, scrollingPage(0, 200, 36), -36},
        {"a page scrolled up by a row", page, scrollingPage(0, 200, 1), -1},
        // The rows it uncovered show new text: the rows left to agree are
        // the third of the page that moved.
        {"a page scrolled up by two thirds of its height", page, scrollingPage(0, 200, 132), -132},
        {"a page scrolled down by two thirds of its height", scrollingPage(0, 200, 132), page, 132},
        {"a page scrolled down by a line", scrollingPage(0, 200, 12), page, 12},
        {"the rows between a fixed header and status line", scrollingPage(20, 180, 0), scrollingPage(20, 180, 24),
            -24},
        {"a page of lines each shown twice (a terminal echoing what it is sent) scrolled up by two lines",
            echoed(0), echoed(2), -24},
        {"a character typed", page, typed, std::nullopt},
        {"a page moved sideways", page, scrollingPage(0, 200, 0, 2), std::nullopt},
        {"a page moved up and sideways", page, scrollingPage(0, 200, 12, 2), std::nullopt},
        {"the upper and lower halves scrolled by different distances", page,
            joinedAt(scrollingPage(0, 200, 12), scrollingPage(0, 200, 36), 100), std::nullopt},
        {"blank pages of two colours", fixtures::filled(300, 200, scrollPage),
            fixtures::filled(300, 200, {200, 200, 200, 255}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PixelRect within = CaptureRules::differingArea(c.before, c.after, {0, 0, 300, 200});
        EXPECT_EQ(CaptureRules::verticalShift(c.before, c.after, within), c.shift);
    }
    EXPECT_FALSE(CaptureRules::verticalShift(page, fixtures::filled(300, 201, scrollPage), {0, 0, 300, 200}))
        << "another size";
}

TEST(CaptureRulesTest, AfterAScrollOnlyTheUncoveredRowsAndWhatElseChangedDiffer)
{
    const RasterImage before = scrollingPage(0, 200, 0);
    RasterImage after = scrollingPage(0, 200, 24);
    // A mark right of where the page's marks reach, so it changes every row.
    after.fill({270, 90, 3, 10}, scrollInk);
    const PixelRect within = CaptureRules::differingArea(before, after, {0, 0, 300, 200});
    ASSERT_EQ(within.y, 0);
    ASSERT_GT(within.y + within.height, 176);
    const auto runs = CaptureRules::changedRuns(before, after, within, -24);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].y, 90);
    EXPECT_EQ(runs[0].height, 10);
    EXPECT_LE(runs[0].x, 270);
    EXPECT_GE(runs[0].x + runs[0].width, 273);
    EXPECT_EQ(runs[1], (PixelRect{within.x, 176, within.width, within.y + within.height - 176}))
        << "the rows the scroll uncovered";
    // Without the shift, the whole page differs.
    EXPECT_EQ(CaptureRules::differingArea(before, after, within), within);
}

TEST(CaptureRulesTest, AScrolledPartReachesOverTheColumnsBesideItThatShowTheSameAfterTheScroll)
{
    RasterImage before = scrollingPage(20, 180, 0);
    RasterImage after = scrollingPage(20, 180, 24);
    // The same mark at the start of every line (a prompt, a timestamp's
    // date) shows the same in place and scrolled, but for a caret at the
    // start of a line, which stays in place; a list beside the page, whose
    // rows did not move, shows the same only in place.
    for (auto* image : {&before, &after}) {
        for (int y = 20; y < 180; ++y) {
            if ((y - 20) % 12 < 8)
                image->fill({2, y, 5, 1}, scrollInk);
        }
        for (int y = 30; y < 170; y += 3)
            image->fill({285 + y % 10, y, 3, 1}, scrollInk);
        image->fill({1, 100, 1, 10}, scrollInk);
    }
    const PixelRect within = CaptureRules::differingArea(before, after, {0, 0, 300, 200});
    ASSERT_GT(within.x, 7);
    ASSERT_LT(within.x + within.width, 285);
    EXPECT_EQ(CaptureRules::scrolledRegion(before, after, within, -24),
        (PixelRect{0, within.y, within.x + within.width, within.height}));
}

TEST(CaptureRulesTest, TheEmptyTextDiagnosticSamplesAbout256BytesOfThePixels)
{
    EXPECT_EQ(CaptureRules::emptyTextDiagnostic(fixtures::filled(400, 300, {200, 200, 200, 255}),
                  {10, 20, 400.9, 300.2}, 0, "Accessibility unavailable"),
        "Empty OCR: pixels=400x300, window=400x300, sampledRange=0, controls=0, AX=Accessibility unavailable");

    // 16 pixels, 64 bytes: the step is one pixel, so every first byte (red)
    // is visited and nothing else.
    auto image = fixtures::filled(16, 1, {100, 0, 255, 255});
    image.fill({5, 0, 1, 1}, {40, 0, 255, 255});
    image.fill({9, 0, 1, 1}, {160, 0, 255, 255});
    EXPECT_EQ(CaptureRules::sampledRange(image.pixels(), 4), 120);
    // A large image is sampled with a step of whole pixels: 1000 × 100 ×
    // 4 bytes gives a step of 1560, so the red of pixel 390 is read, not
    // its neighbour.
    auto large = fixtures::filled(1000, 100, {50, 50, 50, 255});
    large.fill({390, 0, 1, 1}, {250, 50, 50, 255});
    large.fill({391, 0, 1, 1}, {0, 50, 50, 255});
    EXPECT_EQ(CaptureRules::sampledRange(large.pixels(), 4), 200);
    EXPECT_EQ(CaptureRules::sampledRange({}, 4), -255);
}

TEST(CaptureRulesTest, ConfidenceIsTheUpperMedianOfTheFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<std::optional<float>> confidences;
        std::optional<float> expected;
    };
    const std::vector<Case> cases = {
        {{0.2f, 0.9f, 0.5f, 0.7f}, 0.7f},
        {{0.4f}, 0.4f},
        {{}, std::nullopt},
        {{nan, 0.3f, 0.8f}, 0.8f},
        {{nan, inf, std::nullopt}, std::nullopt},
        {{0.6f, std::nullopt, 0.1f, 0.9f}, 0.6f},
    };
    for (const auto& c : cases) {
        std::vector<ScreenshotSanitizer::Line> lines;
        for (const auto& confidence : c.confidences)
            lines.push_back(captureRulesLine("text", confidence));
        EXPECT_EQ(CaptureRules::ocrConfidence(lines), c.expected) << ::testing::PrintToString(c.confidences);
    }
}

TEST(CaptureRulesTest, VisualEvidenceIsNeededForUnsureFieldsAmbiguousSelectionsOrTruncatedFields)
{
    const std::string longText(3600, 'a');
    struct Case {
        const char* label;
        std::vector<ScreenshotSanitizer::Line> lines;
        std::string text; // the observation's text before truncation
        bool lowConfidence;
        bool needed;
    };
    const std::vector<Case> cases = {
        {"a field read with low confidence", {captureRulesLine("Amount: 120", 0.4f)}, "Amount: 120", true, true},
        {"a selection control without its state", {captureRulesLine("Shipping checkbox")}, "Shipping checkbox", false,
            true},
        {"a truncated text with a field line", {captureRulesLine("Amount: 120")}, longText + "\nAmount: 120", false,
            true},
        {"the same field line untruncated", {captureRulesLine("Amount: 120")}, "Amount: 120", false, false},
        {"a truncated text without fields", {captureRulesLine("plain words")}, longText, false, false},
    };
    for (const auto& c : cases) {
        Activity entry("ID", fixtures::screenshotEpoch, "App", "org.example.app", "Window", c.text);
        CaptureRules::setRecognitionFlags(entry, c.lines, c.text, nullptr);
        EXPECT_EQ(entry.lowConfidenceFieldOCR, c.lowConfidence) << c.label;
        EXPECT_EQ(entry.visualEvidenceNeeded, c.needed) << c.label;
    }
}

TEST(CaptureRulesTest, TheVisualDigestCarriesOverOnlyWhileWindowAndTextStayTheSame)
{
    Activity previous("A", fixtures::screenshotEpoch, "App", "org.example.app", "Window", "Order 1042");
    previous.visualDigest = "digest-of-the-last-frame";
    const std::vector<ScreenshotSanitizer::Line> lines = {captureRulesLine("Order 1042")};

    Activity same("B", fixtures::screenshotEpoch + 5, "Other name", "org.example.app", "Window", "Order 1042");
    CaptureRules::setRecognitionFlags(same, lines, "Order 1042", &previous);
    EXPECT_EQ(same.visualDigest, "digest-of-the-last-frame") << "the application name is not compared";

    for (const auto& [bundleID, title, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"org.example.other", "Window", "Order 1042"},
             {"org.example.app", "Other window", "Order 1042"},
             {"org.example.app", "Window", "Order 1043"},
         }) {
        Activity changed("C", fixtures::screenshotEpoch + 5, "App", bundleID, title, text);
        CaptureRules::setRecognitionFlags(changed, lines, text, &previous);
        EXPECT_FALSE(changed.visualDigest) << bundleID << " / " << title << " / " << text;
    }
}

TEST(CaptureRulesTest, TheTextThatChangedIsWhatChangedBesideTheBars)
{
    const Rgba slider{120, 120, 120, 255};
    const Rgba faded{200, 200, 200, 255};
    // Unlike any pixel of the page, so every pixel drawn changes.
    const Rgba typedInk{90, 20, 20, 255};
    RasterImage before = scrollingPage(0, 200, 0);
    before.fill({290, 10, 4, 180}, slider);
    struct Case {
        const char* label;
        std::function<void(RasterImage&)> change;
        std::vector<PixelRect> runs;
    };
    const std::vector<Case> cases = {
        {"a word typed on the last line as the scrollbar fades",
            [&](RasterImage& image) {
                image.fill({120, 180, 12, 8}, typedInk);
                image.fill({290, 10, 4, 180}, faded);
            },
            {{120, 180, 12, 8}}},
        {"the scrollbar fading alone",
            [&](RasterImage& image) {
                image.fill({290, 10, 4, 180}, faded);
            },
            {}},
        {"a word typed on each of two lines beside a fading scrollbar",
            [&](RasterImage& image) {
                image.fill({40, 30, 12, 8}, typedInk);
                image.fill({120, 180, 12, 8}, typedInk);
                image.fill({290, 10, 4, 180}, faded);
            },
            {{40, 30, 12, 8}, {120, 180, 12, 8}}},
        {"a column of figures changed, blank rows between them",
            [&](RasterImage& image) {
                for (int y = 12; y < 180; y += 12)
                    image.fill({200, y, 6, 8}, typedInk);
            },
            [] {
                std::vector<PixelRect> figures;
                for (int y = 12; y < 180; y += 12)
                    figures.push_back({200, y, 6, 8});
                return figures;
            }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RasterImage after = before;
        c.change(after);
        const PixelRect within = CaptureRules::differingArea(before, after, {0, 0, 300, 200});
        EXPECT_EQ(CaptureRules::changedTextRuns(before, after, within), c.runs);
    }
}

namespace {

// A text area of the page's colours inside a blue border, with a resize
// grip in its lower right corner: seven lines 12 rows apart from row 10,
// each a run of words 8 rows tall. `lines` gives each line's words as
// [x, width) pairs, top to bottom.
RasterImage textArea(const std::vector<std::vector<std::pair<int, int>>>& lines)
{
    const Rgba border{60, 110, 200, 255};
    auto image = fixtures::filled(300, 120, scrollPage);
    image.fill({4, 8, 292, 2}, border);
    image.fill({4, 94, 292, 2}, border);
    image.fill({4, 8, 2, 88}, border);
    image.fill({294, 8, 2, 88}, border);
    for (int stroke = 0; stroke < 3; ++stroke)
        image.fill({284 + 2 * stroke, 90 - 2 * stroke, 6 - 2 * stroke, 1}, scrollInk);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        for (const auto& [x, width] : lines[line])
            image.fill({x, 12 + 12 * static_cast<int>(line), width, 8}, scrollInk);
    }
    return image;
}

std::vector<std::pair<int, int>> wordsOfLine(int line)
{
    std::vector<std::pair<int, int>> words;
    for (int x = 10, word = 0; word < 5; ++word) {
        const int width = 6 + (3 * line + 5 * word) % 9;
        words.emplace_back(x, width);
        x += width + 4;
    }
    return words;
}

} // namespace

TEST(CaptureRulesTest, TheRowsAScrollBroughtInChangeWhereTheyShowTextAndNotAcrossTheField)
{
    std::vector<std::vector<std::pair<int, int>>> shown;
    for (int line = 0; line < 7; ++line)
        shown.push_back(wordsOfLine(line));
    const RasterImage before = textArea(shown);
    const std::pair<int, int> textColumns{10, 100};
    for (const auto& line : shown)
        ASSERT_LE(line.back().first + line.back().second, textColumns.second);
    const auto sameStart = [&] {
        auto words = wordsOfLine(7);
        words.front() = shown.back().front();
        return words;
    }();
    struct Case {
        const char* label;
        std::vector<std::pair<int, int>> newLine;
        // A word typed at the end of the line the scroll moved up.
        bool typedAbove;
        std::vector<PixelRect> runs;
    };
    const PixelRect typed{120, 72, 10, 8};
    const std::vector<Case> cases = {
        {"a caret alone on the new line", {{10, 1}}, false, {{10, 82, 1, 10}}},
        {"a word typed above, a caret below", {{10, 1}}, true, {typed, {10, 82, 1, 10}}},
        {"a line of words", wordsOfLine(7), false,
            {{10, 82, wordsOfLine(7).back().first + wordsOfLine(7).back().second - 10, 10}}},
        {"a line longer than any before it", {{10, 20}, {240, 20}}, false, {{10, 82, 250, 10}}},
        {"a line starting as the line it took the place of", sameStart, false,
            {{10, 82, sameStart.back().first + sameStart.back().second - 10, 10}}},
        {"a blank line", {}, false, {}},
        {"a blank line, a word typed above", {}, true, {typed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto moved = std::vector(shown.begin() + 1, shown.end());
        if (c.typedAbove)
            moved.back().emplace_back(typed.x, typed.width);
        moved.push_back(c.newLine);
        const RasterImage after = textArea(moved);
        const PixelRect differing = CaptureRules::differingArea(before, after, {0, 0, 300, 120});
        const PixelRect within = CaptureRules::withoutSideBars(before, after, differing);
        const auto shift = CaptureRules::verticalShift(before, after, within);
        ASSERT_EQ(shift, -12);
        const PixelRect region = CaptureRules::scrolledRegion(before, after, within, *shift);
        // The rows that came in: 80 to 92, above the border's; they differ
        // from 82 on.
        ASSERT_EQ(region, (PixelRect{0, 10, 300, 82}));
        const auto runs = CaptureRules::changedTextRuns(before, after, region, *shift);
        EXPECT_EQ(CaptureRules::withIncomingRowsNarrowed(before, after, runs, region, *shift, textColumns), c.runs);
    }
}
