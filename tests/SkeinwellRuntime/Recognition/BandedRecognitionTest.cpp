#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Capture/CapturePass.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "SkeinwellRuntime/Recognition/BandedRecognition.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "tests/Doubles/FakeDesktop.hpp"
#include "tests/Doubles/FakeTextRecognizer.hpp"
#include "tests/Support/RecognitionScenes.hpp"
#include "tests/Support/RenderedText.hpp"

using namespace skeinwell;

namespace {

using Line = ScreenshotSanitizer::Line;

// A line of a 1000 × 500 image from its box in pixels.
Line lineAt(std::string text, PixelRect box)
{
    return {std::move(text), {box.x / 1000.0, 1 - (box.y + box.height) / 500.0, box.width / 1000.0, box.height / 500.0},
        0.9f};
}

std::vector<std::string> textsOf(const std::vector<Line>& lines)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.push_back(line.text);
    return texts;
}

std::string joinedText(const std::vector<Line>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line.text;
    return text;
}

// The real engine, noting the height of every image it is given.
class MeasuredRecognizer final : public TextRecognizer {
public:
    using TextRecognizer::recognize;
    std::vector<Line> recognize(const RasterImage& image, std::stop_token stop, TextLanguage& language) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_sizes.push_back({0, 0, image.width(), image.height()});
        }
        return m_engine.recognize(image, stop, language);
    }
    // The sizes of the images read since the last call.
    std::vector<PixelRect> takeSizes()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_sizes, {});
    }

private:
    TesseractTextRecognizer m_engine;
    std::mutex m_mutex;
    std::vector<PixelRect> m_sizes;
};

// What an editor shows of a long file: `rows` of its lines from `first` on,
// one every `pitch` rows from row `top`, drawn at `pixelSize` into a
// `width` × `height` window.
RasterImage editorPage(
    const std::vector<std::string>& file, int first, int rows, int top, int pitch, int width, int height, int pixelSize)
{
    std::vector<std::string> page(file.begin() + first, file.begin() + first + rows);
    std::vector<int> tops;
    for (int i = 0; i < rows; ++i)
        tops.push_back(top + pitch * i);
    return fixtures::renderLinesAt(page, tops, width, height, pixelSize).image;
}

// A page scrolled to show its lines from `first` on, and how many lines
// came into view with it (0: a whole reading is due).
struct ScrollStep {
    const char* label;
    int first;
    int linesIn;
};

// `count` lines of a shipping log, each another order, its goods named
// from the `firstGoods`th of a few on.
std::vector<std::string> orderLines(std::size_t count, std::size_t firstGoods)
{
    const std::vector<std::string> goods = {"invoices", "samples", "pallets", "proofs", "labels", "crates"};
    const std::vector<std::string> places = {"Bristol", "Leeds", "Cardiff", "York", "Bath"};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back("Order " + std::to_string(58213 + 7 * i) + " ships " + std::to_string(3 + i % 9) + " "
            + goods[(i + firstGoods) % goods.size()] + " to " + places[i % places.size()] + " on Monday");
    }
    return lines;
}

} // namespace

