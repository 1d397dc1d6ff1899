#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellStorage/KeptWorkflowTimeline.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "tests/SkeinwellStorage/SavedStateFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::reviewEpoch;
using fixtures::reviewObservation;
using Ids = std::vector<std::string>;

Activity worked(std::string id, double start, double end)
{
    Activity activity = reviewObservation(std::move(id), start, end);
    activity.samples = 20;
    return activity;
}

// The same screen as `earlier` again at `at`: recording it merges into the
// newest observation while that is `earlier`'s.
Activity seenAgain(const Activity& earlier, double at)
{
    Activity again = earlier;
    again.id = earlier.id + "-again";
    again.timestamp = reviewEpoch + at;
    again.lastSeen = again.timestamp;
    return again;
}

// History "a", "b", "c" (the newest, also queued) and a task whose
// suggestion cites "a" and "c", so a merge into "c" moves its estimate, and
// one citing "b", whose active time ends where "c" starts.
SavedState timedScope()
{
    SavedState state;
    state.activities = sharedActivities({worked("a", 0, 60), worked("b", 100, 130), worked("c", 140, 150)});
    state.pendingActivities = sharedActivities({worked("b", 100, 130), worked("c", 140, 150)});
    state.reviewedActivities = SavedState::Observations();
    state.automaticObservationIDs = Ids{"b", "c"};
    state.result = AnalysisResult{.summary = "Orders",
        .opportunities = {fixtures::plainSuggestion("task-1", "Track orders", {"a", "c"}),
            fixtures::plainSuggestion("task-2", "File orders", {"b"})},
        .diagnostics = std::nullopt};
    TaskMemory memory;
    memory.records.push_back(
        {.id = "task-1", .current = fixtures::plainSuggestion("task-1", "Track orders", {"c"})});
    state.taskMemory = memory;
    return state;
}

void record(SavedState& state, const Activity& activity, double at)
{
    state.recordObservation(activity, true, false, reviewEpoch + at);
}

Activity newest(const SavedState& state) { return *state.activities.back(); }

// Puts `change` into the entry of `id` in place, in every list or only in
// the queue.
void editInPlace(SavedState& state, const std::string& id, const std::function<void(Activity&)>& change,
    bool queueOnly = false)
{
    std::vector<SavedState::Observations*> lists{&*state.pendingActivities};
    if (!queueOnly)
        lists.push_back(&state.activities);
    for (SavedState::Observations* list : lists)
        for (SharedActivity& entry : *list)
            if (entry.id() == id) {
                Activity edited = *entry;
                change(edited);
                entry = SharedActivity(std::move(edited));
            }
}

std::optional<double> estimateOf(const SavedState& state, const std::string& id)
{
    for (const Opportunity& suggestion : state.result->opportunities)
        if (suggestion.id == id && suggestion.manualTiming)
            return suggestion.manualTiming->seconds;
    return std::nullopt;
}

SavedState refreshedFresh(SavedState state)
{
    state.refreshWorkflowTiming(true);
    return state;
}

TEST(KeptWorkflowTimeline, EstimatesThroughTheKeptTimelineAreThoseOfAFreshOne)
{
    // The state keeps no estimate, so each refresh estimates afresh, and
    // every change the timeline misses shows.
    const struct Step {
        const char* name;
        std::function<void(SavedState&)> change;
        bool copiesLists; // what the GUI thread hands over
        bool movesTask1; // task-1's estimate changes, so a stale timeline would show
    } steps[] = {
        {"a capture merged into the newest", [](SavedState& s) { record(s, seenAgain(newest(s), 160), 160); }, false,
            true},
        {"another merge", [](SavedState& s) { record(s, seenAgain(newest(s), 175), 175); }, false, true},
        {"nothing changed", [](SavedState&) {}, false, false},
        {"only the queue's copy replaced, which the history's outranks",
            [](SavedState& s) {
                editInPlace(
                    s, "c", [](Activity& a) { a.samples = 1; }, true);
            },
            false, false},
        {"a new observation", [](SavedState& s) { record(s, worked("d", 180, 180), 180); }, false, false},
        {"a merge into it", [](SavedState& s) { record(s, seenAgain(newest(s), 200), 200); }, false, false},
        {"an entry moved to an earlier start in place",
            [](SavedState& s) { editInPlace(s, "b", [](Activity& a) { a.timestamp = reviewEpoch + 70; }); }, false,
            true},
        {"an entry made unusable in place",
            [](SavedState& s) { editInPlace(s, "a", [](Activity& a) { a.samples = 0; }); }, false, true},
        {"and usable again", [](SavedState& s) { editInPlace(s, "a", [](Activity& a) { a.samples = 20; }); }, false,
            true},
        {"an observation removed", [](SavedState& s) { s.removeActivity("b"); }, true, true},
        {"a removed id listed", [](SavedState& s) { s.removedWorkflowObservationIDs = Ids{"d"}; }, true, false},
        {"a merge into the removed one",
            [](SavedState& s) { editInPlace(s, "d", [](Activity& a) { a.lastSeen = a.lastSeen + 30; }); }, false,
            false},
        {"pruned a week later", [](SavedState& s) { s.reconcilePendingActivities("", reviewEpoch + 7 * 86'400 + 100); },
            false, true},
    };
    SavedState state = timedScope();
    KeptWorkflowTimeline kept;
    kept.apply(kept.changesTo(state));
    std::optional<double> previous = estimateOf(refreshedFresh(state), "task-1");
    ASSERT_TRUE(previous);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(state);
        KeptWorkflowTimeline::Changes changes = kept.changesTo(state);
        EXPECT_EQ(changes.lists.has_value(), step.copiesLists);
        kept.apply(std::move(changes));
        EXPECT_TRUE(kept.fits(state));

        const SavedState fresh = refreshedFresh(state);
        SavedState throughKept = state;
        throughKept.refreshWorkflowTiming(kept.timeline());
        EXPECT_EQ(throughKept.result->opportunities, fresh.result->opportunities);
        EXPECT_EQ(throughKept.taskMemory->records.front().current, fresh.taskMemory->records.front().current);
        const std::optional<double> estimate = estimateOf(fresh, "task-1");
        EXPECT_EQ(estimate != previous, step.movesTask1);
        previous = estimate;
    }
}

TEST(KeptWorkflowTimeline, FitsOnlyTheListsItKeeps)
{
    SavedState state = timedScope();
    KeptWorkflowTimeline kept;
    EXPECT_FALSE(kept.fits(state));
    kept.apply(kept.changesTo(state));

    const struct {
        const char* name;
        std::function<void(SavedState&)> change;
        bool fits;
    } cases[] = {
        {"the same lists", [](SavedState&) {}, true},
        {"a merged capture", [](SavedState& s) { record(s, seenAgain(newest(s), 160), 160); }, true},
        {"another observation", [](SavedState& s) { record(s, worked("d", 180, 180), 180); }, false},
        {"the queue emptied", [](SavedState& s) { s.clearAutomaticReviewQueue(); }, false},
        {"a removed id listed", [](SavedState& s) { s.removedWorkflowObservationIDs = Ids{"a"}; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState changed = state;
        c.change(changed);
        EXPECT_EQ(kept.fits(changed), c.fits);
    }
}

} // namespace
} // namespace skeinwell
