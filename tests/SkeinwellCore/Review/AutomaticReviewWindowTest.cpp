#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "tests/Support/ReviewFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::ObservedKind;
using fixtures::reviewEpoch;
using fixtures::reviewObservation;
namespace Window = AutomaticReviewWindow;

constexpr std::int64_t standardBytes = Window::maximumBytes;
constexpr std::int64_t standardCount = Window::maximumNewObservations;

std::string windowID(int i) { return "w" + std::to_string(1000 + i); }

std::vector<std::string> windowEntryIDs(const Window::Window& window)
{
    std::vector<std::string> ids;
    for (const Activity& entry : window.entries)
        ids.push_back(entry.id);
    return ids;
}

// The new ids of each window of a plan.
std::vector<std::set<std::string>> planned(std::span<const Activity> pending, std::span<const Activity> context,
    std::int64_t bytes = standardBytes, std::int64_t count = standardCount)
{
    std::vector<std::set<std::string>> out;
    for (const Window::Window& window : Window::plan(pending, context, bytes, count))
        out.push_back(window.newObservationIDs);
    return out;
}

std::string cutFailure(const std::function<void()>& cut)
{
    try {
        cut();
        return "";
    } catch (const AnalysisError& error) {
        return error.message();
    }
}

TEST(AutomaticReviewWindow, CutsAtSixtyNewObservations)
{
    std::vector<Activity> pending;
    for (int i = 60; i >= 0; --i)
        pending.push_back(reviewObservation(windowID(i), i * 5.0, i * 5.0 + 2));
    const std::optional<Window::Window> first
        = Window::firstAnalyzableWindow(pending, {}, standardBytes, standardCount, std::nullopt, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->newObservationIDs.size(), 60u);
    EXPECT_EQ(first->entries.front().id, windowID(0));
    EXPECT_EQ(first->workCount(), 60u);
    EXPECT_EQ(first->compressedBytes, ObservationCompression::text(first->entries).size());
    const auto windows = planned(pending, {});
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1], (std::set<std::string>{windowID(60)}));

    EXPECT_FALSE(Window::firstAnalyzableWindow({}, {}, standardBytes, standardCount, reviewEpoch, std::nullopt));
    EXPECT_TRUE(Window::plan({}, {}, standardBytes, standardCount).empty());
}

TEST(AutomaticReviewWindow, APauseOfMoreThanFifteenMinutesStartsANewWindow)
{
    for (const double pause : {900.0, 901.0}) {
        const std::vector<Activity> pending = {
            reviewObservation("a", 0, 10),
            reviewObservation("b", 10 + pause, 20 + pause),
        };
        EXPECT_EQ(planned(pending, {}).size(), pause > 900 ? 2u : 1u) << pause;
    }
}