// Two panes side by side: a list on the left (read first) and a message on
// the right, and a status line below both.
TEST(BandedRecognitionTest, ChangedLinesAreReadAgainInPlaceUnlessOnlyAWholeReadingCanPlaceThem)
{
    const std::vector<Line> previous = {
        lineAt("Inbox", {20, 20, 120, 16}),
        lineAt("Drafts", {20, 60, 120, 16}),
        lineAt("Dear Ms Whitfield,", {400, 20, 300, 16}),
        lineAt("the order ships today.", {400, 60, 360, 16}),
        lineAt("Ln 2, Col 23", {20, 470, 200, 16}),
    };
    const Line typed = lineAt("the order ships today!", {0, 0, 1000, 500});
    struct Case {
        const char* label;
        std::vector<PixelRect> changes;
        std::vector<std::vector<Line>> read; // per area, normalised to it
        std::optional<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"a character typed in one line", {{750, 62, 8, 12}}, {{typed}},
            std::vector<std::string>{"Inbox", "Drafts", "Dear Ms Whitfield,", "the order ships today!", "Ln 2, Col 23"}},
        {"the line and the status line", {{750, 62, 8, 12}, {100, 472, 30, 12}},
            {{typed}, {lineAt("Ln 2, Col 24", {0, 0, 1000, 500})}},
            std::vector<std::string>{"Inbox", "Drafts", "Dear Ms Whitfield,", "the order ships today!", "Ln 2, Col 24"}},
        {"a line emptied", {{400, 60, 360, 16}}, {{}},
            std::vector<std::string>{"Inbox", "Drafts", "Dear Ms Whitfield,", "Ln 2, Col 23"}},
        {"a mark where no text was, still no text", {{900, 300, 10, 10}}, {{}},
            std::vector<std::string>{"Inbox", "Drafts", "Dear Ms Whitfield,", "the order ships today.", "Ln 2, Col 23"}},
        {"new text under the last line of a pane", {{600, 300, 100, 14}}, {{lineAt("P.S.", {0, 0, 1000, 500})}},
            std::vector<std::string>{
                "Inbox", "Drafts", "Dear Ms Whitfield,", "the order ships today.", "P.S.", "Ln 2, Col 23"}},
        {"new text under a pane whose next line is the other pane's first", {{20, 300, 100, 14}},
            {{lineAt("Sent", {0, 0, 1000, 500})}}, std::nullopt},
        {"new text with no line above it in its columns", {{850, 300, 100, 14}},
            {{lineAt("P.S.", {0, 0, 1000, 500})}}, std::nullopt},
        {"new text above the first line", {{20, 0, 100, 10}}, {{lineAt("Folders", {0, 0, 1000, 500})}},
            std::vector<std::string>{
                "Folders", "Inbox", "Drafts", "Dear Ms Whitfield,", "the order ships today.", "Ln 2, Col 23"}},
        {"new text above a pane's first line, read after the other pane's last", {{500, 0, 100, 10}},
            {{lineAt("Re: order", {0, 0, 1000, 500})}}, std::nullopt},
        {"a change across both panes", {{100, 62, 700, 10}}, {{lineAt("Drafts the order", {0, 0, 1000, 500})}},
            std::nullopt},
        {"a change taller than a quarter of the window", {{400, 100, 300, 130}}, {{}}, std::nullopt},
        {"more changes apart than a few", {{20, 100, 5, 5}, {20, 150, 5, 5}, {20, 200, 5, 5}, {20, 250, 5, 5},
            {20, 300, 5, 5}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto areas = BandedRecognition::areasToRead(c.changes, previous, 1000, 500);
        std::optional<std::vector<Line>> lines;
        if (areas) {
            ASSERT_EQ(areas->size(), c.read.size());
            std::vector<BandedRecognition::AreaLines> read;
            for (std::size_t i = 0; i < areas->size(); ++i) {
                const PixelRect& area = (*areas)[i];
                // Each area holds whole the lines it touches, with room around them.
                for (const auto& line : previous) {
                    const PixelRect box = BandedRecognition::pixelBox(line, 1000, 500);
                    if (!intersection(box, area).isEmpty()) {
                        EXPECT_EQ(intersection(box, area), box) << line.text;
                    }
                }
                read.push_back({area, BandedRecognition::placedIn(c.read[i], area, 1000, 500)});
            }
            lines = BandedRecognition::spliced(previous, read, 1000, 500);
        }
        ASSERT_EQ(lines.has_value(), c.expected.has_value());
        if (lines) {
            EXPECT_EQ(textsOf(*lines), *c.expected);
        }
    }
}

// An editor's lines: 13 px boxes on a 17 px pitch, so the gap between two
// lines is narrower than the room left around a change.
TEST(BandedRecognitionTest, AChangeIsReadWithTheLinesItBelongsToAloneNotTheLinesNextToThem)
{
    std::vector<Line> previous;
    for (int i = 0; i < 6; ++i)
        previous.push_back(lineAt("line " + std::to_string(i), {16, 20 + 17 * i, 600, 13}));
    const auto boxOf = [&](std::size_t i) { return BandedRecognition::pixelBox(previous[i], 1000, 500); };
    struct Case {
        const char* label;
        PixelRect change;
        std::vector<std::size_t> read; // the lines the one area holds
    };
    const std::vector<Case> cases = {
        // A character and the caret after it, the caret taller than the pitch.
        {"a character typed, the caret reaching into both neighbours", {300, 20 + 17 * 2 - 6, 10, 25}, {2}},
        {"a character typed after the end of a line", {620, 20 + 17 * 3, 9, 13}, {3}},
        {"a change across two lines", {100, 20 + 17 * 1 + 4, 300, 20}, {1, 2}},
        {"the first line", {40, 18, 8, 16}, {0}},
        {"the last line", {40, 20 + 17 * 5 - 1, 8, 16}, {5}},
        {"text under the last line", {40, 20 + 17 * 6 + 1, 60, 13}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<PixelRect> changes = {c.change};
        const auto areas = BandedRecognition::areasToRead(changes, previous, 1000, 500);
        ASSERT_TRUE(areas);
        ASSERT_EQ(areas->size(), 1u);
        const PixelRect& area = areas->front();
        std::vector<std::size_t> held;
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (intersection(area, boxOf(i)).isEmpty())
                continue;
            EXPECT_EQ(intersection(area, boxOf(i)), boxOf(i)) << "held whole: " << i;
            held.push_back(i);
        }
        EXPECT_EQ(held, c.read);
        // Room is left around what is read, up to the lines next to it.
        if (!c.read.empty()) {
            const PixelRect first = boxOf(c.read.front());
            const PixelRect last = boxOf(c.read.back());
            EXPECT_LE(area.y, first.y - 2);
            EXPECT_GE(area.y + area.height, last.y + last.height + 2);
        }
    }
}

// What reading in parts costs is the pixels of the parts: a narrow strip
// beside the text (a scrollbar's thumb) costs little, parts side by side
// count their rows once. A change in place is still a new layout when it
// spans a quarter of the window's rows; after a scroll the page kept its
// layout, and only a share of the pixels that costs about a whole reading
// calls for one.
TEST(BandedRecognitionTest, ReadingInPartsCostsThePixelsOfThePartsUnlessTheLayoutMoved)
{
    using BandedRecognition::Layout;
    const PixelRect image{0, 0, 1000, 500};
    struct Case {
        const char* label;
        Layout layout;
        std::vector<PixelRect> changes;
        std::optional<std::size_t> areas; // none: read whole
    };
    const std::vector<Case> cases = {
        {"scrolled by three lines: the rows that came in and the thumb's two ends beside the page", Layout::scrolled,
            {{0, 449, 1000, 51}, {984, 40, 10, 66}, {984, 300, 10, 66}}, 3u},
        {"scrolled by under half the window", Layout::scrolled, {{0, 270, 1000, 230}}, 1u},
        {"scrolled by most of the window (a page down)", Layout::scrolled, {{0, 40, 1000, 460}}, std::nullopt},
        {"scrolled, with more changes apart than a few", Layout::scrolled,
            {{0, 480, 1000, 20}, {20, 100, 5, 5}, {20, 150, 5, 5}, {20, 200, 5, 5}, {20, 250, 5, 5}}, std::nullopt},
        {"in place: two panes changed on the same rows", Layout::unknown, {{100, 100, 300, 100}, {600, 100, 300, 100}},
            2u},
        {"in place: a scrollbar drawn down the whole window", Layout::unknown, {{988, 0, 8, 500}}, 1u},
        {"in place: a dialog over a quarter of the window's rows", Layout::unknown, {{400, 100, 300, 130}},
            std::nullopt},
        {"in place: the same rows after a scroll that was not found", Layout::unknown, {{0, 270, 1000, 230}},
            std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto areas = BandedRecognition::areasToRead(c.changes, {}, 1000, 500, image, c.layout);
        ASSERT_EQ(areas.has_value(), c.areas.has_value());
        if (!areas)
            continue;
        EXPECT_EQ(areas->size(), *c.areas);
        // Each change is read, with room around it, and a strip stays a strip.
        for (const auto& change : c.changes) {
            EXPECT_TRUE(std::any_of(areas->begin(), areas->end(), [&](const PixelRect& area) {
                return intersection(area, change) == change
                    && area.width <= change.width + 2 * BandedRecognition::margin;
            }));
        }
    }
}

TEST(BandedRecognitionTest, AChangeOnlyAWholeReadingCanPlaceIsNotReadInPartsFirst)
{
    // A list beside a message, each with two rows; a change across both
    // panes' second rows replaces lines that are not read one after the other.
    const std::vector<Line> previous = {lineAt("Inbox", {20, 20, 120, 16}), lineAt("Drafts", {20, 60, 120, 16}),
        lineAt("Dear Ms Whitfield,", {400, 20, 300, 16}), lineAt("the order ships today.", {400, 60, 360, 16})};
    auto image = RasterImage::make(1000, 500);
    ASSERT_TRUE(image);
    FakeTextRecognizer recognizer;
    TextLanguage language = TextLanguage::english;
    const std::vector<PixelRect> acrossPanes = {{100, 62, 700, 10}};
    EXPECT_FALSE(BandedRecognition::recognizeChanges(recognizer, *image, acrossPanes, previous, language, {}));
    EXPECT_EQ(recognizer.callCount(), 0);

    const std::vector<PixelRect> inTheMessage = {{750, 62, 8, 12}};
    recognizer.setLines({{"the order ships today!", {0, 0, 1, 1}, 0.9f}});
    const auto lines = BandedRecognition::recognizeChanges(recognizer, *image, inTheMessage, previous, language, {});
    ASSERT_TRUE(lines);
    EXPECT_EQ(recognizer.callCount(), 1);
    EXPECT_EQ(textsOf(*lines),
        (std::vector<std::string>{"Inbox", "Drafts", "Dear Ms Whitfield,", "the order ships today!"}));
}

// A page between a header and a status line, scrolled in the rows from 40
// to 460: twenty lines on a 20 px pitch.
TEST(BandedRecognitionTest, AScrollMovesTheLinesItLeavesWholeAndReadsWhatItUncovered)
{
    const Line header = lineAt("File Edit View", {20, 10, 300, 16});
    const Line status = lineAt("Ln 1, Col 1", {20, 470, 200, 16});
    const auto pageLine = [](int i) { return lineAt("line " + std::to_string(i), {340, 44 + 20 * i, 400, 16}); };
    struct Case {
        const char* label;
        std::vector<Line> besidePage;
        PixelRect region;
        int shift;
        std::vector<PixelRect> changes;
        // The page's lines kept, with the row each now starts at, after the
        // lines beside the page and before the status line.
        std::vector<std::pair<int, int>> pageLines;
        std::vector<PixelRect> added;
    };
    const auto moved = [](int first, int last, int shift) {
        std::vector<std::pair<int, int>> lines;
        for (int i = first; i <= last; ++i)
            lines.emplace_back(i, 44 + 20 * i + shift);
        return lines;
    };
    const PixelRect page {0, 40, 1000, 420};
    const std::vector<Case> cases = {
        {"up by a line: the first line leaves, the rows at the bottom are new", {}, page, -20, {{0, 440, 1000, 20}},
            moved(1, 19, -20), {}},
        {"down by three lines: the last lines leave, the rows at the top are new", {}, page, 60, {{0, 40, 1000, 60}},
            moved(0, 17, 60), {}},
        {"by half a line: what is left of the first line keeps its reading", {}, page, -10, {{0, 450, 1000, 10}},
            moved(0, 19, -10), {}},
        {"by three quarters of a line: what is left of the first line is read again", {}, page, -14,
            {{0, 446, 1000, 14}}, moved(1, 19, -14), {{340, 40, 400, 6}}},
        {"down by under two lines: what is left of the last line keeps its reading", {}, page, 28, {{0, 40, 1000, 28}},
            moved(0, 19, 28), {}},
        {"the cursor left the last line as it moved up", {}, page, -20, {{0, 416, 1000, 44}}, moved(1, 18, -20),
            {{340, 404, 400, 16}}},
        {"a pane beside the scrolled one keeps its lines", {lineAt("Inbox", {20, 64, 120, 16})}, {300, 40, 700, 420},
            -20, {{300, 440, 700, 20}}, moved(1, 19, -20), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Line> previous = {header};
        previous.insert(previous.end(), c.besidePage.begin(), c.besidePage.end());
        for (int i = 0; i < 20; ++i)
            previous.push_back(pageLine(i));
        previous.push_back(status);
        const auto scroll = BandedRecognition::scrolled(previous, c.changes, c.region, c.shift, 1000, 500);
        ASSERT_TRUE(scroll);
        std::vector<std::string> expected = {header.text};
        for (const auto& line : c.besidePage)
            expected.push_back(line.text);
        for (const auto& [i, top] : c.pageLines)
            expected.push_back(pageLine(i).text);
        expected.push_back(status.text);
        ASSERT_EQ(textsOf(scroll->lines), expected);
        for (std::size_t i = 0; i < c.pageLines.size(); ++i) {
            const auto& line = scroll->lines[1 + c.besidePage.size() + i];
            const int top = c.pageLines[i].second;
            const PixelRect shown = intersection({340, top, 400, 16}, c.region);
            EXPECT_EQ(BandedRecognition::pixelBox(line, 1000, 500), shown) << line.text;
        }
        EXPECT_EQ(BandedRecognition::pixelBox(scroll->lines.front(), 1000, 500), (PixelRect{20, 10, 300, 16}));
        EXPECT_EQ(BandedRecognition::pixelBox(scroll->lines.back(), 1000, 500), (PixelRect{20, 470, 200, 16}));
        std::vector<PixelRect> changes = c.changes;
        changes.insert(changes.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(scroll->changes, changes);
    }

    // A line across the top of the scrolled rows: what stayed above them is
    // read again, what moved with them left the page.
    std::vector<Line> previous = {header, lineAt("across the top", {340, 30, 400, 16}), pageLine(1), status};
    const std::vector<PixelRect> uncovered = {{300, 440, 700, 20}};
    const auto scroll = BandedRecognition::scrolled(previous, uncovered, page, -20, 1000, 500);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(textsOf(scroll->lines), (std::vector<std::string>{header.text, "line 1", status.text}));
    EXPECT_EQ(scroll->changes, (std::vector<PixelRect>{uncovered.front(), {340, 30, 400, 10}}));
    // A line across the side of the scrolled part: the scroll is no pane's.
    previous[1] = lineAt("across", {200, 84, 400, 16});
    EXPECT_FALSE(BandedRecognition::scrolled(previous, uncovered, {300, 40, 700, 420}, -20, 1000, 500));
}

// A 1000 × 500 image scrolled in the rows from 40 to 460 (or in its
// columns from 300 on), its lines 16 px tall; marks drawn as the lines
// stand after the scroll.
TEST(BandedRecognitionTest, TheRowsOfALineCutByTheEdgeTheNewRowsCameInAtAreReadAgain)
{
    const PixelRect page {0, 40, 1000, 420};
    struct Case {
        const char* label;
        PixelRect region;
        int shift;
        std::vector<PixelRect> ink;
        std::optional<PixelRect> cut;
        // A line read before the scroll next to the edge, as it stood.
        std::optional<PixelRect> atEdge = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"up: a line across the edge, up to the blank row above it", page, -20, {{400, 430, 50, 16}},
            PixelRect {0, 430, 1000, 10}},
        {"up: a line that ended above the edge", page, -20, {{400, 420, 50, 19}}, std::nullopt},
        {"up: new rows that start with ink below a blank row", page, -20, {{400, 440, 50, 6}}, std::nullopt},
        {"up: ink across the edge and no blank row within reach", page, -20, {{400, 300, 50, 150}}, std::nullopt},
        {"up: a line across the edge beside the scrolled part only", {300, 40, 700, 420}, -20, {{100, 430, 50, 16}},
            std::nullopt},
        {"down: a line across the edge, down to the blank row below it", page, 20, {{400, 55, 50, 12}},
            PixelRect {0, 60, 1000, 7}},
        {"up: a dense page, a whole line read at the edge and the next one's ink right below", page, -20,
            {{400, 424, 50, 22}}, std::nullopt, PixelRect {340, 444, 400, 16}},
        {"up: a line read cut short at the edge", page, -20, {{400, 430, 50, 16}}, PixelRect {0, 430, 1000, 10},
            PixelRect {340, 452, 400, 8}},
        {"up: a line read with the marks of a cut one below it", page, -20, {{400, 430, 50, 16}},
            PixelRect {0, 430, 1000, 10}, PixelRect {340, 430, 400, 30}},
        {"up: a scrollbar's thumb beside the text across the edge", page, -20, {{980, 380, 10, 70}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto after = *RasterImage::make(1000, 500);
        after.fill({0, 0, 1000, 500}, {255, 255, 255, 255});
        for (const auto& mark : c.ink)
            after.fill(mark, {20, 20, 20, 255});
        std::vector<Line> previous = {lineAt("line", {340, 200, 400, 16}), lineAt("line", {340, 220, 400, 16})};
        if (c.atEdge)
            previous.push_back(lineAt("at the edge", *c.atEdge));

        EXPECT_EQ(BandedRecognition::cutAtIncomingEdge(previous, after, c.region, c.shift), c.cut);
    }
}

// A line read again from its word `wordsBefore` on joins the text kept
// before it only where the reading's first words stand in it, and where
// the words counted in the pixels say when they stand there more than
// once; otherwise the line is read whole.
TEST(BandedRecognitionTest, AReadingOfALinesEndJoinsItsTextOnlyWhereItStartsWithTheWordsKeptThere)
{
    struct Case {
        const char* label;
        const char* previous;
        std::size_t wordsBefore;
        const char* tail;
        std::optional<std::string> joined;
    };
    const std::vector<Case> cases = {
        {"a word typed at the end", "send the signed contract", 1, "the signed contract to", "send the signed contract to"},
        {"the last word typed into", "send the signed cont", 1, "the signed contract", "send the signed contract"},
        {"the spacing before the words kept as read", "Qty  12\tEUR 30.00 net", 2, "EUR 30.00 gross",
            "Qty  12\tEUR 30.00 gross"},
        {"the first word read otherwise", "send the signed contract", 1, "tho signed contract to", std::nullopt},
        {"the second word read otherwise", "send the signed contract", 1, "the signod contract to", std::nullopt},
        {"the words counted otherwise, the words read met once", "send the signed contract", 0,
            "the signed contract to", "send the signed contract to"},
        {"the words read met twice: the counted words say where", "send it to the office and send it", 6, "send it back",
            "send it to the office and send it back"},
        {"the words read met twice, neither where counted", "send it to the office and send it", 3, "send it back",
            std::nullopt},
        {"the reading started inside a word", "ana@build:~/orders$ grep -n", 1, ":~/orders$ grep -n Nort",
            "ana@build:~/orders$ grep -n Nort"},
        {"the reading's first word ending none of the words kept", "ana@build:~/orders$ grep -n", 1,
            ":~/order$ grep -n Nort", std::nullopt},
        {"fewer words kept than counted", "send the", 1, "the signed", std::nullopt},
        {"one word read", "send the signed contract", 1, "the", std::nullopt},
        {"nothing read", "send the signed contract", 1, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BandedRecognition::withTail(c.previous, c.wordsBefore, c.tail), c.joined);
    }
}

TEST(BandedRecognitionTest, LinesReadInAnAreaKeepTheirPlaceOnTheWholeImage)
{
    // The whole of an area, normalised to it, is the area on the image.
    const Line whole{"x", {0, 0, 1, 1}, 1.0f};
    const auto placed = BandedRecognition::placedIn({whole}, {100, 50, 400, 30}, 1000, 500);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(BandedRecognition::pixelBox(placed[0], 1000, 500), (PixelRect{100, 50, 400, 30}));
    // A box the engine drew past the part's edges (around a caret it took
    // for a letter) ends at them.
    const Line beyond{"|x", {-0.1, -0.25, 0.5, 1.5}, 0.4f};
    const auto clipped = BandedRecognition::placedIn({beyond}, {100, 50, 400, 30}, 1000, 500);
    EXPECT_EQ(BandedRecognition::pixelBox(clipped[0], 1000, 500), (PixelRect{100, 50, 160, 30}));
}

// A band read again is a few rows of the window: a text area's border or
// a scrollbar's thumb cut to those rows reads as "|" or "[" beside the text,
// and its box then reaches them. Only the plain background next to the
// text stays as room.
TEST(BandedRecognitionTest, AnAreaIsReadWithoutTheRulesThatRunPastItsText)
{
    constexpr Rgba white {255, 255, 255, 255};
    constexpr Rgba blue {53, 132, 228, 255};
    constexpr Rgba grey {128, 128, 128, 255};
    constexpr Rgba dark {30, 30, 30, 255};
    struct Case {
        const char* label;
        std::vector<std::pair<PixelRect, Rgba>> drawn;
        int left; // the area's sides, right exclusive, once read
        int right;
    };
    // Text: strokes in rows 40-53, from column 30 to 120; the area spans
    // columns 10-200, rows 34-60.
    const std::vector<Case> cases = {
        {"nothing beside the text", {}, 10, 200},
        {"a border on the left and a thumb on the right",
            {{{20, 0, 2, 100}, blue}, {{180, 10, 4, 70}, grey}, {{190, 0, 2, 100}, blue}}, 22, 180},
        {"a page's margin of its own colour beyond the border",
            {{{10, 0, 8, 100}, dark}, {{18, 0, 2, 100}, blue}}, 20, 200},
        {"a border whose rows end with the text's is a letter", {{{20, 40, 2, 14}, blue}}, 10, 200},
        {"a caret as tall as the line before the text", {{{26, 38, 1, 17}, dark}}, 10, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto image = *RasterImage::make(240, 100);
        image.fill({0, 0, 240, 100}, white);
        for (const auto& [rect, colour] : c.drawn)
            image.fill(rect, colour);
        for (int x = 30; x < 120; x += 4)
            image.fill({x, 40 + x % 3, 2, 14 - x % 3}, dark);
        const std::vector<PixelRect> changes = {{30, 38, 95, 17}};
        const PixelRect area = BandedRecognition::withoutRulesAtItsSides(image, {10, 34, 190, 26}, changes);
        EXPECT_EQ(area, (PixelRect {c.left, 34, c.right - c.left, 26}));
    }
}

// Lines set at a pitch no taller than their boxes overlap by the engine's
// slack; parted, a line typed at is read alone, not with its neighbour,
// which it would otherwise take in again at every key.
TEST(BandedRecognitionTest, LinesOverlappingByASliverArePartedAndTheirNeighbourIsNotReadAgain)
{
    struct Case {
        const char* label;
        PixelRect upper;
        PixelRect lower;
        std::optional<int> partedAt; // none: both kept as they were
    };
    const std::vector<Case> cases = {
        {"two rows of slack at a pitch of 17", {20, 344, 290, 17}, {20, 359, 180, 18}, 360},
        {"one row", {20, 344, 290, 17}, {20, 360, 180, 17}, 360},
        {"lines apart", {20, 344, 290, 16}, {20, 361, 180, 17}, std::nullopt},
        {"more than a quarter of a line", {20, 344, 290, 17}, {20, 355, 180, 17}, std::nullopt},
        {"more than twice a mask's padding", {20, 100, 290, 60}, {20, 150, 180, 60}, std::nullopt},
        {"side by side", {20, 344, 290, 17}, {400, 359, 180, 18}, std::nullopt},
        {"one inside the other", {20, 340, 290, 30}, {20, 359, 180, 8}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Line> lines = {lineAt("upper", c.upper), lineAt("lower", c.lower)};
        const auto parted = BandedRecognition::withOverlapsParted(lines, 1000, 500);
        ASSERT_EQ(textsOf(parted), textsOf(lines));
        const PixelRect upper = BandedRecognition::pixelBox(parted[0], 1000, 500);
        const PixelRect lower = BandedRecognition::pixelBox(parted[1], 1000, 500);
        if (!c.partedAt) {
            EXPECT_EQ(upper, c.upper);
            EXPECT_EQ(lower, c.lower);
            continue;
        }
        EXPECT_EQ(upper, (PixelRect {c.upper.x, c.upper.y, c.upper.width, *c.partedAt - c.upper.y}));
        EXPECT_EQ(lower, (PixelRect {c.lower.x, *c.partedAt, c.lower.width, c.lower.y + c.lower.height - *c.partedAt}));
        // A word typed at the end of the lower line, its caret as tall as
        // the pitch, is read with that line alone.
        const std::vector<PixelRect> typed = {{c.lower.x + c.lower.width, 360, 40, 17}};
        const auto areas = BandedRecognition::areasToRead(typed, parted, 1000, 500);
        ASSERT_TRUE(areas);
        ASSERT_EQ(areas->size(), 1u);
        EXPECT_GE(areas->front().y, upper.y + upper.height);
    }
}

// A window whose text changes a little at a time, read through the capture
// pass with the real engine: a change of a line or two is read in bands,
// and what the pass stores is what reading the whole window gives.
class BandedCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_recognizer = std::make_unique<MeasuredRecognizer>(); }
    static void TearDownTestSuite() { s_recognizer.reset(); }

    BandedCaptureTest() { desktop.setFrontApplication(FrontApplication{4242, "Editor", "org.example.editor"}); }

    // One pass over `image`; the text stored, or none when skipped.
    std::optional<std::string> pass(const RasterImage& image)
    {
        desktop.setWindows({DesktopWindow{.windowNumber = 31, .ownerPID = 4242, .layer = DesktopWindow::normalLayer,
            .frame = {0, 0, double(image.width()), double(image.height())}, .title = "notes.txt"}});
        desktop.setWindowImage(31, image);
        CapturePassServices services{desktop, *s_recognizer,
            [](AccessibilitySnapshot::Request) {
                SharedOutcome<AccessibilitySnapshot::Result> done;
                done.complete({{}, false, ObservationControlCaptureReason::focusedUnavailable});
                return TaskHandle<AccessibilitySnapshot::Result>(std::stop_source(), done);
            },
            clock, 7};
        auto outcome = runCapturePass({}, memory, services, {});
        if (outcome.memory)
            memory = *outcome.memory;
        if (!outcome.observation)
            return std::nullopt;
        return outcome.observation->activity.text;
    }

    // One pass over `image`, with the height of each area it recognised;
    // their sizes are kept in `readSizes`.
    struct MeasuredPass {
        std::optional<std::string> stored;
        std::vector<int> heights;
    };
    MeasuredPass measuredPass(const RasterImage& image)
    {
        s_recognizer->takeSizes();
        auto stored = pass(image);
        readSizes = s_recognizer->takeSizes();
        std::vector<int> heights;
        for (const auto& size : readSizes)
            heights.push_back(size.height);
        return {std::move(stored), std::move(heights)};
    }

    // One pass over the page as `frame(start)` shows it, then one as each
    // of `steps` scrolls it, given to `check` with the frame it showed.
    void passScrolling(const std::function<RasterImage(int)>& frame, int start, const std::vector<ScrollStep>& steps,
        const std::function<void(const ScrollStep&, const RasterImage&)>& check)
    {
        ASSERT_TRUE(pass(frame(start)));
        for (const auto& step : steps) {
            SCOPED_TRACE(step.label);
            check(step, frame(step.first));
        }
    }

    // One pass over `image`, the page scrolled by `step`, which must read
    // one band no taller than `step.linesIn` lines and `spareLines` more, on
    // a `pitch` of rows; the text stored.
    std::optional<std::string> passReadInOneBand(const RasterImage& image, const ScrollStep& step, int spareLines, int pitch)
    {
        const auto [stored, heights] = measuredPass(image);
        EXPECT_EQ(heights.size(), 1u) << "read in one band";
        if (heights.size() == 1) {
            EXPECT_LT(heights.front(), (step.linesIn + spareLines) * pitch) << "the lines that came in alone";
        }
        return stored;
    }

    static inline std::unique_ptr<MeasuredRecognizer> s_recognizer;
    FakeDesktop desktop;
    ManualClock clock;
    CaptureMemory memory;
    std::vector<PixelRect> readSizes;
};

TEST_F(BandedCaptureTest, TypingIsReadInBandsAndStoresWhatAWholeReadingWould)
{
    std::vector<std::string> lines = {"Meeting notes for the spring catalogue", "Attendees: Jane, Tom and Priya",
        "Order PO-58213 ships on 14 March 2027", "Invoice total: 1260.00 EUR", "Warehouse: Bristol, bay 12",
        "Next review on Thursday at 10:30", "Call the printer about the proofs", "Budget left: 3,412.00",
        "Send the price list to Northwind", "", "Ln 4, Col 27"};
    std::vector<int> tops;
    for (std::size_t i = 0; i < lines.size(); ++i)
        tops.push_back(24 + 36 * static_cast<int>(i));
    tops.back() = 560;
    const auto frame = [&](const std::vector<std::string>& text, int shift = 0) {
        std::vector<int> moved = tops;
        for (std::size_t i = 0; i + 1 < moved.size(); ++i)
            moved[i] -= shift;
        return fixtures::renderLinesAt(text, moved, 900, 600).image;
    };
    struct Step {
        const char* label;
        std::function<void()> edit;
        int shift = 0;
        bool banded;
    };
    const std::vector<Step> steps = {
        {"the first reading", [] {}, 0, false},
        {"a character typed at the end of a line", [&] { lines[6] += "s"; }, 0, true},
        {"a word typed in the middle of a line and the status line",
            [&] {
                lines[3] = "Invoice total: 1260.00 EUR net";
                lines[9] = "Ln 4, Col 31";
            },
            0, true},
        {"a line emptied", [&] { lines[7] = ""; }, 0, true},
        {"a word typed on the emptied line", [&] { lines[7] = "Budget"; }, 0, true},
        {"a new line typed under the last one", [&] { lines[9] = "Pack the samples"; }, 0, true},
        {"the text scrolled until its first line left", [] {}, 60, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.edit();
        const RasterImage image = frame(lines, step.shift);
        const auto [stored, heights] = measuredPass(image);
        ASSERT_TRUE(stored);
        // A scroll that uncovers no text leaves nothing to read.
        ASSERT_TRUE(step.banded || !heights.empty());
        for (const int height : heights) {
            if (step.banded) {
                EXPECT_LE(height, image.height() / 4) << "read in bands";
            } else {
                EXPECT_EQ(height, image.height()) << "read whole";
            }
        }
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(image, {})));
    }
}

// What an editor shows: 13 px text on a 17 px pitch and a status line
// counting the column, so each key changes two bands far apart.
TEST_F(BandedCaptureTest, TypingInADenseEditorReadsTheTypedLineAndTheStatusLineAlone)
{
    std::vector<std::string> lines = {"Meeting notes for the spring catalogue", "Attendees: Jane, Tom and Priya",
        "Order PO-58213 ships on 14 March 2027", "Invoice total: 1260.00 EUR", "Warehouse: Bristol, bay 12",
        "Next review on Thursday at 10:30", "Call the printer about the proofs", "Budget left: 3,412.00",
        "Send the price list to Northwind", "Ln 4, Col 27"};
    std::vector<int> tops;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        tops.push_back(12 + 17 * static_cast<int>(i));
    tops.push_back(480);
    const auto frame = [&] { return fixtures::renderLinesAt(lines, tops, 800, 500, 13).image; };
    struct Step {
        const char* label;
        std::function<void()> edit;
    };
    const std::vector<Step> steps = {
        {"a word typed at the end of a line",
            [&] {
                lines[3] += " net";
                lines.back() = "Ln 4, Col 31";
            }},
        {"a character typed in the middle of a line",
            [&] {
                lines[5] = "Next review on Thursday at 11:30";
                lines.back() = "Ln 6, Col 29";
            }},
        {"the first line",
            [&] {
                lines[0] = "Meeting notes for the autumn catalogue";
                lines.back() = "Ln 1, Col 26";
            }},
    };
    ASSERT_TRUE(pass(frame()));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.edit();
        const RasterImage image = frame();
        const auto [stored, heights] = measuredPass(image);
        ASSERT_TRUE(stored);
        EXPECT_EQ(heights.size(), 2u) << "the typed line and the status line";
        for (const int height : heights)
            EXPECT_LT(height, 2 * 17) << "one line read, not the lines next to it";
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(image, {})));
    }
}

TEST_F(BandedCaptureTest, AFormWithBoxedFieldsStoresWhatAWholeReadingWouldAfterAnEdit)
{
    fixtures::ensureRenderingApplication();
    for (const auto* name : {"form-light", "form-dark"}) {
        SCOPED_TRACE(name);
        memory = {};
        const auto& scene = fixtures::recognitionScene(name);
        ASSERT_TRUE(pass(fixtures::renderScene(scene)));
        const RasterImage edited = fixtures::renderScene(scene, true, true);
        const auto [stored, heights] = measuredPass(edited);
        ASSERT_TRUE(stored);
        for (const int height : heights)
            EXPECT_LE(height, edited.height() / 4) << "read in bands";
        EXPECT_NE(stored->find("PO-58214"), std::string::npos) << *stored;
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(edited, {})));
    }
}

