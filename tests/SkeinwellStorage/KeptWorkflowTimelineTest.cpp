#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <span>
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

// Appends to the history and, when `queued`, to the queue, as a capture of a
// new observation does (at any time, for the timeline's sake).
void append(SavedState& state, const Activity& activity, bool queued)
{
    state.activities.emplace_back(activity);
    if (queued)
        state.pendingActivities->emplace_back(activity);
}

Activity unusable(Activity activity)
{
    activity.samples = 0;
    return activity;
}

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

SavedState refreshedFresh(SavedState state)
{
    state.refreshWorkflowTiming(true);
    return state;
}

// One change to the lists after another, and what each should do.
struct Step {
    const char* name;
    std::function<void(SavedState&)> change;
    bool copiesLists; // what the GUI thread hands over
    bool movesAnEstimate; // so a stale timeline would show
};

// Takes the steps from timedScope(), which keeps no estimate, so each
// refresh estimates afresh and every change the timeline misses shows.
void expectKeptTimelineReadsAsAFreshOne(std::span<const Step> steps)
{
    SavedState state = timedScope();
    KeptWorkflowTimeline kept;
    kept.apply(kept.changesTo(state));
    std::vector<Opportunity> previous = refreshedFresh(state).result->opportunities;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(state);
        KeptWorkflowTimeline::Changes changes = kept.changesTo(state);
        EXPECT_EQ(changes.lists.has_value(), step.copiesLists);
        // Whatever is not copied whole is put into the kept timeline.
        EXPECT_NE(kept.apply(std::move(changes)), step.copiesLists);
        EXPECT_TRUE(kept.fits(state));

        const SavedState fresh = refreshedFresh(state);
        SavedState throughKept = state;
        throughKept.refreshWorkflowTiming(kept.timeline());
        EXPECT_EQ(throughKept.result->opportunities, fresh.result->opportunities);
        EXPECT_EQ(throughKept.taskMemory->records.front().current, fresh.taskMemory->records.front().current);
        EXPECT_EQ(fresh.result->opportunities != previous, step.movesAnEstimate);
        previous = fresh.result->opportunities;
    }
}

TEST(KeptWorkflowTimeline, EstimatesThroughTheKeptTimelineAreThoseOfAFreshOne)
{
    const Step steps[] = {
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
    expectKeptTimelineReadsAsAFreshOne(steps);
}

TEST(KeptWorkflowTimeline, NewObservationsGoIntoTheKeptTimeline)
{
    // History "a", "b", "c", queue "b", "c", then captures of new
    // observations that append to the lists and drop their oldest entries.
    const Step steps[] = {
        {"a new observation between two earlier ones", [](SavedState& s) { append(s, worked("e", 70, 80), true); },
            false, true},
        {"the oldest dropped as a new one comes",
            [](SavedState& s) {
                s.activities.erase(s.activities.begin());
                append(s, worked("f", 160, 170), false);
            },
            false, true},
        {"the history's oldest dropped, which the queue keeps in another revision",
            [](SavedState& s) {
                editInPlace(
                    s, "b", [](Activity& a) { a.lastSeen = a.lastSeen + 5; }, true);
                s.activities.erase(s.activities.begin());
            },
            false, true},
        {"the queue's oldest dropped, which no list keeps any more",
            [](SavedState& s) { s.pendingActivities->erase(s.pendingActivities->begin()); }, false, true},
        {"the queue's oldest dropped, which the history keeps",
            [](SavedState& s) { s.pendingActivities->erase(s.pendingActivities->begin()); }, false, false},
        {"an unusable new observation", [](SavedState& s) { append(s, unusable(worked("g", 180, 190)), true); },
            false, false},
    };
    expectKeptTimelineReadsAsAFreshOne(steps);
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

// Captures in a random order of merges, new observations (some out of
// time order, some unusable, some dropping the oldest entries of the
// history or the queue) and edits in place, with suggestions citing every
// id: whatever the kept timeline gets wrong moves an estimate.
TEST(KeptWorkflowTimeline, RandomCaptureSequencesReadAsAFreshTimeline)
{
    std::mt19937 random(20261216);
    const auto chance = [&random](int percent) { return std::uniform_int_distribution(0, 99)(random) < percent; };
    const auto pick = [&random](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    int nextID = 0;
    const auto observationAt = [&](double start) {
        Activity activity = worked("o" + std::to_string(nextID++), start, start + 5);
        if (chance(10))
            activity.samples = 0;
        return activity;
    };

    SavedState state;
    state.pendingActivities = SavedState::Observations();
    state.reviewedActivities = SavedState::Observations();
    double newest = 0;
    for (int i = 0; i < 30; ++i) {
        newest += 20;
        append(state, observationAt(newest), chance(60));
    }
    // A removed id that a later observation takes, which the timeline must
    // leave out all the same.
    state.removedWorkflowObservationIDs = Ids{"o40"};
    AnalysisResult result{.summary = "Orders", .opportunities = {}, .diagnostics = std::nullopt};
    for (int task = 0; task < 12; ++task) {
        Ids cited;
        for (int id = task; id < 80; id += 12)
            cited.push_back("o" + std::to_string(id));
        result.opportunities.push_back(fixtures::plainSuggestion("task-" + std::to_string(task), "Orders", cited));
    }
    state.result = result;

    KeptWorkflowTimeline kept;
    kept.apply(kept.changesTo(state));
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (chance(40)) {
            const std::string id = state.activities.back().id();
            editInPlace(state, id, [](Activity& a) { a.lastSeen = a.lastSeen + 10; });
        } else if (chance(70)) {
            newest += 20;
            const double start = chance(20) ? newest - 200 : newest;
            append(state, observationAt(start), chance(60));
            if (chance(50))
                state.activities.erase(state.activities.begin(), state.activities.begin() + 1 + pick(2));
            if (chance(30) && !state.pendingActivities->empty())
                state.pendingActivities->erase(state.pendingActivities->begin());
        } else {
            const std::string id = state.activities[pick(state.activities.size())].id();
            editInPlace(state, id, [&](Activity& a) {
                if (chance(50))
                    a.samples = a.samples == 0 ? 20 : 0;
                else
                    a.timestamp = a.timestamp + 3;
            });
        }
        ASSERT_TRUE(kept.apply(kept.changesTo(state)));
        SavedState throughKept = state;
        throughKept.refreshWorkflowTiming(kept.timeline());
        EXPECT_EQ(throughKept.result->opportunities, refreshedFresh(state).result->opportunities);
    }
}

} // namespace
} // namespace skeinwell
