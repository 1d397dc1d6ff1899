#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::jsonLines;
using fixtures::storedObservation;

std::string timeAt(int minute, int second = 0)
{
    std::string text = "2026-03-04T09:00:00Z";
    text[14] = static_cast<char>('0' + minute / 10);
    text[15] = static_cast<char>('0' + minute % 10);
    text[17] = static_cast<char>('0' + second / 10);
    text[18] = static_cast<char>('0' + second % 10);
    return text;
}

// Work observations of distinct windows whose records all have the same
// length, so the budget can be written in records.
std::vector<Activity> equalWindows(int count)
{
    std::vector<Activity> list;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(10 + i);
        list.push_back(storedObservation("obs-" + n, timeAt(i), "Calc", "calc", "Sheet " + n, "Order " + n + " open"));
    }
    return list;
}

std::vector<std::string> ids(const std::vector<Activity>& entries)
{
    std::vector<std::string> out;
    for (const Activity& entry : entries)
        out.push_back(entry.id);
    return out;
}

// Each batch as the indices of its first and last observation.
std::vector<std::pair<int, int>> spans(const AnalysisPlan& plan, const std::vector<Activity>& given)
{
    std::vector<std::pair<int, int>> out;
    auto indexOf = [&given](const Activity& entry) {
        return static_cast<int>(std::ranges::find(given, entry.id, &Activity::id) - given.begin());
    };
    for (const AnalysisInput& batch : plan.batches)
        out.emplace_back(indexOf(batch.entries.front()), indexOf(batch.entries.back()));
    return out;
}

TEST(AnalysisPlanTest, InputLinesCarryRoleSurfaceAndControlsButNoDeltas)
{
    Activity first = storedObservation(
        "a1", "2026-03-04T09:15:02.900Z", "CRM", "com.example.crm", "Deals / jana@example.com", "Stage: Proposal");
    first.lowConfidenceFieldOCR = true;
    first.interactions
        = std::vector<ObservationInteraction>{{"mouseClick", *Date::fromISO8601("2026-03-04T09:15:02Z")}};
    Activity repeat = first;
    repeat.id = "a2";
    repeat.interactions.reset();
    repeat.timestamp = repeat.lastSeen = *Date::fromISO8601("2026-03-04T09:15:09Z");

    const AnalysisInput input({repeat, first});
    EXPECT_EQ(ids(input.entries), (std::vector<std::string>{"a1", "a2"}));
    const std::string note(ObservationContext::interpretation);
    EXPECT_EQ(input.text,
        R"({"app":"CRM","at":"2026-03-04T09:15:02Z","capture_cues":[{"at":"2026-03-04T09:15:02Z","kind":"mouseClick"}],)"
        R"("evidence_role":"work","id":"a1","last_seen":"2026-03-04T09:15:02Z","observation_context_note":")"
            + note
            + R"(","surface":"com.example.crm","visible_text":"Stage: Proposal","window":"Deals \/ [EMAIL]"})"
              "\n"
              R"({"app":"CRM","at":"2026-03-04T09:15:09Z","evidence_role":"work","id":"a2",)"
              R"("last_seen":"2026-03-04T09:15:09Z","surface":"com.example.crm","visible_text":"Stage: Proposal",)"
              R"("window":"Deals \/ [EMAIL]"})");
    EXPECT_EQ(AnalysisInput(std::vector<Activity>{}).text, "");
}

