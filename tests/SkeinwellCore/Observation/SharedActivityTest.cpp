#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "tests/Support/ReviewFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::reviewEpoch;
using fixtures::reviewObservation;

Activity everyFieldObservation()
{
    Activity activity = reviewObservation("full", 0, 30);
    activity.title = "Orders / Shop \"admin\"";
    activity.text = "https://shop.example/orders\n\t\x01 \xC3\xBC \xFF";
    activity.samples = 3;
    activity.textWasTruncated = false;
    activity.capturedTextCharacterCount = 40;
    activity.fullTextDigest = std::string(64, 'f');
    activity.visualDigest = std::string(64, 'v');
    activity.ocrConfidence = 0.8f;
    activity.lowConfidenceFieldOCR = true;
    activity.visualEvidenceNeeded = false;
    ObservationControl control;
    control.role = "popup";
    control.label = "Status";
    control.value = "Paid/Sent";
    control.selected = true;
    control.enabled = false;
    control.observedAt = reviewEpoch + 0.125;
    ObservationControl bare;
    bare.role = "button";
    activity.controls = std::vector<ObservationControl>{control, bare};
    activity.interactions = std::vector<ObservationInteraction>{{"mouseClick", reviewEpoch + 1}};
    return activity;
}

TEST(SharedActivity, StoredBytesAreTheTreeWritersBytes)
{
    Activity negative = reviewObservation("n", -5, 12.5);
    negative.samples = -1;
    for (const Activity& activity : {reviewObservation("plain", 0, 10), everyFieldObservation(), negative}) {
        SCOPED_TRACE(activity.id);
        EXPECT_EQ(SharedActivity(activity).storedJson(), JsonWriter().write(activity.toJson()));
    }
}

TEST(SharedActivity, BytesAreEncodedOnceAndSharedByCopiesAndThreads)
{
    const SharedActivity entry(everyFieldObservation());
    std::vector<const char*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = SharedActivity(entry).storedJson().data(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const char* bytes : seen)
        EXPECT_EQ(bytes, entry.storedJson().data());
}

// Judged many at a time, on a few threads, each entry keeps its own
// verdict, and copies made before the judging see it.
TEST(SharedActivity, EachEntryKeepsItsOwnVerdictOfTheBuiltInTerms)
{
    Activity blank = reviewObservation("blank", 0, 10);
    blank.text = std::string(Activity::unreadableTextNotice);
    const struct {
        const char* name;
        Activity observation;
        bool excluded;
    } rows[] = {
        {"work", reviewObservation("work", 0, 10), false},
        {"a password manager", reviewObservation("vault", 0, 10, fixtures::ObservedKind::excluded), true},
        {"context", reviewObservation("chat", 0, 10, fixtures::ObservedKind::context), false},
        {"no readable text", blank, true},
    };
    std::vector<SharedActivity> entries;
    for (int i = 0; i < 400; ++i)
        entries.emplace_back(rows[i % std::size(rows)].observation);
    const std::vector<SharedActivity> copies = entries;
    entries[1].excludedFromReviewByDefault();

    judgeByDefaultAtOnce(entries);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const auto& row = rows[i % std::size(rows)];
        ASSERT_TRUE(copies[i].judgedByDefault()) << i;
        EXPECT_EQ(copies[i].excludedFromReviewByDefault(), row.excluded) << row.name << " at " << i;
    }
}

TEST(SharedActivityHistory, AMergeReplacesTheLastEntryAndLeavesCopiesAlone)
{
    std::vector<SharedActivity> history = sharedActivities({reviewObservation("a", 0, 10)});
    const std::vector<SharedActivity> before = history;
    const std::string bytesBefore(before.back().storedJson());
    Activity again = reviewObservation("a", 0, 0);
    again.id = "later";
    again.timestamp = reviewEpoch + 40;
    again.lastSeen = again.timestamp;

    ActivityHistory::append(again, history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].id(), "a");
    EXPECT_EQ(history[0]->lastSeen, reviewEpoch + 40);
    EXPECT_EQ(history[0]->samples, 2);
    EXPECT_EQ(history[0].storedJson(), JsonWriter().write(history[0]->toJson()));
    EXPECT_EQ(before[0]->lastSeen, reviewEpoch + 10);
    EXPECT_EQ(before[0].storedJson(), bytesBefore);
}

