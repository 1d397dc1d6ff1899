#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "SkeinwellStorage/ExclusionVerdicts.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::idsOf;
using fixtures::reviewEpoch;
using fixtures::reviewObservation;
using Ids = std::vector<std::string>;

// A queue of two pending observations, both admitted.
SavedState queuedState()
{
    SavedState state;
    state.activities = sharedActivities({reviewObservation("a", 0, 10), reviewObservation("b", 100, 110)});
    state.pendingActivities = state.activities;
    state.automaticObservationIDs = Ids{"a", "b"};
    return state;
}

ObservationControl saveButton()
{
    ObservationControl control;
    control.role = "button";
    control.label = "Save";
    return control;
}

// What the queue's entries add up to, worked out from scratch.
std::int64_t queueTotal(const SavedState& state)
{
    std::int64_t total = 0;
    for (const SharedActivity& entry : state.pendingActivities.value_or(SavedState::Observations()))
        total += PendingActivityHistory::estimatedEntryBytes(*entry);
    return total;
}

std::optional<Date> earliestLastSeen(const SavedState& state)
{
    std::optional<Date> earliest;
    for (const SharedActivity& entry : state.activities)
        earliest = earliest ? std::min(*earliest, entry->lastSeen) : entry->lastSeen;
    return earliest;
}

// What a caller that recorded every capture into the state would keep at best.
SavedState::RecordingBounds exactBounds(const SavedState& state)
{
    return {queueTotal(state), earliestLastSeen(state)};
}

Activity sameScreenAs(const Activity& earlier, std::string id, double start)
{
    Activity again = earlier;
    again.id = std::move(id);
    again.timestamp = reviewEpoch + start;
    again.lastSeen = again.timestamp;
    return again;
}

TEST(SavedStateRecording, RepeatedScreenMergesUnlessANewVisitStarts)
{
    const Activity first = reviewObservation("first", 0, 0);
    for (const bool newVisit : {false, true}) {
        SCOPED_TRACE(newVisit);
        SavedState state;
        state.recordObservation(first, true, false, reviewEpoch);
        const Activity recorded = state.recordObservation(sameScreenAs(first, "second", 30), true, newVisit, reviewEpoch + 30);
        if (newVisit) {
            EXPECT_EQ(idsOf(state.activities), (Ids{"first", "second"}));
            EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"first", "second"}));
        } else {
            EXPECT_EQ(recorded.id, "first");
            EXPECT_EQ(recorded.lastSeen, reviewEpoch + 30);
            EXPECT_EQ(idsOf(state.activities), (Ids{"first"}));
            ASSERT_EQ(idsOf(state.pendingActivities), (Ids{"first"}));
            EXPECT_EQ((*state.pendingActivities)[0]->lastSeen, reviewEpoch + 30);
            EXPECT_EQ(state.automaticObservationIDs, (Ids{"first"}));
        }
        fixtures::expectStreamMatchesTree(state);
    }
}

TEST(SavedStateRecording, ARevisionTheCheckpointHoldsGoesToTheReviewedList)
{
    SavedState state = queuedState();
    const Activity seen = reviewObservation("c", 200, 210);
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(std::vector<Activity>{seen});
    state.backgroundReviewCheckpoint = checkpoint;

    state.recordObservation(seen, true, false, reviewEpoch + 210);
    EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"a", "b"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), (Ids{"c"}));
    EXPECT_EQ(state.automaticObservationIDs, (Ids{"a", "b", "c"}));
}

