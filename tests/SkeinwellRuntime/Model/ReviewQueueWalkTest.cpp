#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellRuntime/Model/ReviewQueueWalk.hpp"
#include "tests/Support/ReviewFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::ObservedKind;
using fixtures::reviewEpoch;
using fixtures::reviewObservation;

std::vector<std::string> idsOf(const std::vector<const Activity*>& entries)
{
    std::vector<std::string> ids;
    for (const Activity* entry : entries)
        ids.push_back(entry->id);
    return ids;
}

// A queue of two closed work visits, one in a password manager, and one
// still open until 30 s after it was last seen (130 s after the epoch).
SavedState queuedState()
{
    SavedState state;
    state.pendingActivities = sharedActivities({reviewObservation("a", 0, 10), reviewObservation("b", 20, 30),
        reviewObservation("vault", 40, 50, ObservedKind::excluded), reviewObservation("c", 60, 100)});
    state.automaticObservationIDs = std::vector<std::string>{"a", "b", "vault", "c"};
    return state;
}

// Each step changes what the walk is given, then walks: the last lists are
// taken again only when the state revision, the terms, the model and the
// scope are the same and the time closes or reopens no visit.
TEST(ReviewQueueWalk, TakesItsLastListsOnlyWhileNothingTheyDependOnChanged)
{
    struct Given {
        SavedState state = queuedState();
        std::uint64_t revision = 1;
        std::string terms;
        std::string model = "model-a";
        std::string scope = "personal";
        Date now = reviewEpoch + 110;
    };
    struct Step {
        std::string name;
        std::function<void(Given&)> change;
        bool reused;
        std::vector<std::string> context;
        std::vector<std::string> pending;
    };
    const std::vector<Step> steps = {
        {"first walk", [](Given&) {}, false, {"a", "b"}, {"a", "b"}},
        {"a later time that closes nothing", [](Given& g) { g.now = g.now + 19; }, true, {"a", "b"}, {"a", "b"}},
        {"the open visit closes", [](Given& g) { g.now = reviewEpoch + 130; }, false, {"a", "b", "c"}, {"a", "b", "c"}},
        {"the clock goes back", [](Given& g) { g.now = g.now - 1; }, false, {"a", "b"}, {"a", "b"}},
        {"the clock comes back", [](Given& g) { g.now = reviewEpoch + 131; }, false, {"a", "b", "c"}, {"a", "b", "c"}},
        {"nothing changed", [](Given&) {}, true, {"a", "b", "c"}, {"a", "b", "c"}},
        {"b reviewed in a new revision of the state",
            [](Given& g) {
                BackgroundReviewCheckpoint checkpoint;
                checkpoint.markReviewed(std::vector{*(*g.state.pendingActivities)[1]});
                g.state.backgroundReviewCheckpoint = checkpoint;
                ++g.revision;
            },
            false, {"a", "b", "c"}, {"a", "c"}},
        {"a set aside for another model",
            [](Given& g) {
                g.state.backgroundReviewCheckpoint->markDeferred(
                    std::vector{*(*g.state.pendingActivities)[0]}, "model-b", g.scope, AnalysisAPI::analysisVersion);
                ++g.revision;
            },
            false, {"a", "b", "c"}, {"a", "c"}},
        {"the model it was set aside for", [](Given& g) { g.model = "model-b"; }, false, {"a", "b", "c"}, {"c"}},
        {"another scope", [](Given& g) { g.scope = "account"; }, false, {"a", "b", "c"}, {"a", "c"}},
        {"c replaced by a screen of the password manager",
            [](Given& g) {
                (*g.state.pendingActivities)[3]
                    = SharedActivity(reviewObservation("c", 60, 100, ObservedKind::excluded));
                ++g.revision;
            },
            false, {"a", "b"}, {"a"}},
        {"terms that match every work screen", [](Given& g) { g.terms = "Shop admin"; }, false, {}, {}},
        {"the terms taken back", [](Given& g) { g.terms.clear(); }, false, {"a", "b"}, {"a"}},
    };
    Given given;
    ReviewQueueWalk walk;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(given);
        const ReviewQueueWalk::Found& found
            = walk.walk(given.state, given.revision, given.terms, given.model, given.scope, given.now);
        EXPECT_EQ(walk.reusedLastLists(), step.reused);
        EXPECT_EQ(idsOf(found.context), step.context);
        EXPECT_EQ(idsOf(found.pending), step.pending);
    }
}