// Typing at the end of a long line changes its last word: the line is read
// again from the two words before the change on, not from its start, and
// what is stored is still what a whole reading gives. A change near the
// start of the line, or one the words before it cannot anchor, reads it
// whole.
TEST_F(BandedCaptureTest, TypingAtTheEndOfALongLineReadsItFromTheWordsBeforeTheChange)
{
    std::vector<std::string> lines = {"Meeting notes for the spring catalogue",
        "Please send the signed contract to the Bristol office before Friday", "Budget left: 3,412.00",
        "Call the printer about the proofs"};
    const std::vector<int> tops = {24, 60, 96, 132};
    const auto frame = [&] { return fixtures::renderLinesAt(lines, tops, 900, 400).image; };
    struct Step {
        const char* label;
        std::size_t line;
        std::function<void(std::string&)> edit;
        bool fromTheWordsBefore;
    };
    const std::vector<Step> steps = {
        {"a word typed at the end", 1, [](std::string& line) { line += " and"; }, true},
        {"the next word begun", 1, [](std::string& line) { line += " ca"; }, true},
        {"and finished", 1, [](std::string& line) { line += "ll"; }, true},
        {"a word changed in the middle", 1, [](std::string& line) { line.replace(line.find("Bristol"), 7, "Leeds"); },
            true},
        {"the first word changed", 1, [](std::string& line) { line.replace(0, 6, "Kindly"); }, false},
        {"a character typed at the end of a short line", 2, [](std::string& line) { line += "0"; }, false},
    };
    ASSERT_TRUE(pass(frame()));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        step.edit(lines[step.line]);
        const auto rendered = fixtures::renderLinesAt(lines, tops, 900, 400);
        const auto [stored, heights] = measuredPass(rendered.image);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(rendered.image, {})));
        ASSERT_EQ(readSizes.size(), 1u) << "read once";
        const int lineWidth = rendered.lines[step.line].box.width;
        if (step.fromTheWordsBefore) {
            EXPECT_LT(readSizes.front().width, lineWidth * 2 / 3) << "read from the words before the change";
        } else {
            EXPECT_GE(readSizes.front().width, lineWidth) << "read whole";
        }
    }
}