TEST(SavedStateRecording, PlacesAnObservationInTheQueueByTimeAndId)
{
    const struct {
        const char* name;
        Activity recorded;
        Ids pending;
    } cases[] = {
        {"later appends", reviewObservation("c", 200, 210), {"a", "b", "c"}},
        {"earlier merges in order", reviewObservation("c", 50, 60), {"a", "c", "b"}},
        {"same time, smaller id", reviewObservation("0", 100, 105), {"a", "0", "b"}},
        {"same time, larger id", reviewObservation("c", 100, 105), {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState state = queuedState();
        state.recordObservation(c.recorded, true, false, reviewEpoch + 210);
        EXPECT_EQ(idsOf(state.pendingActivities), c.pending);
        fixtures::expectStreamMatchesTree(state);
    }
}

TEST(SavedStateRecording, ANewerRevisionReplacesTheQueuedOneAndAnOlderOneDoesNot)
{
    SavedState state = queuedState();
    state.pendingActivities = sharedActivities({reviewObservation("a", 0, 10), reviewObservation("b", 100, 500)});
    state.recordObservation(reviewObservation("b", 100, 400), true, true, reviewEpoch + 400);
    EXPECT_EQ((*state.pendingActivities)[1]->lastSeen, reviewEpoch + 500);
    state.recordObservation(reviewObservation("a", 0, 600), true, true, reviewEpoch + 600);
    EXPECT_EQ((*state.pendingActivities)[0]->lastSeen, reviewEpoch + 600);
}

// A caller that keeps the queue's total across captures gets it moved along
// by each kind of change a capture makes.
TEST(SavedStateRecording, AKeptQueueTotalFollowsEachCapture)
{
    SavedState state = queuedState();
    const Activity reviewedRevision
        = reviewObservation("c", 200, 230, fixtures::ObservedKind::work, "Invoice 7 - Shop admin");
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(std::vector<Activity>{reviewedRevision});
    state.backgroundReviewCheckpoint = checkpoint;
    const struct {
        const char* name;
        Activity recorded;
        bool permitted;
        Ids pending;
    } captures[] = {
        {"a new id at the end, added up", reviewObservation("c", 200, 210), true, {"a", "b", "c"}},
        {"a newer revision", reviewObservation("b", 100, 120), true, {"a", "b", "c"}},
        {"an older revision", reviewObservation("b", 100, 115), true, {"a", "b", "c"}},
        {"a new id by its time", reviewObservation("0", 50, 60), true, {"a", "0", "b", "c"}},
        {"not permitted", reviewObservation("d", 300, 310), false, {"a", "0", "b", "c"}},
        {"a reviewed revision", reviewedRevision, true, {"a", "0", "b"}},
    };
    SavedState::RecordingBounds kept;
    for (const auto& capture : captures) {
        SCOPED_TRACE(capture.name);
        state.recordObservation(capture.recorded, capture.permitted, true, reviewEpoch + 400, &kept);
        EXPECT_EQ(idsOf(state.pendingActivities), capture.pending);
        EXPECT_EQ(kept.queueEstimate, queueTotal(state));
    }
}

// The queue's limits, reached by a capture, whether or not its total is kept.
TEST(SavedStateRecording, ACaptureThatTakesTheQueuePastALimitFails)
{
    SavedState fullCount = queuedState();
    for (std::size_t i = fullCount.pendingActivities->size(); i < PendingActivityHistory::maximumEntries; ++i) {
        const SharedActivity entry(reviewObservation("p-" + std::to_string(100'000 + i), 100, 110));
        fullCount.pendingActivities->push_back(entry);
        fullCount.automaticObservationIDs->push_back(entry.id());
    }
    // One entry whose text brings the total to just under the limit.
    SavedState fullSize = queuedState();
    Activity large = reviewObservation("large", 150, 160);
    large.text.clear();
    const std::int64_t room = PendingActivityHistory::maximumEstimatedBytes - queueTotal(fullSize)
        - PendingActivityHistory::estimatedEntryBytes(large);
    large.text.assign(static_cast<std::size_t>(room / 6), 'x');
    fullSize.pendingActivities->push_back(SharedActivity(large));
    fullSize.automaticObservationIDs->push_back("large");
    ASSERT_LE(queueTotal(fullSize), PendingActivityHistory::maximumEstimatedBytes);
    for (const SavedState* full : {&fullCount, &fullSize}) {
        for (const bool totalKept : {false, true}) {
            SCOPED_TRACE(testing::Message() << (full == &fullCount ? "count" : "size") << ", total kept " << totalKept);
            SavedState state = *full;
            const SavedState::RecordingBounds keptBefore
                = totalKept ? exactBounds(state) : SavedState::RecordingBounds();
            SavedState::RecordingBounds kept = keptBefore;
            try {
                state.recordObservation(reviewObservation("c", 200, 210), true, true, reviewEpoch + 210, &kept);
                ADD_FAILURE() << "recorded";
            } catch (const AnalysisError& error) {
                EXPECT_EQ(error.what(), PendingActivityHistory::capacityFailure);
            }
            EXPECT_EQ(state.pendingActivities->size(), full->pendingActivities->size());
            EXPECT_EQ(state.automaticObservationIDs, full->automaticObservationIDs);
            EXPECT_EQ(state.activities.size(), full->activities.size());
            EXPECT_EQ(kept, keptBefore);
        }
    }
}

TEST(SavedStateRecording, WithoutPermissionOrForAnExcludedScreenOnlyTheHistoryGrows)
{
    const struct {
        const char* name;
        bool permitted;
        Activity recorded;
    } cases[] = {
        {"not permitted", false, reviewObservation("c", 200, 210)},
        {"password manager", true, reviewObservation("c", 200, 210, fixtures::ObservedKind::excluded)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState state = queuedState();
        state.pendingActivities.reset(); // rebuilt from the history first
        state.recordObservation(c.recorded, c.permitted, false, reviewEpoch + 210);
        EXPECT_EQ(idsOf(state.activities), (Ids{"a", "b", "c"}));
        EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"a", "b"}));
        EXPECT_EQ(state.automaticObservationIDs, (Ids{"a", "b"}));
    }
}

// One capture recorded into a state, as a row of the recording tables.
struct Recording {
    const char* name;
    SavedState state;
    Activity recorded;
    bool newVisit;
    Date now;
};

TEST(SavedStateRecording, AFailureLeavesTheStateAsItWas)
{
    Activity tooManyControls = reviewObservation("c", 200, 210);
    tooManyControls.controls = std::vector<ObservationControl>(4, saveButton());
    Activity withoutID = reviewObservation("", 200, 210);
    const struct {
        Recording recording;
        std::string_view message;
    } cases[] = {
        {{"pruned at once", queuedState(), reviewObservation("c", 0, 1), true, reviewEpoch + 30 * 86'400.0},
            SavedState::recordFailure},
        {{"queue over its limits", queuedState(), tooManyControls, false, reviewEpoch + 210},
            PendingActivityHistory::capacityFailure},
        {{"entry the queue cannot hold", queuedState(), withoutID, false, reviewEpoch + 210},
            PendingActivityHistory::readFailure},
    };
    for (const auto& [c, message] : cases) {
        SCOPED_TRACE(c.name);
        SavedState state = c.state;
        state.pendingActivities.reset(); // the failed call also reconciled first
        const std::string before = state.encoded();
        try {
            state.recordObservation(c.recorded, true, c.newVisit, c.now);
            ADD_FAILURE() << "recorded";
        } catch (const AnalysisError& error) {
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_EQ(state.encoded(), before);
    }
}

// A queue one click short of its size limit, whose newest entry is the
// history's last: a capture merging into it with a click takes it past.
SavedState fullToTheLastClick()
{
    SavedState state = queuedState();
    Activity large = reviewObservation("large", 50, 60);
    large.text.clear();
    state.pendingActivities->insert(state.pendingActivities->begin() + 1, SharedActivity(large));
    state.automaticObservationIDs->push_back("large");
    const std::int64_t room = PendingActivityHistory::maximumEstimatedBytes - queueTotal(state) - 100;
    large.text.assign(static_cast<std::size_t>(room / 6), 'x');
    (*state.pendingActivities)[1] = SharedActivity(large);
    return state;
}

// queuedState() whose history starts with an entry that any capture's prune
// drops: it was last seen eight days before the others.
SavedState weekOldEntryFirst()
{
    SavedState state = queuedState();
    state.activities.insert(
        state.activities.begin(), SharedActivity(reviewObservation("old", -9 * 86'400.0, -8 * 86'400.0)));
    return state;
}

Activity withClickAt(Activity activity, double at)
{
    activity.interactions
        = std::vector<ObservationInteraction>{{std::string(ObservationInteraction::mouseClick), reviewEpoch + at}};
    return activity;
}

// A queue already read is checked only where the capture changed it; the
// same failures still leave everything as it was, the history included:
// its last entry, which a merge replaced, and the old entries its prune
// would have dropped.
TEST(SavedStateRecording, AFailureOnAQueueAlreadyReadLeavesTheStateAsItWas)
{
    Activity tooManyControls = reviewObservation("c", 200, 210);
    tooManyControls.controls = std::vector<ObservationControl>(4, saveButton());
    Activity badTimes = reviewObservation("c", 200, 210);
    badTimes.lastSeen = badTimes.timestamp - 1;
    // Replaces the queued entry of its id, which then fails.
    Activity newerRevision = reviewObservation("b", 100, 120);
    newerRevision.controls = std::vector<ObservationControl>(4, saveButton());
    SavedState withoutIDs = queuedState();
    withoutIDs.automaticObservationIDs.reset();
    const SavedState withAWeekOldEntry = weekOldEntryFirst();
    const SavedState full = fullToTheLastClick();
    const struct {
        const char* name;
        SavedState state;
        Activity recorded;
        std::string_view message;
    } cases[] = {
        {"too many controls", queuedState(), tooManyControls, PendingActivityHistory::capacityFailure},
        {"last seen before it began", queuedState(), badTimes, PendingActivityHistory::readFailure},
        {"a newer revision of a queued entry", queuedState(), newerRevision, PendingActivityHistory::capacityFailure},
        {"no ids listed yet", withoutIDs, tooManyControls, PendingActivityHistory::capacityFailure},
        {"an entry the capture's prune would drop", withAWeekOldEntry, tooManyControls,
            PendingActivityHistory::capacityFailure},
        {"merged into the history's last entry", full,
            withClickAt(sameScreenAs(*full.activities.back(), "b-again", 115), 112),
            PendingActivityHistory::capacityFailure},
    };
    for (const auto& c : cases) {
        for (const bool totalKept : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", total kept " << totalKept);
            SavedState state = c.state;
            ASSERT_TRUE(state.pendingActivities);
            const std::string before = state.encoded();
            const SavedState::RecordingBounds keptBefore
                = totalKept ? exactBounds(state) : SavedState::RecordingBounds();
            SavedState::RecordingBounds kept = keptBefore;
            try {
                state.recordObservation(c.recorded, true, false, reviewEpoch + 210, &kept);
                ADD_FAILURE() << "recorded";
            } catch (const AnalysisError& error) {
                EXPECT_EQ(error.what(), c.message);
            }
            EXPECT_EQ(state.encoded(), before);
            EXPECT_EQ(kept, keptBefore);
        }
    }
}

void expectHistoryAsAppendingGives(
    const SavedState::Observations& history, SavedState::Observations before, const Recording& c)
{
    if (c.newVisit) {
        before.emplace_back(c.recorded);
        before = ActivityHistory::prune(std::move(before), c.now);
    } else {
        ActivityHistory::append(c.recorded, before);
    }
    ASSERT_EQ(idsOf(history), idsOf(before));
    EXPECT_TRUE(history == before);
}

// A kept bound may be looser than the earliest last sight, never later.
void expectBoundHolds(const SavedState::RecordingBounds& kept, const SavedState& state)
{
    if (!kept.historySince)
        return;
    for (const SharedActivity& entry : state.activities)
        EXPECT_LE(*kept.historySince, entry->lastSeen) << entry.id();
}

// Recording changes the history in place and prunes it last; it must end as
// appending to a copy does, whether or not the caller keeps its bounds.
TEST(SavedStateRecording, TheHistoryEndsAsAppendingGives)
{
    SavedState atItsLimit = queuedState();
    atItsLimit.activities.clear();
    for (std::size_t i = 0; i < ActivityHistory::maximumEntries; ++i)
        atItsLimit.activities.emplace_back(
            reviewObservation("h-" + std::to_string(10'000 + i), static_cast<double>(i), static_cast<double>(i)));
    const SavedState withAWeekOldEntry = weekOldEntryFirst();
    const Activity last = *queuedState().activities.back();
    const Recording cases[] = {
        {"merged into the last entry", queuedState(), withClickAt(sameScreenAs(last, "b-again", 115), 112), false,
            reviewEpoch + 115},
        {"the same screen on a new visit", queuedState(), sameScreenAs(last, "b-again", 115), true, reviewEpoch + 115},
        {"a new screen", queuedState(), reviewObservation("c", 200, 210), false, reviewEpoch + 210},
        {"a week-old entry pruned", withAWeekOldEntry, reviewObservation("c", 200, 210), false, reviewEpoch + 210},
        {"pruned on a new visit by the clock, not the capture's time", queuedState(), reviewObservation("c", 200, 210),
            true, reviewEpoch + 7 * 86'400.0 + 50},
        {"the oldest beyond the limit", atItsLimit, reviewObservation("c", 5000, 5010), false, reviewEpoch + 5010},
    };
    for (const auto& c : cases) {
        for (const bool boundsKept : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << ", bounds kept " << boundsKept);
            SavedState state = c.state;
            SavedState::RecordingBounds kept = boundsKept ? exactBounds(state) : SavedState::RecordingBounds();
            const Activity recorded = state.recordObservation(c.recorded, true, c.newVisit, c.now, &kept);
            expectHistoryAsAppendingGives(state.activities, c.state.activities, c);
            EXPECT_EQ(recorded.id, state.activities.back()->id);
            EXPECT_EQ(recorded.lastSeen, state.activities.back()->lastSeen);
            expectBoundHolds(kept, state);
        }
    }
}

// A history out of order by last sight, recorded into capture after capture
// through one kept bound: an entry must still go once the clock outlives
// it, wherever it stands, and a bound that cannot be known must not stop a
// prune.
TEST(SavedStateRecording, AKeptHistoryBoundPrunesWhatAppendingPrunes)
{
    constexpr double day = 86'400.0;
    SavedState state = queuedState();
    state.activities = sharedActivities({reviewObservation("late", 0, 500), reviewObservation("early", 100, 110),
        reviewObservation("middle", 200, 300)});
    Activity unseen = reviewObservation("unseen", 2 * day, 2 * day);
    unseen.lastSeen = Date{std::nan("")};
    const Activity repeated = reviewObservation("repeat", 7 * day + 600, 7 * day + 600);
    const Recording steps[] = {
        {"nothing old yet", {}, reviewObservation("c", day, day + 10), false, reviewEpoch + day + 10},
        {"no time on a new visit", {}, reviewObservation("d", day + 20, day + 30), true, Date{std::nan("")}},
        {"a last sight that is not a time", {}, unseen, false, reviewEpoch + 2 * day},
        {"the earliest goes from the middle", {}, reviewObservation("e", 7 * day + 120, 7 * day + 120), false,
            reviewEpoch + 7 * day + 120},
        {"the first goes with the one after it", {}, repeated, false, reviewEpoch + 7 * day + 600},
        {"merged into the last", {}, sameScreenAs(repeated, "repeat-again", 7 * day + 620), false,
            reviewEpoch + 7 * day + 620},
        {"a capture seen before every kept entry", {}, reviewObservation("g", day / 2, day / 2), false,
            reviewEpoch + day / 2},
        {"which goes once the clock outlives it", {}, reviewObservation("h", 8 * day + 5, 8 * day + 5), true,
            reviewEpoch + 8 * day + 5},
        {"all but the last go by the clock", {}, reviewObservation("f", 14 * day, 14 * day), true,
            reviewEpoch + 15 * day + 10},
    };
    SavedState::RecordingBounds kept;
    for (const Recording& step : steps) {
        SCOPED_TRACE(step.name);
        const SavedState::Observations before = state.activities;
        state.recordObservation(step.recorded, false, step.newVisit, step.now, &kept);
        expectHistoryAsAppendingGives(state.activities, before, step);
        expectBoundHolds(kept, state);
    }
    EXPECT_EQ(idsOf(state.activities), (Ids{"f"}));
}

TEST(SavedStateReconciling, RebuildsAnAbsentQueueFromTheHistory)
{
    SavedState state;
    state.activities = sharedActivities(
        {reviewObservation("a", 0, 10), reviewObservation("b", 100, 110), reviewObservation("c", 200, 210),
            reviewObservation("d", 300, 310, fixtures::ObservedKind::excluded)});
    state.automaticObservationIDs = Ids{"a", "c", "d", "gone"};
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(std::vector<Activity>{reviewObservation("c", 200, 210)});
    state.backgroundReviewCheckpoint = checkpoint;

    state.reconcilePendingActivities("", reviewEpoch + 400);
    EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"a"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), (Ids{"c"}));
    EXPECT_EQ(state.automaticObservationIDs, (Ids{"a", "c", "d"}));
    fixtures::expectStreamMatchesTree(state);
}

TEST(SavedStateReconciling, SeedsTheCheckpointFromTheLastAnalysis)
{
    SavedState state;
    state.activities = sharedActivities({reviewObservation("a", 0, 10), reviewObservation("b", 100, 110),
        reviewObservation("c", 200, 260)});
    state.automaticObservationIDs = Ids{"a", "b", "c"};
    state.analyzedIDs = Ids{"a", "c"};
    state.lastAnalyzed = reviewEpoch + 250; // "c" was seen again after it

    state.reconcilePendingActivities("", reviewEpoch + 300);
    EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"b", "c"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), (Ids{"a"}));
    ASSERT_TRUE(state.backgroundReviewCheckpoint);
    EXPECT_TRUE(state.backgroundReviewCheckpoint->isReviewed(reviewObservation("a", 0, 10)));
}

TEST(SavedStateReconciling, WithoutAQueueTheQueueStaysAbsent)
{
    SavedState state;
    state.activities = sharedActivities({reviewObservation("a", 0, 10)});
    state.reconcilePendingActivities("", reviewEpoch + 20);
    EXPECT_FALSE(state.pendingActivities);
    EXPECT_FALSE(state.reviewedActivities);
}

TEST(SavedStateReconciling, DropsWhatTheUserExcludesOrTheCheckpointHolds)
{
    SavedState state = queuedState();
    state.activities.push_back(SharedActivity(reviewObservation("c", 200, 210, fixtures::ObservedKind::work, "Payroll")));
    state.pendingActivities->push_back(state.activities.back());
    state.automaticObservationIDs->push_back("c");
    state.reviewedActivities = sharedActivities({reviewObservation("r", 50, 60), reviewObservation("s", 70, 80)});
    state.automaticObservationIDs->push_back("r");
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(std::vector<Activity>{reviewObservation("b", 100, 110)});
    state.backgroundReviewCheckpoint = checkpoint;

    state.reconcilePendingActivities("payroll", reviewEpoch + 300);
    EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"a"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), (Ids{"r"}));
    EXPECT_EQ(idsOf(state.activities), (Ids{"a", "b", "c"}));
}

// A queue long enough to be judged on several threads keeps exactly the
// entries each verdict keeps, in their order. The entries are shared by
// every pass, so a verdict one pass keeps with an entry (that of the
// built-in terms alone) must not answer for another pass's terms.
TEST(SavedStateReconciling, ALongQueueKeepsWhatEachEntrysVerdictKeeps)
{
    SavedState state;
    Ids work;
    Ids notPayroll;
    for (int i = 0; i < 600; ++i) {
        const std::string id = "obs-" + std::to_string(1000 + i);
        const bool excludedKind = i % 3 == 0;
        const bool payroll = i % 5 == 0;
        state.activities.push_back(SharedActivity(reviewObservation(id, 20.0 * i, 20.0 * i + 5,
            excludedKind ? fixtures::ObservedKind::excluded : fixtures::ObservedKind::work,
            payroll ? "Payroll - Shop admin" : "Order 1042 - Shop admin")));
        if (!excludedKind)
            work.push_back(id);
        if (!excludedKind && !payroll)
            notPayroll.push_back(id);
    }
    state.pendingActivities = state.activities;
    state.automaticObservationIDs = idsOf(state.activities);
    const Date now = reviewEpoch + 20.0 * 600;

    const struct {
        std::string name;
        std::vector<std::string> terms;
    } orders[] = {
        {"the user's terms first", {"payroll", "", "payroll"}},
        {"the built-in terms first", {"", "payroll", ""}},
    };
    for (const auto& order : orders) {
        SavedState fresh = state;
        fresh.pendingActivities = sharedActivities(activityValues(*state.pendingActivities));
        fresh.activities = *fresh.pendingActivities;
        for (const std::string& terms : order.terms) {
            SavedState reconciled = fresh;
            reconciled.reconcilePendingActivities(terms, now);
            EXPECT_EQ(idsOf(reconciled.pendingActivities), terms.empty() ? work : notPayroll)
                << order.name << ", terms \"" << terms << "\"";
            EXPECT_EQ(reconciled.activities.size(), 600u);

            // Remembered verdicts: judged ahead on the first pass, then only asked.
            ExclusionVerdicts verdicts;
            verdicts.judgeUnder(terms, "scope");
            for (int pass = 0; pass < 2; ++pass) {
                SavedState remembered = fresh;
                remembered.reconcilePendingActivities(verdicts, now);
                EXPECT_EQ(idsOf(remembered.pendingActivities), terms.empty() ? work : notPayroll)
                    << order.name << ", terms \"" << terms << "\", pass " << pass;
                verdicts.forgetUnasked();
            }
        }
    }
}

TEST(SavedStateReconciling, AQueueBeyondItsLimitsLeavesTheStateAsItWas)
{
    Activity tooManyControls = reviewObservation("b", 100, 110);
    tooManyControls.controls = std::vector<ObservationControl>(4, saveButton());
    SavedState unreadable = queuedState();
    unreadable.pendingActivities = sharedActivities({reviewObservation("a", 0, 10), reviewObservation("a", 20, 30)});
    SavedState overfullAfterRebuild = queuedState();
    overfullAfterRebuild.activities[1] = SharedActivity(tooManyControls);
    overfullAfterRebuild.pendingActivities.reset();
    const struct {
        const char* name;
        SavedState state;
        std::string_view message;
    } cases[] = {
        {"as read", unreadable, PendingActivityHistory::readFailure},
        {"after the rebuild", overfullAfterRebuild, PendingActivityHistory::capacityFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState state = c.state;
        const std::string before = state.encoded();
        try {
            state.reconcilePendingActivities("", reviewEpoch + 200);
            ADD_FAILURE() << "reconciled";
        } catch (const AnalysisError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(state.encoded(), before);
    }
}

TEST(SavedStateReviewing, MovesReviewedQueueEntriesToTheReviewedList)
{
    SavedState state = queuedState();
    state.markAutomaticallyReviewed(
        sharedActivities({reviewObservation("a", 0, 10), reviewObservation("outside", 5, 6)}), reviewEpoch + 200);
    EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"b"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), (Ids{"a"}));
    ASSERT_TRUE(state.backgroundReviewCheckpoint);
    EXPECT_FALSE(state.backgroundReviewCheckpoint->reviewedRevisions.contains("outside"));
    EXPECT_EQ(idsOf(state.automaticReviewActivities()), (Ids{"a", "b"}));
}

TEST(SavedStateRemoving, RemovesAnObservationEverywhere)
{
    SavedState state = fixtures::populatedState();
    state.removeActivity("a");
    EXPECT_EQ(idsOf(state.activities), (Ids{"b", "c"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), Ids{});
    EXPECT_EQ(state.automaticObservationIDs, (Ids{"c"}));
    EXPECT_EQ(state.analyzedIDs, (Ids{"b", "c"}));
    EXPECT_FALSE(state.backgroundReviewCheckpoint->reviewedRevisions.contains("a"));
    EXPECT_EQ(state.businessMemory->facts->front().evidenceIDs, (Ids{"b"}));
    EXPECT_EQ(state.result->opportunities[0].evidenceIDs, (Ids{"c"}));
    ASSERT_EQ(state.result->diagnostics->size(), 1u); // the one that read "a" went
    EXPECT_EQ(state.result->diagnostics->front().proposed[0].evidenceIDs, (Ids{"c"}));
    EXPECT_EQ(state.taskMemory->records[0].current.evidenceIDs, (Ids{"c"}));
    EXPECT_EQ(state.removedWorkflowObservationIDs, (Ids{"a", "gone"}));
    fixtures::expectStreamMatchesTree(state);
}

TEST(SavedStateRemoving, RemembersRemovedIdsSortedAndIgnoresUnknownOnes)
{
    SavedState state = queuedState();
    const std::string before = state.encoded();
    state.removeActivity("unknown");
    EXPECT_EQ(state.encoded(), before);
    state.removeActivity("b");
    state.removeActivity("a");
    state.removeActivity("a");
    EXPECT_EQ(state.removedWorkflowObservationIDs, (Ids{"a", "b"}));
}

TEST(SavedStateRemoving, NewlyExcludedEntriesLeaveTheQueueButStayInTheHistory)
{
    SavedState state = fixtures::populatedState();
    state.removeExcludedPending("Order 1042 for the Berlin customer is waiting for review, seen as a");
    EXPECT_EQ(idsOf(state.activities), (Ids{"a", "b", "c"}));
    EXPECT_EQ(idsOf(state.reviewedActivities), Ids{});
    EXPECT_EQ(idsOf(state.pendingActivities), (Ids{"c"}));
    EXPECT_EQ(state.automaticObservationIDs, (Ids{"c"}));
    EXPECT_EQ(state.businessMemory->facts->front().evidenceIDs, (Ids{"b"}));
    EXPECT_FALSE(state.backgroundReviewCheckpoint->reviewedRevisions.contains("b"));
    EXPECT_TRUE(state.backgroundReviewCheckpoint->reviewedRevisions.contains("a"));
}

TEST(SavedStateClearing, LeavesEmptyListsThatRecordingUsesWithoutReconciling)
{
    SavedState state = fixtures::populatedState();
    state.clearAutomaticReviewQueue();
    EXPECT_EQ(idsOf(state.pendingActivities), Ids{});
    EXPECT_EQ(idsOf(state.reviewedActivities), Ids{});
    EXPECT_EQ(state.automaticObservationIDs, Ids{});
    EXPECT_FALSE(state.backgroundReviewCheckpoint);
    EXPECT_FALSE(state.backgroundReviewedScope);
    EXPECT_FALSE(state.backgroundLastReviewedTimestamp);
    EXPECT_TRUE(state.backgroundLastReviewAttemptAt);

    // A reconciliation would seed a checkpoint from the last analysis.
    state.recordObservation(reviewObservation("d", 400, 410), false, false, reviewEpoch + 410);
    EXPECT_FALSE(state.backgroundReviewCheckpoint);
    EXPECT_EQ(idsOf(state.pendingActivities), Ids{});
}

// Observations "a" (200 s of work) and "b", removed from workflows; the
// result's task cites both. Its accepted version cites only the removed
// observation, so only the result's fresh estimate can give it one.
SavedState taskOverARemovedObservation()
{
    SavedState state;
    Activity worked = reviewObservation("a", 0, 200);
    worked.samples = 20;
    Activity removed = reviewObservation("b", 1000, 1060);
    removed.samples = 20;
    state.activities = sharedActivities({worked, removed});
    state.removedWorkflowObservationIDs = Ids{"b"};
    state.result = AnalysisResult{.summary = "One job",
        .opportunities = {fixtures::plainSuggestion("task-1", "Track orders", {"a", "b"})},
        .diagnostics = std::nullopt};
    TaskMemory memory;
    memory.records.push_back({.id = "task-1",
        .current = fixtures::plainSuggestion("task-1", "Track orders", {"b"}),
        .pending = fixtures::plainSuggestion("task-1", "Track orders", {"a", "b"})});
    state.taskMemory = memory;
    return state;
}

TEST(SavedStateTiming, RemovedObservationsAreScrubbedAlsoWithoutRecomputing)
{
    SavedState state = fixtures::populatedState();
    state.removedWorkflowObservationIDs = Ids{"a"};
    state.refreshWorkflowTiming(false);
    EXPECT_EQ(state.businessMemory->facts->front().evidenceIDs, (Ids{"b"}));
    EXPECT_EQ(state.result->opportunities[0].evidenceIDs, (Ids{"c"}));
    EXPECT_FALSE(state.result->opportunities[0].manualTiming);
    EXPECT_EQ(state.taskMemory->records[0].current.evidenceIDs, (Ids{"c"}));
    EXPECT_EQ(state.removedWorkflowObservationIDs, (Ids{"a"}));
    EXPECT_EQ(idsOf(state.activities), (Ids{"a", "b", "c"}));
}

TEST(SavedStateTiming, RecomputingEstimatesFromTheKeptObservationsOnly)
{
    SavedState state;
    Activity worked = reviewObservation("a", 0, 200);
    worked.samples = 20;
    Activity removed = reviewObservation("b", 1000, 1060);
    removed.samples = 20;
    state.activities = sharedActivities({worked});
    state.pendingActivities = sharedActivities({removed}); // still listed, though removed
    state.removedWorkflowObservationIDs = Ids{"b"};
    state.result = AnalysisResult{.summary = "One job",
        .opportunities = {fixtures::plainSuggestion("s1", "Track orders", {"a", "b"})},
        .diagnostics = std::nullopt};

    state.refreshWorkflowTiming(true);
    const Opportunity& suggestion = state.result->opportunities[0];
    EXPECT_EQ(suggestion.evidenceIDs, (Ids{"a"}));
    ASSERT_TRUE(suggestion.manualTiming);
    EXPECT_DOUBLE_EQ(suggestion.manualTiming->seconds, 200);
    EXPECT_EQ(suggestion.manualTiming->evidenceIDs, (Ids{"a"}));
    fixtures::expectStreamMatchesTree(state);
}

TEST(SavedStateTiming, TaskMemoryTakesTheResultsRefreshedEstimates)
{
    for (const bool recompute : {true, false}) {
        SCOPED_TRACE(recompute);
        SavedState state = taskOverARemovedObservation();
        state.refreshWorkflowTiming(recompute);
        const TaskMemory::Record& record = state.taskMemory->records[0];
        EXPECT_EQ(record.current.evidenceIDs, Ids{});
        EXPECT_EQ(record.pending->evidenceIDs, (Ids{"a"}));
        const std::optional<WorkflowManualTiming> expected = recompute
            ? std::optional(WorkflowManualTiming{.version = 1, .seconds = 200, .evidenceIDs = {"a"}})
            : std::nullopt;
        EXPECT_EQ(record.current.manualTiming, expected);
        EXPECT_EQ(record.pending->manualTiming, expected);
    }
}

TEST(SavedStateTiming, RefreshesThroughOneTimelineGiveWhatFreshOnesGive)
{
    // Start-up refreshes twice around changes to task memory and reads the
    // observations once for both.
    const auto scope = [] {
        SavedState state = taskOverARemovedObservation();
        Activity invoicing = reviewObservation("c", 2000, 2060);
        invoicing.samples = 20;
        state.activities.push_back(SharedActivity(invoicing));
        return state;
    };
    // Between the two, a task citing another observation comes in.
    const auto addTask = [](SavedState& state) {
        const Opportunity invoices = fixtures::plainSuggestion("task-2", "File invoices", {"c", "b"});
        state.taskMemory->records.push_back({.id = "task-2", .current = invoices});
        state.result->opportunities.push_back(invoices);
    };
    SavedState fresh = scope();
    fresh.refreshWorkflowTiming(true);
    addTask(fresh);
    fresh.refreshWorkflowTiming(true);

    SavedState shared = scope();
    const WorkflowTiming::Timeline timeline = shared.workflowTimeline();
    shared.refreshWorkflowTiming(timeline);
    addTask(shared);
    shared.refreshWorkflowTiming(timeline);

    EXPECT_EQ(shared.result->opportunities, fresh.result->opportunities);
    ASSERT_EQ(shared.taskMemory->records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shared.taskMemory->records[i].current, fresh.taskMemory->records[i].current);
        EXPECT_EQ(shared.taskMemory->records[i].pending, fresh.taskMemory->records[i].pending);
    }
    const std::optional<WorkflowManualTiming>& added = shared.taskMemory->records[1].current.manualTiming;
    ASSERT_TRUE(added);
    EXPECT_EQ(added->evidenceIDs, Ids{"c"});
}

TEST(SavedStateTiming, SuggestionsTakeBackTheSavedEstimateOfTheirTasksFirstRecord)
{
    const auto withEstimate = [](double seconds, Ids evidence) {
        Opportunity suggestion = fixtures::plainSuggestion("task-1", "Track orders", {"a", "c"});
        suggestion.manualTiming = WorkflowManualTiming{.version = WorkflowTiming::estimateVersion,
            .seconds = seconds,
            .evidenceIDs = std::move(evidence)};
        return suggestion;
    };
    const struct {
        const char* name;
        Ids removed;
        std::optional<double> restored;
    } cases[] = {
        {"nothing removed", {}, 300},
        {"its evidence removed", {"c"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState state = fixtures::populatedState();
        state.taskMemory->records[0].current = withEstimate(300, {"c"});
        TaskMemory::Record repeated = state.taskMemory->records[0];
        repeated.current = withEstimate(600, {"c"});
        state.taskMemory->records.push_back(repeated);
        state.removedWorkflowObservationIDs = c.removed;

        state.refreshWorkflowTiming(false);
        const std::optional<WorkflowManualTiming>& timing = state.result->opportunities[0].manualTiming;
        ASSERT_EQ(timing.has_value(), c.restored.has_value());
        if (timing) {
            EXPECT_EQ(timing->seconds, *c.restored);
        }
    }
}

TEST(SavedStateOperations, EveryOperationKeepsTheStreamEqualToTheTree)
{
    const std::pair<const char*, std::function<void(SavedState&)>> operations[] = {
        {"record and merge",
            [](SavedState& s) {
                s.recordObservation(reviewObservation("c", 100, 140), true, false, reviewEpoch + 140);
                s.recordObservation(reviewObservation("e", 141, 141), true, false, reviewEpoch + 141);
            }},
        {"mark reviewed", [](SavedState& s) { s.markAutomaticallyReviewed(*s.pendingActivities, reviewEpoch + 200); }},
        {"reconcile", [](SavedState& s) { s.reconcilePendingActivities("b", reviewEpoch + 200); }},
        {"remove", [](SavedState& s) { s.removeActivity("c"); }},
        {"remove excluded", [](SavedState& s) { s.removeExcludedPending("shop"); }},
        {"clear", [](SavedState& s) { s.clearAutomaticReviewQueue(); }},
        {"refresh timing", [](SavedState& s) { s.refreshWorkflowTiming(true); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        SavedState state = fixtures::populatedState();
        state.encoded(); // entries carry their bytes into the operation
        operation(state);
        fixtures::expectStreamMatchesTree(state);
    }
}

} // namespace
} // namespace skeinwell
