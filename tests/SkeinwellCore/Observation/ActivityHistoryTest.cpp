#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"

namespace skeinwell {
namespace {

Activity screen(std::string id, double seconds, std::string text = "Open deals")
{
    return Activity(std::move(id), Date{seconds}, "CRM", "com.example.crm", "Deals", text);
}

TEST(ActivityHistoryTest, MergesOnlyWithinTheGapAfterLastSeen)
{
    struct Case {
        const char* name;
        double gap; // from the last entry's lastSeen
        std::string text;
        bool merges;
    };
    const Case cases[] = {
        {"same moment", 0, "Open deals", true},
        {"89.9 s", 89.9, "Open deals", true},
        {"90 s", 90, "Open deals", false},
        {"earlier than lastSeen", -0.1, "Open deals", false},
        {"another screen", 10, "Closed deals", false},
    };
    for (const Case& c : cases) {
        Activity first = screen("first", 1000);
        first.lastSeen = Date{1030};
        std::vector<Activity> history = {first};
        ActivityHistory::append(screen("second", 1030 + c.gap, c.text), history);
        EXPECT_EQ(history.size(), c.merges ? 1u : 2u) << c.name;
        EXPECT_EQ(history.front().samples, c.merges ? 2 : 1) << c.name;
    }
}

TEST(ActivityHistoryTest, MergeKeepsTheEntryAndTakesNewCaptureFields)
{
    Activity first = screen("first", 1000);
    first.controls = std::vector{ObservationControl{"popup", "Status", "Paid", {}, {}, Date{1000}}};
    first.ocrConfidence = 0.5f;
    first.lowConfidenceFieldOCR = true;
    first.interactions = std::vector<ObservationInteraction>{{"mouseClick", Date{999}}, {"mouseClick", Date{1001}}};

    Activity next = screen("next", 1050);
    next.controls = first.controls;
    next.controls->front().observedAt = Date{1050};
    next.ocrConfidence = 0.75f;
    next.interactions = std::vector<ObservationInteraction>{
        {"mouseClick", Date{1001}}, {"mouseClick", Date{1051}}, {"mouseClick", Date{1052}}};

    std::vector<Activity> history = {first};
    ActivityHistory::append(next, history);
    ASSERT_EQ(history.size(), 1u);
    const Activity& merged = history.front();
    EXPECT_EQ(merged.id, "first");
    EXPECT_EQ(merged.timestamp, Date{1000});
    EXPECT_EQ(merged.lastSeen, Date{1050});
    EXPECT_EQ(merged.samples, 2);
    EXPECT_EQ(merged.controls, first.controls);
    EXPECT_EQ(merged.ocrConfidence, 0.75f);
    EXPECT_EQ(merged.lowConfidenceFieldOCR, true);
    EXPECT_FALSE(merged.visualEvidenceNeeded);
    // Cues of both, windowed from the first timestamp to the new one.
    const std::vector<ObservationInteraction> cues
        = {{"mouseClick", Date{999}}, {"mouseClick", Date{1001}}, {"mouseClick", Date{1051}}};
    EXPECT_EQ(merged.interactions, cues);
}

TEST(ActivityHistoryTest, OnlyTheLastEntryMerges)
{
    std::vector<Activity> history;
    ActivityHistory::append(screen("a", 1000), history);
    ActivityHistory::append(screen("b", 1010, "Other screen"), history);
    ActivityHistory::append(screen("c", 1020), history);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history.back().id, "c");
}

TEST(ActivityHistoryTest, PruneByAgeThenCount)
{
    const double now = 10'000'000;
    const double week = 7 * 86'400;
    std::vector<Activity> aged = {screen("old", now - week - 1), screen("edge", now - week), screen("new", now)};
    aged.front().lastSeen = Date{std::nan("")};
    const auto kept = ActivityHistory::prune(aged, Date{now});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.front().id, "edge");

    // A capture time that is not finite must not empty the history.
    std::vector<Activity> history = {screen("kept", now)};
    ActivityHistory::append(screen("odd", std::nan(""), "odd screen"), history);
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(ActivityHistory::prune(history, Date{INFINITY}).size(), 2u);

    std::vector<Activity> full;
    for (int i = 0; i < 2000; ++i)
        full.push_back(screen("e" + std::to_string(i), now - 100 + i * 0.01, "screen " + std::to_string(i)));
    ActivityHistory::append(screen("last", now + 50, "final"), full);
    ASSERT_EQ(full.size(), 2000u);
    EXPECT_EQ(full.front().id, "e1");
    EXPECT_EQ(full.back().id, "last");
}

Activity pendingEntry(std::size_t index, std::size_t textBytes = 0)
{
    Activity entry;
    entry.id = "p" + std::to_string(100000 + index); // 7 bytes
    entry.timestamp = Date{1000.0 + static_cast<double>(index)};
    entry.lastSeen = entry.timestamp;
    entry.text = std::string(textBytes, 'x');
    return entry;
}

std::string validationMessage(const std::vector<Activity>& pending)
{
    try {
        PendingActivityHistory::validate(pending);
        return "";
    } catch (const AnalysisError& error) {
        return error.message();
    }
}