// What xterm shows: small monospaced lines with no gap to spare between
// them and a block cursor after the command being typed, which moves with
// every key. The cursor is no letter: the typed line reads as typed, alone,
// and the stored text is what a whole reading gives.
TEST_F(BandedCaptureTest, TypingIntoATerminalReadsTheCommandLineAloneWithoutItsCursor)
{
    const std::string prompt = "ana@build:~/orders$ ";
    std::vector<std::string> lines = {prompt + "ls -l invoices",
        "-rw-r--r-- 1 ana staff 18342 Mar 14 09:12 INV-2027-0412.pdf",
        "-rw-r--r-- 1 ana staff 20117 Mar 14 09:40 INV-2027-0413.pdf", prompt + "tail -n 2 shipping.log",
        "2027-03-15 10:02:11 INFO shipped PO-58213 to Bristol", "2027-03-15 10:04:37 INFO shipped PO-58214 to Leeds",
        prompt};
    const auto frame = [&] { return fixtures::renderTerminal(lines, 604, 420).image; };
    struct Step {
        const char* label;
        std::string typed;
        // What the command line, or the line above the new prompt, ends with.
        std::string readsAs;
    };
    const std::vector<Step> steps = {
        {"a word typed after the prompt", "grep", "$ grep"},
        {"a character typed", " -", "$ grep -"},
        {"a longer word", "n Northwind", "$ grep -n Northwind"},
        {"the command sent: its output and the next prompt", "\n", "$ grep -n Northwind"},
        {"a word typed after the new prompt", "clear", "$ clear"},
    };
    ASSERT_TRUE(pass(frame()));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        const bool sent = step.typed == "\n";
        if (sent) {
            lines.push_back("14:Northwind Traders, 12 crates");
            lines.push_back(prompt);
        } else {
            lines.back() += step.typed;
        }
        const RasterImage image = frame();
        const auto [stored, heights] = measuredPass(image);
        ASSERT_TRUE(stored);
        ASSERT_EQ(heights.size(), 1u) << "read in one band";
        EXPECT_LT(heights.front(), (sent ? 4 : 2) * fixtures::terminalLinePitch) << "the changed lines alone";
        const std::string whole = joinedText(s_recognizer->recognize(image, {}));
        EXPECT_EQ(*stored, whole);
        std::vector<std::string> storedLines;
        for (std::size_t from = 0, to = 0; from <= stored->size(); from = to + 1) {
            to = std::min(stored->find('\n', from), stored->size());
            storedLines.push_back(stored->substr(from, to - from));
        }
        const auto& command = storedLines[storedLines.size() - (sent ? 3 : 1)];
        EXPECT_TRUE(command.ends_with(step.readsAs)) << command;
    }
}