// The kept lists (reviewed, pending, history) are combined in one pass:
// repeats inside the first list, ties across lists, an undated entry and
// lists out of time order must come out as combining two at a time gives.
TEST(SharedActivityHistory, ThreeListsInOnePassMatchCombiningTwoAtATime)
{
    Activity undated = reviewObservation("u", 0, 5);
    undated.timestamp = Date{std::numeric_limits<double>::quiet_NaN()};
    const std::vector<SharedActivity> first = sharedActivities({reviewObservation("b", 50, 60),
        reviewObservation("a", 0, 10), reviewObservation("b", 50, 70), reviewObservation("b", 50, 70), undated});
    const std::vector<SharedActivity> second
        = sharedActivities({reviewObservation("c", 40, 55), reviewObservation("a", 0, 10), reviewObservation("b", 50, 65)});
    const std::vector<SharedActivity> third = sharedActivities(
        {reviewObservation("d", 40, 41), reviewObservation("c", 40, 54), reviewObservation("a", 0, 12)});

    const std::vector<SharedActivity> twoAtATime
        = PendingActivityHistory::combining(PendingActivityHistory::combining(first, second), third);
    const std::vector<SharedActivity> onePass = PendingActivityHistory::combining(first, second, third);
    ASSERT_EQ(onePass.size(), twoAtATime.size());
    const IndexedObservations indexed = PendingActivityHistory::combinedObservations(first, second, third);
    ASSERT_EQ(indexed.observations.size(), twoAtATime.size());
    ASSERT_EQ(indexed.indexByID.size(), twoAtATime.size());
    for (std::size_t i = 0; i < twoAtATime.size(); ++i) {
        SCOPED_TRACE(twoAtATime[i].id());
        EXPECT_TRUE(onePass[i].sharesEntryWith(twoAtATime[i])) << "the same entry wins, in the same place";
        EXPECT_EQ(indexed.observations[i], &*twoAtATime[i]);
        EXPECT_EQ(indexed.indexByID.at(twoAtATime[i].id()), i);
    }
}

TEST(SharedActivityHistory, SharedFormsFollowThePlainRules)
{
    const std::vector<Activity> first
        = {reviewObservation("b", 50, 60), reviewObservation("a", 0, 10), reviewObservation("b", 50, 70)};
    const std::vector<Activity> second = {reviewObservation("a", 0, 10), reviewObservation("c", 50, 55)};
    const std::vector<Activity> plain = PendingActivityHistory::combining(first, second);
    const std::vector<SharedActivity> shared
        = PendingActivityHistory::combining(sharedActivities(first), sharedActivities(second));
    EXPECT_EQ(activityValues(shared), plain);

    const Date now = reviewEpoch + ActivityHistory::retentionSeconds + 20;
    EXPECT_EQ(activityValues(ActivityHistory::prune(sharedActivities(plain), now)), ActivityHistory::prune(plain, now));

    for (const std::vector<Activity>& pending : {first, plain}) {
        std::string plainMessage;
        std::string sharedMessage;
        try {
            PendingActivityHistory::validate(pending);
        } catch (const AnalysisError& error) {
            plainMessage = error.what();
        }
        try {
            PendingActivityHistory::validate(sharedActivities(pending));
        } catch (const AnalysisError& error) {
            sharedMessage = error.what();
        }
        EXPECT_EQ(sharedMessage, plainMessage);
    }
}

} // namespace
} // namespace skeinwell