TEST(ActivityHistoryTest, ValidateCountAndEntryRules)
{
    const std::string capacity(PendingActivityHistory::capacityFailure);
    const std::string unreadable(PendingActivityHistory::readFailure);
    auto listOf = [](std::size_t count) {
        std::vector<Activity> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(pendingEntry(i));
        return list;
    };
    EXPECT_EQ(validationMessage({}), "");
    EXPECT_EQ(validationMessage(listOf(32'000)), "");
    EXPECT_EQ(validationMessage(listOf(32'001)), capacity);

    struct Case {
        const char* name;
        void (*change)(Activity&);
        std::string message;
    };
    const Case cases[] = {
        {"empty id", [](Activity& a) { a.id.clear(); }, unreadable},
        {"duplicate id", [](Activity& a) { a.id = "p100000"; }, unreadable},
        {"timestamp not finite", [](Activity& a) { a.timestamp = Date{INFINITY}; }, unreadable},
        {"lastSeen not a number", [](Activity& a) { a.lastSeen = Date{std::nan("")}; }, unreadable},
        {"lastSeen before timestamp", [](Activity& a) { a.lastSeen = a.timestamp - 1; }, unreadable},
        {"no samples", [](Activity& a) { a.samples = 0; }, unreadable},
        {"four controls",
            [](Activity& a) {
                a.controls = std::vector(4, ObservationControl{"button", "x", {}, {}, {}, {}});
            },
            capacity},
        {"nine cues",
            [](Activity& a) {
                a.interactions = std::vector(9, ObservationInteraction{"mouseClick", Date{1}});
            },
            capacity},
        {"three controls and eight cues",
            [](Activity& a) {
                a.controls = std::vector(3, ObservationControl{"button", "x", {}, {}, {}, {}});
                a.interactions = std::vector(8, ObservationInteraction{"mouseClick", Date{1}});
            },
            ""},
    };
    for (const Case& c : cases) {
        std::vector<Activity> list = listOf(3);
        c.change(list[1]);
        EXPECT_EQ(validationMessage(list), c.message) << c.name;
    }

    // The first failing entry decides the message, and an id fails where it
    // occurs again, not where it first occurs.
    const struct {
        std::size_t renamed;
        std::size_t namedAfter;
        std::size_t crowdedAt;
        const std::string& message;
    } order[] = {
        {998, 0, 999, unreadable},
        {999, 0, 998, capacity},
        {500, 999, 700, capacity},
        {999, 500, 999, unreadable},
        {999, 500, 998, capacity},
        {4, 3, 900, unreadable},
    };
    for (const auto& o : order) {
        std::vector<Activity> list = listOf(1000);
        list[o.renamed].id = list[o.namedAfter].id;
        list[o.crowdedAt].controls = std::vector(4, ObservationControl{"button", "x", {}, {}, {}, {}});
        EXPECT_EQ(validationMessage(list), o.message) << o.renamed << " named after " << o.namedAfter;
    }
}

TEST(ActivityHistoryTest, ValidateEstimatedBytesUpToTheLimit)
{
    // 512 + 6 × (7 id bytes + 21,241 text bytes) = 128,000 per entry; 2000
    // entries make exactly 256,000,000.
    std::vector<Activity> list;
    for (std::size_t i = 0; i < 2000; ++i)
        list.push_back(pendingEntry(i, 21'241));
    EXPECT_EQ(validationMessage(list), "");
    list.back().text += 'x';
    EXPECT_EQ(validationMessage(list), std::string(PendingActivityHistory::capacityFailure));

    // Controls and cues count with their own overheads: the first entry costs
    // 512 + 6×7 + (256 + 6×8) + (128 + 6×10) = 1046, 1998 cost 128,000 each,
    // and a last entry of 512 + 6 × (7 + 42,400) = 254,954 meets the limit.
    std::vector<Activity> withContext(1, pendingEntry(0));
    withContext.front().controls = std::vector{ObservationControl{"popup", "ab", "c", {}, {}, {}}};
    withContext.front().interactions = std::vector{ObservationInteraction{"mouseClick", Date{1}}};
    for (std::size_t i = 1; i < 1999; ++i)
        withContext.push_back(pendingEntry(i, 21'241));
    withContext.push_back(pendingEntry(1999, 42'400));
    EXPECT_EQ(validationMessage(withContext), "");
    withContext.back().text += 'x';
    EXPECT_EQ(validationMessage(withContext), std::string(PendingActivityHistory::capacityFailure));
}

TEST(ActivityHistoryTest, CombiningByIdAndLastSeen)
{
    auto entry = [](std::string id, double timestamp, double lastSeen, std::string app) {
        Activity a = screen(std::move(id), timestamp);
        a.lastSeen = Date{lastSeen};
        a.app = std::move(app);
        return a;
    };
    const std::vector<Activity> first = {
        entry("b", 20, 30, "first"),
        entry("a", 20, 25, "first"),
        entry("b", 20, 28, "first-repeat-older"),
        entry("c", 10, 40, "first"),
        entry("c", 10, 40, "first-repeat-tie"),
        entry("d", 5, 50, "first"),
    };
    const std::vector<Activity> second = {
        entry("a", 20, 25, "second-tie"),
        entry("c", 10, 39, "second-older"),
        entry("d", 5, 51, "second-newer"),
        entry("e", 1, 1, "second-new"),
    };
    const auto combined = PendingActivityHistory::combining(first, second);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const Activity& a : combined)
        seen.emplace_back(a.id, a.app);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"e", "second-new"},
        {"d", "second-newer"},
        {"c", "first-repeat-tie"},
        {"a", "second-tie"},
        {"b", "first"},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace skeinwell