// A terminal full of output, 100 × 32 cells, whose page scrolls as lines
// come in at the bottom (and, paging back, at the top): the lines still in
// view move with the page, only the rows the scroll uncovered are read, and
// the stored text is what a whole reading gives.
TEST_F(BandedCaptureTest, AScrolledTerminalPageReadsOnlyTheLinesThatCameIn)
{
    const auto output = orderLines(40, 5);
    constexpr int rows = 32;
    // The page from output line `first` on, the cursor on an empty last row.
    const auto frame = [&](int first) {
        std::vector<std::string> page(output.begin() + first, output.begin() + first + rows - 1);
        page.push_back("");
        return fixtures::renderTerminal(page, 604, 420).image;
    };
    const std::vector<ScrollStep> steps = {
        {"a line of output: the page up by one line", 1, 1},
        {"three lines of output: the page up by three lines", 4, 3},
        {"paging back a line: the page down by one line", 3, 1},
    };
    passScrolling(frame, 0, steps, [&](const ScrollStep& step, const RasterImage& image) {
        const auto stored = passReadInOneBand(image, step, 1, fixtures::terminalLinePitch);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(image, {})));
    });
}

// An editor's page of 800 × 600 (13 px text on a 17 px pitch) showing part
// of a long file, with a scrollbar's thumb beside the text that moves as
// the page scrolls: the thumb's change spans many rows but holds no text.
// A scroll by a few lines (a turn of the mouse wheel, arrow presses) or by
// well over a third of the page reads the rows that came in, as wide as
// their text, and the thumb's ends alone; a page down, which leaves little of the page in view, is read
// whole. The stored text is what a whole reading gives.
TEST_F(BandedCaptureTest, AnEditorScrolledByLinesReadsOnlyTheRowsThatCameInAndTheThumbBesideThem)
{
    const auto file = orderLines(400, 0);
    constexpr int width = 800;
    constexpr int height = 600;
    constexpr int pitch = 17;
    constexpr int rows = 34;
    // The page from line `first` on, and the thumb: as tall as the share of
    // the file in view, as far down as the share above it.
    const auto frame = [&](int first) {
        RasterImage image = editorPage(file, first, rows, 0, pitch, width, height, 13);
        const int total = static_cast<int>(file.size());
        image.fill({786, height * first / total, 8, height * rows / total}, {160, 160, 160, 255});
        return image;
    };
    const std::vector<ScrollStep> steps = {
        {"scrolled down by three lines", 203, 3},
        {"scrolled down by four more lines", 207, 4},
        {"scrolled back up by three lines", 204, 3},
        {"scrolled down by fourteen lines, two fifths of the page", 218, 14},
        {"a page down", 250, 0},
    };
    passScrolling(frame, 200, steps, [&](const ScrollStep& step, const RasterImage& image) {
        const auto [stored, heights] = measuredPass(image);
        ASSERT_TRUE(stored);
        ASSERT_FALSE(readSizes.empty());
        if (step.linesIn == 0) {
            EXPECT_EQ(readSizes, (std::vector<PixelRect>{{0, 0, width, height}})) << "read whole";
        } else {
            // The rows that came in, as wide as their text, and the thumb's
            // ends, a strip as narrow as the thumb with room around it; at
            // most a row of a line's box stayed behind above the scrolled
            // rows.
            int linesRead = 0;
            for (const auto& size : readSizes) {
                if (size.height <= 1 || size.width <= 8 + 2 * BandedRecognition::margin)
                    continue;
                ++linesRead;
                EXPECT_LT(size.height, (step.linesIn + 2) * pitch) << "the lines that came in alone";
                EXPECT_LT(size.width, width) << "not across the page";
            }
            EXPECT_EQ(linesRead, 1);
        }
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(image, {})));
    });
}