TEST(AutomaticReviewWindow, ACutBeforeWorkMovesBackToTheWindowsOnlyWorkObservation)
{
    const std::vector<Activity> pending = {
        reviewObservation("0-chat", 0, 5, ObservedKind::context),
        reviewObservation("1-work", 10, 15),
        reviewObservation("2-chat", 20, 25, ObservedKind::context),
        reviewObservation("3-chat", 30, 35, ObservedKind::context),
        reviewObservation("4-work", 40, 45),
        reviewObservation("5-chat", 50, 55, ObservedKind::context),
    };
    EXPECT_EQ(planned(pending, {}, standardBytes, 4),
        (std::vector<std::set<std::string>>{{"0-chat"}, {"1-work", "2-chat", "3-chat", "4-work"}, {"5-chat"}}));
    // With the next work observation beyond the pause limit the cut stays.
    std::vector<Activity> paused = pending;
    paused[4] = reviewObservation("4-work", 1000, 1005);
    paused[5] = reviewObservation("5-chat", 1010, 1015, ObservedKind::context);
    EXPECT_EQ(planned(paused, {}, standardBytes, 4),
        (std::vector<std::set<std::string>>{{"0-chat", "1-work", "2-chat", "3-chat"}, {"4-work", "5-chat"}}));
    // The first window with two work observations is the moved one.
    const std::optional<Window::Window> first
        = Window::firstAnalyzableWindow(pending, {}, standardBytes, 4, std::nullopt, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(windowEntryIDs(*first), (std::vector<std::string>{"1-work", "2-chat", "3-chat", "4-work"}));
}

TEST(AutomaticReviewWindow, ContextRepresentativesAreRecentDistinctAndBounded)
{
    const Activity anchor = reviewObservation("anchor", 10'000, 10'010);
    std::vector<Activity> context = {
        reviewObservation("ended 901 s before", 9000, 10'000 - 901, ObservedKind::work, "Invoices"),
        reviewObservation("ended 900 s before", 9000, 10'000 - 900, ObservedKind::work, "Customers"),
        reviewObservation("older same surface", 9000, 9990, ObservedKind::work, "Tally form"),
        reviewObservation("newer same surface", 9000, 9995, ObservedKind::work, "Tally form"),
        reviewObservation("excluded", 9000, 9999, ObservedKind::excluded, "Vault"),
        reviewObservation("anchor", 9000, 9999, ObservedKind::work, "Itself"),
        reviewObservation("pending later", 9000, 9999, ObservedKind::work, "Later"),
        reviewObservation("pending earlier", 9000, 9999, ObservedKind::work, "Earlier"),
        reviewObservation("ends after the anchor began", 9000, 10'001, ObservedKind::work, "After"),
    };
    const std::unordered_map<std::string, Date> pendingTimes = {
        {"anchor", anchor.timestamp},
        {"pending later", anchor.timestamp},
        {"pending earlier", anchor.timestamp - 1},
    };
    std::vector<std::string> chosen;
    for (const Activity& entry : Window::representatives(context, anchor, pendingTimes, 16'000))
        chosen.push_back(entry.id);
    EXPECT_EQ(chosen, (std::vector<std::string>{"ended 900 s before", "newer same surface", "pending earlier"}));

    // At most eight, newest first, within the budget.
    context.clear();
    for (int i = 0; i < 12; ++i)
        context.push_back(reviewObservation(windowID(i), 9000 + i, 9100 + i, ObservedKind::work, "Page " + windowID(i)));
    const std::vector<Activity> eight = Window::representatives(context, anchor, {}, 16'000);
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight.front().id, windowID(4));
    EXPECT_EQ(eight.back().id, windowID(11));
    const std::size_t one = ObservationCompression::text(std::span(&context[11], 1)).size();
    const std::vector<Activity> two = Window::representatives(context, anchor, {}, static_cast<std::int64_t>(2 * one + 1));
    EXPECT_EQ(two.size(), 2u);
}

TEST(AutomaticReviewWindow, WindowsCarryTheirContextInFront)
{
    const std::vector<Activity> context = {reviewObservation("earlier", -100, -10, ObservedKind::work, "Inbox")};
    const std::vector<Activity> pending = {reviewObservation("a", 0, 10), reviewObservation("b", 20, 30)};
    const std::optional<Window::Window> first
        = Window::firstAnalyzableWindow(pending, context, standardBytes, standardCount, std::nullopt, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(windowEntryIDs(*first), (std::vector<std::string>{"earlier", "a", "b"}));
    EXPECT_EQ(first->newObservationIDs, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(first->workCount(), 3u);
}

TEST(AutomaticReviewWindow, GrowsByEachLinesCostAndNeverPassesTheLimit)
{
    // Screens of one window whose text changes a little each time are written
    // as changes against the line before; the running size must match the
    // whole text at every cut.
    std::vector<Activity> pending;
    std::string text;
    for (int i = 0; i < 120; ++i) {
        text += "Row " + std::to_string(i) + ": order " + std::to_string(5000 + i * 7) + " paid\n";
        Activity entry = reviewObservation(windowID(i), i * 10.0, i * 10.0 + 5);
        entry.text = text;
        pending.push_back(entry);
    }
    for (const std::int64_t limit : {4000, 9000, 48'000}) {
        std::set<std::string> covered;
        for (const Window::Window& window : Window::plan(pending, {}, limit, standardCount)) {
            EXPECT_LE(window.compressedBytes, static_cast<std::size_t>(limit));
            EXPECT_EQ(window.compressedBytes, ObservationCompression::text(window.entries).size());
            covered.insert(window.newObservationIDs.begin(), window.newObservationIDs.end());
        }
        EXPECT_EQ(covered.size(), pending.size()) << limit;
    }
    const std::size_t firstLine = Window::recordBytes(pending[1], nullptr);
    EXPECT_LT(Window::recordBytes(pending[1], &pending[0]), firstLine);
}

TEST(AutomaticReviewWindow, RecentWorkComesBeforeAnOldBacklog)
{
    const Date now = reviewEpoch + 20'000;
    std::vector<Activity> pending = {
        reviewObservation("old-1", 0, 10),
        reviewObservation("old-2", 20, 30),
        reviewObservation("recent-1", 19'000, 19'010),
        reviewObservation("recent-2", 19'020, 19'030),
    };
    const auto firstIDs = [&](std::optional<Date> reviewed) {
        const auto window = Window::firstAnalyzableWindow(pending, {}, standardBytes, standardCount, now, reviewed);
        return window ? windowEntryIDs(*window) : std::vector<std::string>();
    };
    EXPECT_EQ(firstIDs(std::nullopt), (std::vector<std::string>{"recent-1", "recent-2"}));
    EXPECT_EQ(firstIDs(now - 3601), (std::vector<std::string>{"recent-1", "recent-2"}));
    EXPECT_EQ(firstIDs(now - 600), (std::vector<std::string>{"old-1", "old-2"}));
    // A recent run without two work observations falls back to the backlog.
    pending[3] = reviewObservation("recent-2", 19'020, 19'030, ObservedKind::context);
    EXPECT_EQ(firstIDs(std::nullopt), (std::vector<std::string>{"old-1", "old-2"}));
    // The run ends at a long pause, even within the hour.
    pending[3] = reviewObservation("recent-2", 17'000, 17'010);
    pending[2] = reviewObservation("recent-1", 19'000, 19'010);
    pending.push_back(reviewObservation("recent-3", 19'020, 19'030));
    EXPECT_EQ(firstIDs(std::nullopt), (std::vector<std::string>{"recent-1", "recent-3"}));
}

TEST(AutomaticReviewWindow, FailsOnABrokenQueueOrAnOversizedObservation)
{
    const std::string queue(Window::queueMessage);
    const std::string size(Window::sizeMessage);
    const std::vector<Activity> twins = {reviewObservation("a", 0, 1), reviewObservation("a", 5, 6)};
    const std::vector<Activity> sound = {reviewObservation("a", 0, 1), reviewObservation("b", 5, 6)};
    Activity huge = reviewObservation("huge", 10, 11);
    huge.title = "Export";
    huge.text = std::string(48'001, 'x');
    const std::vector<Activity> withHuge = {sound[0], sound[1], huge};

    EXPECT_EQ(cutFailure([&] { Window::plan(twins, {}, standardBytes, standardCount); }), queue);
    EXPECT_EQ(cutFailure([&] { Window::plan(sound, {}, 0, standardCount); }), queue);
    EXPECT_EQ(cutFailure([&] { Window::plan(sound, {}, standardBytes, 0); }), queue);
    EXPECT_EQ(cutFailure([&] { Window::plan({}, {}, 0, 0); }), queue);
    EXPECT_EQ(cutFailure([&] { Window::plan(withHuge, {}, standardBytes, standardCount); }), size);
    EXPECT_EQ(cutFailure([&] {
        Window::firstAnalyzableWindow(std::vector{huge}, {}, standardBytes, standardCount, std::nullopt, std::nullopt);
    }),
        size);
    // Observations before the oversized one still form their window.
    EXPECT_EQ(cutFailure([&] {
        Window::firstAnalyzableWindow(withHuge, {}, standardBytes, standardCount, std::nullopt, std::nullopt);
    }),
        "");
    EXPECT_EQ(cutFailure([&] {
        Window::firstAnalyzableWindow(twins, {}, standardBytes, standardCount, reviewEpoch + 10'000, std::nullopt);
    }),
        queue);
}

TEST(AutomaticReviewWindow, RequiresPartitionForTooManyOrTooLargeEntries)
{
    std::vector<Activity> sixtyOne;
    for (int i = 0; i < 61; ++i)
        sixtyOne.push_back(reviewObservation(windowID(i), i, i));
    EXPECT_TRUE(Window::requiresPartition(sixtyOne, standardBytes, standardCount));
    sixtyOne.pop_back();
    EXPECT_FALSE(Window::requiresPartition(sixtyOne, standardBytes, standardCount));
    EXPECT_TRUE(Window::requiresPartition(sixtyOne, 0, standardCount));
    EXPECT_TRUE(Window::requiresPartition(sixtyOne, standardBytes, 0));
    const std::int64_t bytes = static_cast<std::int64_t>(ObservationCompression::text(sixtyOne).size());
    EXPECT_FALSE(Window::requiresPartition(sixtyOne, bytes, standardCount));
    EXPECT_TRUE(Window::requiresPartition(sixtyOne, bytes - 1, standardCount));
}

} // namespace
} // namespace skeinwell