TEST(AnalysisPlanTest, EqualTimestampsKeepTheGivenOrder)
{
    std::vector<Activity> given = equalWindows(4);
    given[0].timestamp = given[3].timestamp = given[2].timestamp;
    std::ranges::swap(given[0], given[1]);
    // Given: obs-11 (09:01), obs-10, obs-12, obs-13 (all 09:02).
    const std::vector<std::string> expected = {"obs-11", "obs-10", "obs-12", "obs-13"};
    EXPECT_EQ(ids(AnalysisInput(given).entries), expected);
    const AnalysisPlan plan(given, 24'000, "");
    EXPECT_EQ(ids(plan.selected), expected);
    ASSERT_EQ(plan.batches.size(), 1u);
    EXPECT_EQ(ids(plan.batches[0].entries), expected);
}

// Budgets are whole numbers of equal records: a total equal to the budget
// still fits, one byte less does not; batches of 6 or more overlap by two,
// of 3 to 5 by one, of 1 or 2 by none; the last observation alone ends it.
TEST(AnalysisPlanTest, CutsOverlappingBatchesWithinTheByteBudget)
{
    const std::vector<Activity> given = equalWindows(10);
    const std::vector<nlohmann::json> lines = jsonLines(ObservationCompression::text(given));
    const std::int64_t cost = static_cast<std::int64_t>(ObservationCompression::text({&given[0], 1}).size()) + 1;
    ASSERT_EQ(static_cast<std::int64_t>(ObservationCompression::text(given).size()) + 1,
        cost * static_cast<std::int64_t>(lines.size()));

    using Spans = std::vector<std::pair<int, int>>;
    struct Case {
        int count;
        std::int64_t budget;
        Spans expected;
    };
    const Case cases[] = {
        {10, 10 * cost, {{0, 9}}},
        {10, 6 * cost, {{0, 5}, {4, 9}}},
        {10, 7 * cost - 1, {{0, 5}, {4, 9}}},
        {10, 4 * cost, {{0, 3}, {3, 6}, {6, 9}}},
        {10, 3 * cost, {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 9}}},
        {5, 2 * cost, {{0, 1}, {2, 3}, {4, 4}}},
        {3, cost, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {2, -1, {{0, 0}, {1, 1}}},
        {1, 0, {{0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<Activity> entries(given.begin(), given.begin() + c.count);
        EXPECT_EQ(spans(AnalysisPlan(entries, c.budget, ""), given), c.expected)
            << c.count << " observations, budget " << c.budget << " (" << c.budget / cost << " records)";
    }
}

TEST(AnalysisPlanTest, AnOversizedRecordFormsABatchOfItsOwn)
{
    std::vector<Activity> given = equalWindows(3);
    given[0].text = std::string(30'000, 'x');
    EXPECT_EQ(spans(AnalysisPlan(given, 24'000, ""), given), (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}));
}

// A repeated screen costs its short delta line inside a batch, but a batch
// that opens with it carries its full record, since the model cannot rebuild
// a delta whose base is in another batch.
TEST(AnalysisPlanTest, ABatchOpensWithTheFullRecordOfItsFirstObservation)
{
    const std::string screen(600, 'w');
    std::vector<Activity> given = {
        storedObservation("full", timeAt(0), "Calc", "calc", "Sheet", screen),
        storedObservation("same-1", timeAt(1), "Calc", "calc", "Sheet", screen),
        storedObservation("same-2", timeAt(2), "Calc", "calc", "Sheet", screen),
        storedObservation("other", timeAt(3), "Mail", "mail", "Inbox", std::string(300, 'm')),
    };
    const std::string text = ObservationCompression::text(given);
    const std::vector<nlohmann::json> lines = jsonLines(text);
    ASSERT_FALSE(lines[2].contains("visible_text"));
    std::vector<std::int64_t> costs;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        costs.push_back(static_cast<std::int64_t>(end) + 1);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    ASSERT_GT(costs[3], costs[2]);

    // The first batch takes the full screen and one repeat; the second opens
    // at the other repeat, whose full record leaves no room for "other".
    const AnalysisPlan plan(given, costs[0] + costs[1], "");
    EXPECT_EQ(spans(plan, given), (std::vector<std::pair<int, int>>{{0, 1}, {2, 2}, {3, 3}}));
}

TEST(AnalysisPlanTest, LeavesExcludedObservationsOutOfEveryBatch)
{
    const Activity work = storedObservation("work", timeAt(0), "Calc", "calc", "Sheet", "Order 10 open");
    const Activity unreadable = storedObservation("unreadable", timeAt(1), "Calc", "calc", "Sheet", "");
    const Activity vault = storedObservation("vault", timeAt(2), "Bitwarden", "bitwarden", "Vault", "Logins");
    const Activity assistant = storedObservation("assistant", timeAt(3), "ChatGPT", "chatgpt", "ChatGPT", "Draft");

    const AnalysisPlan onlyExcluded({vault, unreadable}, 24'000, "");
    EXPECT_EQ(onlyExcluded.selected.size(), 2u);
    EXPECT_TRUE(onlyExcluded.entries().empty());
    EXPECT_EQ(onlyExcluded.workCount(), 0u);
    EXPECT_TRUE(onlyExcluded.batches.empty());
    EXPECT_EQ(onlyExcluded.text(), "");

    const AnalysisPlan mixed({assistant, vault, unreadable, work}, 24'000, "");
    EXPECT_EQ(ids(mixed.selected), (std::vector<std::string>{"work", "unreadable", "vault", "assistant"}));
    EXPECT_EQ(ids(mixed.entries()), (std::vector<std::string>{"work", "assistant"}));
    EXPECT_EQ(mixed.workCount(), 1u);
    ASSERT_EQ(mixed.batches.size(), 1u);
    EXPECT_EQ(ids(mixed.batches[0].entries), (std::vector<std::string>{"work", "assistant"}));
}

// Repeats of one window (written as differences against each other), an
// excluded observation between two of them, equal times given out of order,
// and screens long enough that a small budget cuts several batches.
std::vector<Activity> planLinesDay()
{
    const std::string screen = "Order 10 open\nCustomer Ada\n" + std::string(200, 'w');
    return {
        storedObservation("repeat-2", timeAt(2), "Calc", "calc", "Sheet", screen + "\nPaid"),
        storedObservation("repeat-1", timeAt(1), "Calc", "calc", "Sheet", screen),
        storedObservation("vault", timeAt(1, 30), "Bitwarden", "bitwarden", "Vault", "Logins"),
        storedObservation("mail", timeAt(3), "Mail", "mail", "Inbox", "Mail from owner@example.com"),
        storedObservation("same-time", timeAt(3), "Calc", "calc", "Sheet", screen),
        storedObservation("repeat-0", timeAt(0), "Calc", "calc", "Sheet", screen),
        storedObservation("token", timeAt(4), "Shell", "shell", "Terminal", "api_key=abcdef0123456789abcdef"),
        storedObservation("unreadable", timeAt(5), "Calc", "calc", "Sheet", ""),
        storedObservation("last", timeAt(6), "Calc", "calc", "Sheet", screen + "\nShipped"),
    };
}

TEST(AnalysisPlanTest, PlansFromLinesWrittenOnceEqualFreshPlansOfEveryConsecutivePart)
{
    const AnalysisPlanLines lines(planLinesDay());
    ASSERT_EQ(ids(lines.ordered), ids(AnalysisPlan(planLinesDay(), 24'000, "").selected));
    for (const std::int64_t budget : {std::int64_t{1}, std::int64_t{700}, std::int64_t{24'000}}) {
        for (std::size_t first = 0; first <= lines.ordered.size(); ++first) {
            for (std::size_t last = first; last <= lines.ordered.size(); ++last) {
                const std::vector<Activity> part(lines.ordered.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.ordered.begin() + static_cast<std::ptrdiff_t>(last));
                EXPECT_EQ(AnalysisPlan(lines, first, last, budget, "For owner@example.com"),
                    AnalysisPlan(part, budget, "For owner@example.com"))
                    << "budget " << budget << ", entries [" << first << ", " << last << ")";
            }
        }
    }
    // The small budgets really cut batches that open inside a window's repeats.
    EXPECT_GT(AnalysisPlan(lines, 0, lines.ordered.size(), 700, "").batches.size(), 2u);
}

TEST(AnalysisPlanTest, LinesFindTheConsecutiveEntriesOfARange)
{
    const AnalysisPlanLines lines(planLinesDay());
    struct Case {
        std::string start;
        std::string end;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {timeAt(0), timeAt(6), ids(lines.ordered)},
        {timeAt(1), timeAt(3), {"repeat-1", "vault", "repeat-2", "mail", "same-time"}},
        {timeAt(1, 1), timeAt(2, 59), {"vault", "repeat-2"}},
        {timeAt(6, 1), timeAt(9), {}},
        {timeAt(3), timeAt(2), {}},
    };
    for (const Case& c : cases) {
        const auto [first, last] = lines.within(*Date::fromISO8601(c.start), *Date::fromISO8601(c.end));
        EXPECT_EQ(ids({lines.ordered.begin() + static_cast<std::ptrdiff_t>(first),
                      lines.ordered.begin() + static_cast<std::ptrdiff_t>(last)}),
            c.ids)
            << c.start << " to " << c.end;
    }
}

TEST(AnalysisPlanTest, TextNumbersEachBatch)
{
    const std::vector<Activity> given = equalWindows(2);
    const AnalysisPlan plan(given, 0, "");
    ASSERT_EQ(plan.batches.size(), 2u);
    EXPECT_EQ(
        plan.text(), "BATCH 1\n" + AnalysisInput({given[0]}).text + "\n\nBATCH 2\n" + AnalysisInput({given[1]}).text);
}

// The cut counts characters, not bytes, and happens before redaction: an
// address past the cut is gone, one before it becomes the plain placeholder.
TEST(AnalysisPlanTest, ClarificationKeepsItsFirst2000CharactersRedacted)
{
    std::string accent;
    for (int i = 0; i < 1969; ++i)
        accent += "e\xCC\x81"; // one character of two code points
    const std::string head = "Contact jana@example.com about ";
    ASSERT_EQ(Text::graphemeCount(head + accent), 2000u);
    const std::string given = head + accent + " or owner@example.com" + std::string(479, 'z');
    ASSERT_EQ(Text::graphemeCount(given), 2500u);

    const AnalysisPlan plan({}, 24'000, given);
    EXPECT_EQ(plan.clarification, "Contact [EMAIL] about " + accent);
    EXPECT_TRUE(plan.batches.empty());
}

} // namespace
} // namespace skeinwell