// An editor whose overlay scrollbar shows beside the text at every edit or
// scroll and fades a second later: a slider down nearly the whole page, as
// for a file a little longer than the window. Its fading changes every row
// of the page, yet holds no text: a word typed on the last line is read as
// that line alone, the fading alone is no change, and a scroll by a line
// is read as the line that came in.
TEST_F(BandedCaptureTest, AnOverlayScrollbarFadingBesideTheTextIsNoTextToRead)
{
    const auto file = orderLines(60, 0);
    constexpr int pitch = 17;
    constexpr int rows = 34;
    const Rgba shown{110, 110, 110, 255};
    const Rgba faded{215, 215, 215, 255};
    const auto frame = [&](int first, const std::string& typed, Rgba slider, int sliderTop) {
        std::vector<std::string> page(file.begin() + first, file.begin() + first + rows);
        page.back() += typed;
        std::vector<int> tops;
        for (int i = 0; i < rows; ++i)
            tops.push_back(pitch * i);
        RasterImage image = fixtures::renderLinesAt(page, tops, 800, 600, 13).image;
        image.fill({790, sliderTop, 3, 560}, slider);
        return image;
    };
    ASSERT_TRUE(pass(frame(0, "", faded, 4)));
    struct Step {
        const char* label;
        RasterImage image;
        std::size_t bands;
    };
    // A scroll also reads the slider's ends alone, each a strip as narrow
    // as the slider with room around it, and what of a line's box stayed
    // behind above the scrolled rows, a row at most.
    const auto isLineBand
        = [](const PixelRect& read) { return read.width > 3 + 2 * BandedRecognition::margin && read.height > 1; };
    const std::vector<Step> steps = {
        {"a word typed on the last line, the scrollbar shown", frame(0, " packed", shown, 4), 1},
        {"the scrollbar faded, nothing else changed", frame(0, " packed", faded, 4), 0},
        {"scrolled by a line, the scrollbar shown again lower down", frame(1, "", shown, 12), 1},
        {"the scrollbar faded again", frame(1, "", faded, 12), 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        const auto [stored, heights] = measuredPass(step.image);
        ASSERT_TRUE(stored);
        std::vector<PixelRect> lineBands;
        std::ranges::copy_if(readSizes, std::back_inserter(lineBands), isLineBand);
        ASSERT_EQ(lineBands.size(), step.bands);
        for (const auto& band : lineBands)
            EXPECT_LT(band.height, 4 * pitch) << "the changed line alone";
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(step.image, {})));
    }
}