// After a capture usually only the newest pending entries changed: the walk
// then settles only their ids (and newly permitted ones) again. Each step
// edits the state of the step before; the lists must be those of a walk that
// never saw an earlier state.
TEST(ReviewQueueWalk, FollowsAQueueWhoseTailChangedAsAFreshWalkWould)
{
    const auto append = [](SavedState& state, Activity entry, bool permitted) {
        if (permitted)
            state.automaticObservationIDs->push_back(entry.id);
        state.pendingActivities->emplace_back(std::move(entry));
    };
    const std::vector<std::pair<std::string, std::function<void(SavedState&)>>> steps = {
        {"first walk", [](SavedState&) {}},
        {"the newest entry merged with a later capture",
            [](SavedState& s) { s.pendingActivities->back() = SharedActivity(reviewObservation("p3", 300, 340)); }},
        {"a permitted entry appended", [&](SavedState& s) { append(s, reviewObservation("p4", 400, 410), true); }},
        {"an entry appended without permission",
            [&](SavedState& s) { append(s, reviewObservation("p5", 500, 510), false); }},
        {"its id permitted afterwards", [](SavedState& s) { s.automaticObservationIDs->push_back("p5"); }},
        {"a reviewed entry's id permitted", [](SavedState& s) { s.automaticObservationIDs->push_back("r2"); }},
        {"an older pending copy of a reviewed entry appended",
            [&](SavedState& s) { append(s, reviewObservation("r1", 10, 15), false); }},
        {"a newer pending copy of a reviewed entry appended",
            [&](SavedState& s) { append(s, reviewObservation("r1", 10, 600), false); }},
        {"an entry appended that began before the others",
            [&](SavedState& s) { append(s, reviewObservation("early", 5, 8), true); }},
        {"a screen of the password manager appended",
            [&](SavedState& s) { append(s, reviewObservation("vault", 700, 710, ObservedKind::excluded), true); }},
        {"the newest entries removed",
            [](SavedState& s) {
                s.pendingActivities->erase(s.pendingActivities->begin() + 4, s.pendingActivities->end());
            }},
        {"an entry in the middle replaced",
            [](SavedState& s) { (*s.pendingActivities)[1] = SharedActivity(reviewObservation("p2", 200, 260)); }},
        {"the reviewed list changed",
            [](SavedState& s) { s.reviewedActivities->push_back(SharedActivity(reviewObservation("r3", 30, 40))); }},
        {"an id no longer permitted",
            [](SavedState& s) {
                const std::string first = s.automaticObservationIDs->ids().front();
                s.automaticObservationIDs->eraseIf([&](const std::string& id) { return id == first; });
            }},
    };
    SavedState state;
    state.reviewedActivities = sharedActivities({reviewObservation("r1", 10, 20), reviewObservation("r2", 50, 60)});
    state.pendingActivities = sharedActivities(
        {reviewObservation("p1", 100, 110), reviewObservation("p2", 200, 210), reviewObservation("p3", 300, 310)});
    state.automaticObservationIDs = std::vector<std::string>{"r1", "p1", "p2", "p3"};
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(activityValues(*state.reviewedActivities));
    state.backgroundReviewCheckpoint = checkpoint;
    const Date now = reviewEpoch + 10'000;
    ReviewQueueWalk walk;
    std::uint64_t revision = 0;
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change(state);
        const ReviewQueueWalk::Found& found = walk.walk(state, ++revision, "", "model-a", "personal", now);
        ReviewQueueWalk fresh;
        const ReviewQueueWalk::Found& expected = fresh.walk(state, revision, "", "model-a", "personal", now);
        EXPECT_EQ(idsOf(found.context), idsOf(expected.context));
        EXPECT_EQ(found.context, expected.context); // the same entries, not merely the same ids
        EXPECT_EQ(idsOf(found.pending), idsOf(expected.pending));
    }
}

} // namespace
} // namespace skeinwell