// An editor's page whose last line the window's edge cuts through, and
// which then scrolls by a few lines: the part of that line that came in
// below the edge is read together with what was above it, so the stored
// line is the whole line, not what the engine made of its upper half
// before. (What it makes of the line the edge cuts now differs from one
// crop to the next, as marks that are no text do.)
TEST_F(BandedCaptureTest, ALineTheWindowsEdgeCutIsReadWholeOnceAScrollBringsItIn)
{
    const auto file = orderLines(60, 0);
    // An 800 × 600 page of 36 lines on a 17 px pitch: the last starts 5 px
    // above the edge.
    constexpr int pitch = 17;
    constexpr int wholeLines = 35;
    const auto frame = [&](int first) { return editorPage(file, first, wholeLines + 1, 0, pitch, 800, 600, 13); };
    const std::vector<ScrollStep> steps = {
        {"scrolled down by a line", 1, 1},
        {"scrolled down by three more lines", 4, 3},
    };
    passScrolling(frame, 0, steps, [&](const ScrollStep& step, const RasterImage& image) {
        // The lines that came in, the cut one and the one the edge cuts now.
        const auto stored = passReadInOneBand(image, step, 3, pitch);
        ASSERT_TRUE(stored);
        const std::vector<std::string> whole(file.begin() + step.first, file.begin() + step.first + wholeLines);
        const auto storedLines = Text::lines(*stored);
        ASSERT_GE(storedLines.size(), whole.size()) << *stored;
        EXPECT_EQ(std::vector<std::string>(storedLines.begin(), storedLines.begin() + wholeLines), whole) << *stored;
    });
}

// A window wider than a screenshot may be is read in its own pixels, not
// the scaled screenshot's: its scroll is found in the window's own rows,
// the lines read before move with it, and only the rows that came in are
// read.
TEST_F(BandedCaptureTest, AWindowWiderThanAScreenshotReadsOnlyTheRowsAScrollBroughtIn)
{
    std::vector<std::string> file;
    for (int i = 0; i < 40; ++i)
        file.push_back("Order " + std::to_string(58213 + 7 * i) + " ships to the Bristol warehouse on Monday");
    constexpr int width = 2400;
    constexpr int height = 360;
    constexpr int pitch = 28;
    constexpr int rows = 12;
    const auto frame = [&](int first) { return editorPage(file, first, rows, 4, pitch, width, height, 20); };
    ASSERT_LT(CaptureRules::screenshotSize({0, 0, double(width), double(height)}).width, width);
    const std::vector<ScrollStep> steps = {
        {"scrolled down by three lines", 3, 3},
        {"scrolled back up by two lines", 1, 2},
    };
    passScrolling(frame, 0, steps, [&](const ScrollStep& step, const RasterImage& image) {
        const auto [stored, heights] = measuredPass(image);
        ASSERT_TRUE(stored);
        ASSERT_FALSE(heights.empty());
        for (const int read : heights)
            EXPECT_LT(read, (step.linesIn + 2) * pitch) << "the lines that came in alone";
        EXPECT_EQ(*stored, joinedText(s_recognizer->recognize(image, {})));
    });
}
