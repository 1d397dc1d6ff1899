#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellRuntime/Model/MaintenanceMemory.hpp"
#include "SkeinwellStorage/ExclusionVerdicts.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

using namespace skeinwell;

namespace {

constexpr double maintenanceWeek = 604'800;

std::vector<std::string> idsOfImages(const std::vector<AnalysisImage>& images)
{
    std::vector<std::string> ids;
    for (const AnalysisImage& image : images)
        ids.push_back(image.id);
    return ids;
}

std::vector<std::string> suggestionIDs(const std::optional<AnalysisResult>& result)
{
    std::vector<std::string> ids;
    if (result)
        for (const Opportunity& suggestion : result->opportunities)
            ids.push_back(suggestion.id);
    return ids;
}

// One scope on the fake platform whose files can be made to fail, and a
// model over it; a week-old guide attempt that any applied pass removes.
struct MaintainedScope {
    MaintainedScope()
    {
        store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path() / "store",
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock), &calls);
        store->load();
        model = platform.model(store);
        SavedState state;
        state.activities = sharedActivities({fixtures::screenshotObservation("kept", 900)});
        state.setupAttempts = std::map<std::string, Date>{{"stale", now() - 2 * maintenanceWeek}, {"recent", now()}};
        store->save(state);
        model->setState(state);
    }

    Date now() const { return platform.clock.now(); }
    std::string stateFile() const { return fixtures::readTextFile(store->directory() / "activity.json"); }
    bool publishedStaleAttempt() const
    {
        return model->state().setupAttempts && model->state().setupAttempts->contains("stale");
    }
    void finishPass()
    {
        platform.pumpUntil([&] { return !model->hasMaintenanceTask(); });
    }

    fixtures::AppModelPlatform platform;
    fixtures::StoreFileCalls calls;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
};

class AppModelMaintenanceTest : public ::testing::Test, protected MaintainedScope {};

TEST_F(AppModelMaintenanceTest, APassDropsItsResultWhenAComparedValueChangesWhileItPreparesOrPrunes)
{
    struct Case {
        const char* name;
        std::function<void(AppModel&)> change;
    };
    const std::vector<Case> cases{
        {"a capture assigned the state", [](AppModel& model) { model.setState(model.state()); }},
        {"an attached image list was assigned", [](AppModel& model) { model.setScreenshots(model.screenshots()); }},
        {"capture work was invalidated", [](AppModel& model) { model.pause(false); }},
        {"the exclusion terms changed", [](AppModel& model) { model.setExclusions("payroll"); }},
        {"the model name changed", [](AppModel& model) { model.setModelName("another-model"); }},
        {"automatic screenshots were switched off",
            [](AppModel& model) { model.setIncludeScreenshotsAutomatically(false); }},
        {"a removal started", [](AppModel& model) { model.deleteActivity("kept"); }},
    };
    for (const bool duringPrunes : {false, true}) {
        for (const Case& item : cases) {
            SCOPED_TRACE(std::string(item.name) + (duringPrunes ? ", during the prunes" : ", while preparing"));
            MaintainedScope scope;
            AppModel* model = scope.model.get();
            model->maintain(scope.now());
            std::promise<void> gate;
            if (duringPrunes) {
                // The one pool thread waits at the gate, so the prunes queue
                // behind it once the prepared result has passed its checks.
                scope.platform.executor.awaitPosted();
                scope.platform.workers.submit([opened = gate.get_future().share()](std::stop_token) { opened.wait(); });
                scope.platform.executor.runUntilIdle();
                ASSERT_TRUE(model->hasMaintenanceTask());
            }
            item.change(*model);
            gate.set_value();
            scope.finishPass();
            scope.platform.pumpUntil([&] { return !model->isRemovingData(); });

            EXPECT_TRUE(scope.publishedStaleAttempt()) << "nothing published";
            EXPECT_NE(scope.stateFile().find("\"stale\""), std::string::npos) << "nothing written";
            EXPECT_EQ(model->error(), std::nullopt);
        }
    }
}

TEST_F(AppModelMaintenanceTest, AnAppliedPassSavesPublishesAndPrunesTheCacheAndLedger)
{
    const std::filesystem::path cache = store->directory() / "analysis-checkpoints";
    const std::filesystem::path ledger = store->directory() / "evidence-parts";
    std::filesystem::create_directories(cache);
    std::filesystem::create_directories(ledger);
    fixtures::writeTextFile(cache / "old.json", "{}");
    fixtures::setModificationTime(cache / "old.json", now() - 2 * 86'400);
    fixtures::writeTextFile(cache / "fresh.json", "{}");
    fixtures::setModificationTime(cache / "fresh.json", now());
    fixtures::writeTextFile(ledger / "unreadable.json", "not a part");
    std::filesystem::remove(store->directory() / "automatic-images.json");
    const std::uint64_t revision = model->stateRevision();
    const std::uint64_t images = model->imageRevision();

    // The timer starts the pass; nothing else does here.
    platform.executor.advance(AppModel::maintenanceInterval);
    finishPass();

    EXPECT_FALSE(publishedStaleAttempt());
    EXPECT_TRUE(model->state().setupAttempts->contains("recent"));
    EXPECT_EQ(stateFile().find("\"stale\""), std::string::npos);
    EXPECT_EQ(model->stateRevision(), revision + 1);
    EXPECT_EQ(model->imageRevision(), images) << "no list changed, none published";
    EXPECT_FALSE(std::filesystem::exists(store->directory() / "automatic-images.json")) << "no frames: none written";
    EXPECT_EQ(fixtures::namesIn(cache), std::vector<std::string>{"fresh.json"});
    EXPECT_TRUE(fixtures::namesIn(ledger).empty());

    // A pass that changes nothing publishes the same state and writes
    // nothing: a failing write would surface as an error.
    const std::string document = stateFile();
    int stateWrites = 0;
    calls.beforeRename = [&](const char*, const char* to) {
        if (std::strstr(to, "activity") == nullptr)
            return 0;
        ++stateWrites;
        return ENOSPC;
    };
    model->maintain(now());
    finishPass();
    EXPECT_EQ(model->stateRevision(), revision + 2);
    EXPECT_EQ(stateWrites, 0);
    EXPECT_FALSE(model->error()) << *model->error();
    EXPECT_EQ(stateFile(), document);

    // A change made since (a new guide attempt, saved as every change is)
    // that the pass keeps is already on disk; one the pass prunes is written.
    SavedState aged = model->state();
    (*aged.setupAttempts)["aged"] = now() - 2 * maintenanceWeek;
    calls.beforeRename = nullptr;
    store->save(aged);
    model->setState(aged);
    calls.beforeRename = [&](const char*, const char* to) {
        if (std::strstr(to, "activity") != nullptr)
            ++stateWrites;
        return 0;
    };
    model->maintain(now());
    finishPass();
    EXPECT_EQ(stateWrites, 1);
    EXPECT_EQ(stateFile().find("\"aged\""), std::string::npos);
    EXPECT_FALSE(model->state().setupAttempts->contains("aged"));
}

TEST_F(AppModelMaintenanceTest, AnAppliedPassDropsASavedReviewBatchThatMayNoLongerBeSent)
{
    struct Case {
        const char* name;
        std::string batchModel;
        std::vector<std::string> offered; // the observations automatic review may send
        bool kept;
    };
    const std::vector<Case> cases{
        {"a batch that may still be sent", "gpt-6.1-sol", {"q1", "q2"}, true},
        {"a batch for another model", "an-earlier-model", {"q1", "q2"}, false},
        {"a batch naming an observation no longer offered", "gpt-6.1-sol", {"q1"}, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        MaintainedScope scope;
        SavedState state = scope.model->state();
        const std::vector<Activity> queued{
            fixtures::screenshotObservation("q1", 950), fixtures::screenshotObservation("q2", 960)};
        state.pendingActivities = sharedActivities(queued);
        state.automaticObservationIDs = item.offered;
        scope.store->save(state);
        scope.model->setState(state);
        const BackgroundReviewBatch batch(item.batchModel, scope.store->scopeIdentity(), scope.now(), queued, {}, "");
        scope.store->saveBackgroundReviewBatch(batch);
        scope.model->setBackgroundBatch(batch);

        scope.model->maintain(scope.now());
        scope.finishPass();

        EXPECT_FALSE(scope.publishedStaleAttempt()) << "the pass applied";
        EXPECT_EQ(scope.model->backgroundBatch().has_value(), item.kept);
        EXPECT_EQ(scope.store->loadBackgroundReviewBatch().has_value(), item.kept);
        EXPECT_EQ(scope.model->error(), std::nullopt);
    }
}

TEST_F(AppModelMaintenanceTest, APassStartsOnlyWithAStoreNoRemovalAndNoPassRunning)
{
    fixtures::writeTextFile(platform.folder.path() / "plain", "");
    AppModel::Platform parts = platform.platform();
    parts.storageRoot = platform.folder.path() / "plain" / "root";
    const auto storeless = std::make_unique<AppModel>(parts, nullptr);
    ASSERT_FALSE(storeless->store());
    storeless->maintain(now());
    EXPECT_FALSE(storeless->hasMaintenanceTask());

    const std::uint64_t revision = model->stateRevision();
    model->maintain(now());
    model->maintain(now());
    finishPass();
    EXPECT_EQ(model->stateRevision(), revision + 1) << "the second tick found the pass running";

    // The gate keeps the removal waiting for its clean-up.
    std::promise<void> gate;
    platform.workers.submit([opened = gate.get_future().share()](std::stop_token) { opened.wait(); });
    const SharedOutcome<void> removal = model->deleteActivity("kept");
    platform.executor.runUntilIdle();
    ASSERT_TRUE(model->isRemovingData());
    model->maintain(now());
    EXPECT_FALSE(model->hasMaintenanceTask());
    gate.set_value();
    platform.executor.runUntil(removal);
}

TEST_F(AppModelMaintenanceTest, AFailingSaveOfAnUnchangedPassPausesObservationAndKeepsTheCachePrune)
{
    const std::filesystem::path cache = store->directory() / "analysis-checkpoints";
    std::filesystem::create_directories(cache);
    fixtures::writeTextFile(cache / "old.json", "{}");
    fixtures::setModificationTime(cache / "old.json", now() - 2 * 86'400);
    platform.startWatching(*model);
    ASSERT_TRUE(model->isWatching());
    calls.beforeRename
        = [](const char*, const char* to) { return std::strstr(to, "activity.json") != nullptr ? ENOSPC : 0; };

    model->maintain(now());
    finishPass();

    EXPECT_FALSE(model->isWatching());
    ASSERT_TRUE(model->error());
    EXPECT_NE(model->error()->find(std::strerror(ENOSPC)), std::string::npos) << *model->error();
    EXPECT_TRUE(publishedStaleAttempt());
    EXPECT_TRUE(fixtures::namesIn(cache).empty());
}

TEST(AppModelMaintenancePreparation, PrunesWhatNoKeptObservationNeedsInItsOrder)
{
    const Date now = fixtures::screenshotEpoch + 1000;
    SavedState state;
    Activity old = fixtures::screenshotObservation("old", 1000 - 8 * 86'400);
    Activity kept = fixtures::screenshotObservation("kept", 900);
    Activity secret = fixtures::screenshotObservation("secret", 950, 0, "Payroll run - Shop admin");
    state.activities = sharedActivities({old, kept, secret});
    state.businessMemory = fixtures::memoryWithFacts(
        {fixtures::observedHint("hint", "observed-field-order", "Order", {"Shop"}, {"old", "kept"})});
    state.automaticObservationIDs = std::vector<std::string>{"gone", "kept"};
    state.setupAttempts
        = std::map<std::string, Date>{{"edge", now - maintenanceWeek}, {"inside", now - maintenanceWeek + 1}};
    state.result
        = AnalysisResult{"Summary", {fixtures::plainSuggestion("s1", "One"), fixtures::plainSuggestion("s2", "Two")}};
    state.setupFailures = std::map<std::string, std::string>{{"s1", "failed"}, {"gone", "failed"}};
    const std::vector<AnalysisImage> attached{
        fixtures::attachedImage("a-old", "old"), fixtures::attachedImage("a-kept", "kept")};
    const std::vector<AnalysisImage> frames{
        fixtures::automaticFrame("f-kept", "kept", 900), fixtures::automaticFrame("f-secret", "secret", 950)};

    const AppModel::PreparedMaintenance prepared
        = AppModel::prepareMaintenance(state, attached, frames, "payroll", now);

    EXPECT_EQ(prepared.retainedIDs, (ObservationIDViews{"kept", "secret"}));
    EXPECT_EQ(prepared.state.businessMemory->facts->front().evidenceIDs, std::vector<std::string>{"kept"});
    EXPECT_EQ(prepared.state.automaticObservationIDs, std::vector<std::string>{"kept"});
    EXPECT_EQ(prepared.state.setupAttempts, (std::map<std::string, Date>{{"inside", now - maintenanceWeek + 1}}))
        << "an attempt exactly seven days old goes";
    EXPECT_EQ(suggestionIDs(prepared.state.result), (std::vector<std::string>{"s1", "s2"}))
        << "without task memory the result is not filtered";
    EXPECT_EQ(prepared.state.setupFailures, (std::map<std::string, std::string>{{"s1", "failed"}}));
    EXPECT_EQ(idsOfImages(prepared.screenshots), std::vector<std::string>{"a-kept"});
    EXPECT_EQ(idsOfImages(prepared.automaticImages), std::vector<std::string>{"f-kept"})
        << "the frame of an excluded screen goes";
}

TEST(AppModelMaintenancePreparation, TaskMemoryFiltersTheResultAndWithoutAResultNoSetupFailureStays)
{
    struct Case {
        const char* name;
        bool taskMemory;
        bool result;
        std::vector<std::string> suggestions;
        std::map<std::string, std::string> failures;
    };
    const std::vector<Case> cases{
        {"task memory and a result", true, true, {"s1"}, {{"s1", "failed"}}},
        {"task memory, no result", true, false, {}, {}},
        {"no task memory, no result", false, false, {}, {}},
    };
    const Date now = fixtures::screenshotEpoch + 1000;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SavedState state;
        if (item.taskMemory) {
            TaskMemory memory;
            memory.records.push_back({.id = "s1", .current = fixtures::plainSuggestion("s1", "One"), .lastSeen = now});
            state.taskMemory = memory;
        }
        if (item.result)
            state.result = AnalysisResult{
                "Summary", {fixtures::plainSuggestion("s1", "One"), fixtures::plainSuggestion("s2", "Two")}};
        state.setupFailures = std::map<std::string, std::string>{{"s1", "failed"}, {"s2", "failed"}};

        const SavedState prepared = AppModel::prepareMaintenance(state, {}, {}, "", now).state;

        EXPECT_EQ(suggestionIDs(prepared.result), item.suggestions);
        EXPECT_EQ(prepared.setupFailures, item.failures);
    }
}

// A state whose queue holds `queued` (each also in the history), all of
// them offered to automatic review.
SavedState stateQueueing(const std::vector<Activity>& queued)
{
    SavedState state;
    state.activities = sharedActivities(queued);
    state.pendingActivities = state.activities;
    state.automaticObservationIDs = std::vector<std::string>();
    for (const Activity& entry : queued)
        state.automaticObservationIDs->push_back(entry.id);
    return state;
}

std::vector<std::string> queuedIDs(const SavedState& state)
{
    std::vector<std::string> ids;
    if (state.pendingActivities)
        for (const SharedActivity& entry : *state.pendingActivities)
            ids.push_back(entry.id());
    return ids;
}

// Verdicts carried from pass to pass, as the running model carries them,
// give what a pass judging everything afresh gives: after the terms change,
// for an entry queued since, and for a new revision of a judged entry.
TEST(AppModelMaintenancePreparation, RememberedVerdictsGiveTheResultOfAFreshPass)
{
    const Date now = fixtures::screenshotEpoch + 1000;
    const Activity order = fixtures::screenshotObservation("order", 900);
    const Activity payroll = fixtures::screenshotObservation("payroll", 910, 0, "Payroll run - Shop admin");
    const Activity laterPayroll = fixtures::screenshotObservation("later", 930, 0, "Payroll export - Shop admin");
    const Activity revisedOrder
        = fixtures::screenshotObservation("order", 900, 50, "Order 1042 - Payroll - Shop admin");
    const SavedState firstQueue = stateQueueing({order, payroll});
    SavedState withLater = firstQueue;
    withLater.activities.push_back(SharedActivity(laterPayroll));
    withLater.pendingActivities->push_back(withLater.activities.back());
    withLater.automaticObservationIDs->push_back("later");
    SavedState revised = firstQueue;
    revised.activities[0] = SharedActivity(revisedOrder);
    revised.pendingActivities->at(0) = revised.activities[0];

    struct Pass {
        const char* name;
        const SavedState& state;
        std::string terms;
        std::string scope;
        std::vector<std::string> queued;
    };
    // Each pass starts from the given state, which shares its entries with
    // the passes before, as the model's published state does.
    const std::vector<Pass> passes{
        {"no terms", firstQueue, "", "scope", {"order", "payroll"}},
        {"the same again", firstQueue, "", "scope", {"order", "payroll"}},
        {"new terms", firstQueue, "payroll", "scope", {"order"}},
        {"an entry queued since", withLater, "payroll", "scope", {"order"}},
        {"a new revision of a kept entry", revised, "payroll", "scope", {}},
        {"terms dropped again", withLater, "", "scope", {"order", "payroll", "later"}},
        {"another scope", firstQueue, "payroll", "other scope", {"order"}},
    };
    const std::vector<AnalysisImage> frames{fixtures::automaticFrame("f-order", "order", 900),
        fixtures::automaticFrame("f-payroll", "payroll", 910), fixtures::automaticFrame("f-later", "later", 930)};
    ExclusionVerdicts verdicts;
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        verdicts.judgeUnder(pass.terms, pass.scope);
        const AppModel::PreparedMaintenance remembered
            = AppModel::prepareMaintenance(pass.state, {}, frames, verdicts, now);
        const AppModel::PreparedMaintenance fresh
            = AppModel::prepareMaintenance(pass.state, {}, frames, pass.terms, now);

        EXPECT_EQ(queuedIDs(remembered.state), pass.queued);
        EXPECT_EQ(remembered.state.encoded(), fresh.state.encoded());
        EXPECT_EQ(remembered.retainedIDs, fresh.retainedIDs);
        EXPECT_EQ(idsOfImages(remembered.automaticImages), idsOfImages(fresh.automaticImages));
    }
}

// A pass that finds the lists as the last whole pass left them, apart from
// entries replaced in place and the entries a new observation appends and
// drops, works out only what those entries change: whatever changed since, it gives what a whole pass judging
// everything afresh gives, and it skips the lists only where that is proven.
TEST(AppModelMaintenancePreparation, APassOverListsLeftAsTheyWereGivesTheWholePassResult)
{
    const Date start = fixtures::screenshotEpoch + 1000;
    const auto observed = [](std::string id, double offset, double span, std::string title) {
        return fixtures::screenshotObservation(std::move(id), offset, span, std::move(title));
    };
    const std::string work = "Order 1042 - Shop admin";
    const std::string payrollTitle = "Payroll run - Shop admin";
    // Seven days old a hundred seconds after the first pass.
    const Activity aging = observed("aging", 1000 - 7 * 86'400 + 100, 0, work);
    const Activity order = observed("order", 900, 0, work);
    Activity reviewedOrder = order;
    reviewedOrder.text = "Order 1043 for the Berlin customer is paid";
    const Activity excludedInHistory = observed("history-payroll", 905, 0, payrollTitle);
    // The queue's entry is newer and excluded: the first pass takes it out
    // of the queue, and the history's entry is then the one kept.
    const Activity twinInHistory = observed("twin", 910, 0, work);
    const Activity twinQueued = observed("twin", 910, 20, payrollTitle);
    // The queue's entry is seen later than the history's, which the terms
    // exclude: the queue keeps it while it stays the later one.
    const Activity lateInHistory = observed("late", 940, 5, payrollTitle);
    const Activity lateQueued = observed("late", 940, 10, work);
    const Activity reviewed = observed("reviewed", 930, 0, work);
    const Activity newest = observed("newest", 950, 0, work);
    // Only in the history, and reviewed: the checkpoint names it.
    const Activity seenBefore = observed("seen-before", 800, 0, work);

    SavedState base;
    // In recording order, which captures drop from the start: the first
    // entry is queued too, the third one the checkpoint names.
    base.activities
        = sharedActivities({order, aging, seenBefore, excludedInHistory, twinInHistory, lateInHistory, newest});
    base.pendingActivities = sharedActivities({order, twinQueued, lateQueued, newest});
    base.pendingActivities->at(0) = base.activities[0];
    base.pendingActivities->at(3) = base.activities[6];
    base.reviewedActivities = sharedActivities({reviewed});
    base.automaticObservationIDs = std::vector<std::string>{"order", "twin", "late", "reviewed", "newest"};
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(std::vector{reviewedOrder, reviewed, seenBefore});
    base.backgroundReviewCheckpoint = checkpoint;
    base.businessMemory = fixtures::memoryWithFacts(
        {fixtures::observedHint("hint", "observed-field-order", "Order", {"Shop"}, {"order", "newest"})});
    const std::vector<AnalysisImage> attached{fixtures::attachedImage("a-order", "order")};
    const std::vector<AnalysisImage> frames{
        fixtures::automaticFrame("f-order", "order", 900), fixtures::automaticFrame("f-newest", "newest", 950)};

    // Replaces every entry of the revision's id, as a merged capture does.
    const auto replacing = [](const Activity& revision) {
        return [revision](SavedState& state) {
            const SharedActivity entry(revision);
            for (auto* list : {&state.activities, &*state.pendingActivities})
                for (SharedActivity& listed : *list)
                    if (listed.id() == revision.id)
                        listed = entry;
        };
    };
    // Appends a queued observation, dropping the history's first `dropped`
    // entries, as capturing a new observation does.
    const auto recording = [](const Activity& observation, std::size_t dropped) {
        return [observation, dropped](SavedState& state) {
            state.activities.erase(state.activities.begin(), state.activities.begin() + static_cast<long>(dropped));
            state.activities.push_back(SharedActivity(observation));
            state.pendingActivities->push_back(state.activities.back());
            state.automaticObservationIDs->push_back(observation.id);
        };
    };
    const auto citing = [](std::string id) {
        return [id](SavedState& state) {
            state.businessMemory = fixtures::memoryWithFacts(
                {fixtures::observedHint("cited", "observed-field-customer", "Customer", {"Shop"}, {id, "order"})});
        };
    };
    struct Case {
        const char* name;
        std::function<void(SavedState&)> change;
        double later = 0;
        std::string terms = "payroll";
        bool proven = false;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](SavedState&) {}, 0, "payroll", true},
        {"the newest observation merged a later capture", replacing(observed("newest", 950, 30, work)), 30, "payroll",
            true},
        {"a merge the terms exclude", replacing(observed("newest", 950, 30, payrollTitle)), 30},
        {"a merge the checkpoint holds as reviewed", replacing([&] {
             Activity seenAgain = reviewedOrder;
             seenAgain.lastSeen = seenAgain.lastSeen + 40;
             return seenAgain;
         }()),
            40},
        {"an observation ages out", [](SavedState&) {}, 200},
        {"a queued entry replaced by one seen before its excluded history entry",
            [&](SavedState& state) {
                for (SharedActivity& listed : *state.pendingActivities)
                    if (listed.id() == "late")
                        listed = SharedActivity(observed("late", 940, 0, work));
            }},
        {"a guide attempt ages out",
            [&](SavedState& state) {
                state.setupAttempts = std::map<std::string, Date>{{"old", start - 604'790}};
            },
            20, "payroll", true},
        {"a fact cites an excluded history observation", citing("history-payroll"), 0, "payroll", true},
        {"a fact cites an id whose queued entry the terms exclude and whose history entry they let through",
            citing("twin"), 0, "payroll", true},
        {"a new observation", recording(observed("added", 960, 0, work), 0), 20, "payroll", true},
        {"a new observation in the history alone",
            [&](SavedState& state) { state.activities.push_back(SharedActivity(observed("added", 960, 0, work))); },
            20, "payroll", true},
        {"a new observation the terms exclude", recording(observed("added", 960, 0, payrollTitle), 0), 20},
        {"a new observation of a kept id",
            [&](SavedState& state) { state.activities.push_back(SharedActivity(observed("late", 960, 0, work))); },
            20},
        {"a new observation the queue's ids leave out",
            [&](SavedState& state) {
                state.activities.push_back(SharedActivity(observed("added", 960, 0, work)));
                state.pendingActivities->push_back(state.activities.back());
            },
            20},
        {"an id queued without an observation",
            [](SavedState& state) { state.automaticObservationIDs->push_back("ghost"); }},
        {"a new observation drops the oldest, which the queue keeps",
            recording(observed("added", 960, 0, work), 1), 20, "payroll", true},
        {"and the next oldest, which no list keeps", recording(observed("added", 960, 0, work), 2), 20, "payroll",
            true},
        {"and one the checkpoint names", recording(observed("added", 960, 0, work), 3), 20},
        {"the reviewed list grew",
            [&](SavedState& state) {
                state.reviewedActivities->push_back(SharedActivity(observed("added", 960, 0, work)));
                state.automaticObservationIDs->push_back("added");
            },
            20},
        {"the queue's ids changed",
            [](SavedState& state) {
                state.automaticObservationIDs->eraseIf([](const auto& id) { return id == "reviewed"; });
            }},
        {"new terms", [](SavedState&) {}, 0, "payroll\nshop"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        MaintenanceMemory memory;
        memory.judgeUnder("payroll", "scope");
        SavedState changed = AppModel::prepareMaintenance(base, attached, frames, memory, start).state;
        item.change(changed);
        const Date now = start + item.later;
        memory.judgeUnder(item.terms, "scope");
        MaintenanceMemory probe = memory;
        EXPECT_EQ(probe.unchangedSince(changed, now).has_value(), item.proven);

        const AppModel::PreparedMaintenance remembered
            = AppModel::prepareMaintenance(changed, attached, frames, memory, now);
        const AppModel::PreparedMaintenance fresh
            = AppModel::prepareMaintenance(changed, attached, frames, item.terms, now);

        EXPECT_EQ(remembered.state.encoded(), fresh.state.encoded());
        EXPECT_EQ(remembered.retainedIDs, fresh.retainedIDs);
        EXPECT_EQ(idsOfImages(remembered.screenshots), idsOfImages(fresh.screenshots));
        EXPECT_EQ(idsOfImages(remembered.automaticImages), idsOfImages(fresh.automaticImages));
    }
}

// A pass under "payroll" that `memory` proves, checked against a whole
// pass judging everything afresh.
AppModel::PreparedMaintenance provenPass(const SavedState& state, MaintenanceMemory& memory, Date now)
{
    MaintenanceMemory probe = memory;
    EXPECT_TRUE(probe.unchangedSince(state, now).has_value());
    AppModel::PreparedMaintenance pass = AppModel::prepareMaintenance(state, {}, {}, memory, now);
    const AppModel::PreparedMaintenance fresh = AppModel::prepareMaintenance(state, {}, {}, "payroll", now);
    EXPECT_EQ(pass.state.encoded(), fresh.state.encoded());
    EXPECT_EQ(pass.retainedIDs, fresh.retainedIDs);
    return pass;
}

// Merged captures replace the newest entry once a second: the passes stay
// proven however many follow, each gives what a whole pass gives, and the
// verdicts of revisions replaced again are forgotten, so the memory holds
// what the lists hold.
TEST(AppModelMaintenancePreparation, ProvenPassesForgetTheVerdictsOfRevisionsReplacedAgain)
{
    const Date start = fixtures::screenshotEpoch + 1000;
    const std::string work = "Order 1042 - Shop admin";
    SavedState state;
    state.activities = sharedActivities({fixtures::screenshotObservation("order", 900, 0, work),
        fixtures::screenshotObservation("newest", 950, 0, work)});
    state.pendingActivities = state.activities;
    state.automaticObservationIDs = std::vector<std::string>{"order", "newest"};
    MaintenanceMemory memory;
    memory.judgeUnder("payroll", "scope");
    state = AppModel::prepareMaintenance(state, {}, {}, memory, start).state;
    std::size_t remembered = 0;
    for (int capture = 1; capture <= 30; ++capture) {
        SCOPED_TRACE(capture);
        const SharedActivity revision(fixtures::screenshotObservation("newest", 950, capture, work));
        state.activities.back() = revision;
        state.pendingActivities->back() = revision;
        const Date now = start + capture;
        const AppModel::PreparedMaintenance pass = provenPass(state, memory, now);
        if (capture == 1)
            remembered = memory.verdicts().rememberedCount();
        EXPECT_EQ(memory.verdicts().rememberedCount(), remembered);
        state = pass.state;
    }
}

// New observations between merged captures, with the history at its count
// limit dropping its oldest entry for each: the passes stay proven, each
// gives what a whole pass gives, and the verdicts go with the entries the
// lists drop or replace.
TEST(AppModelMaintenancePreparation, ProvenPassesFollowNewObservationsAndForgetWhatTheListsDrop)
{
    const Date start = fixtures::screenshotEpoch + 1000;
    const std::string work = "Order 1042 - Shop admin";
    constexpr std::size_t historyLimit = 4;
    SavedState state;
    state.activities = sharedActivities({fixtures::screenshotObservation("first", 900, 0, work)});
    state.pendingActivities = SavedState::Observations();
    state.automaticObservationIDs = std::vector<std::string>();
    MaintenanceMemory memory;
    memory.judgeUnder("payroll", "scope");
    state = AppModel::prepareMaintenance(state, {}, {}, memory, start).state;
    for (int capture = 1; capture <= 30; ++capture) {
        SCOPED_TRACE(capture);
        const Activity& newest = *state.activities.back();
        if (capture % 3 == 1) {
            const SharedActivity added(
                fixtures::screenshotObservation("new-" + std::to_string(capture), 900 + capture, 0, work));
            if (state.activities.size() == historyLimit)
                state.activities.erase(state.activities.begin());
            state.activities.push_back(added);
            // Every other one is not offered to automatic review.
            if (capture % 2 == 1) {
                state.pendingActivities->push_back(added);
                state.automaticObservationIDs->push_back(added.id());
            }
        } else {
            const SharedActivity merged(
                fixtures::screenshotObservation(newest.id, newest.timestamp - fixtures::screenshotEpoch, capture, work));
            for (SharedActivity& listed : *state.pendingActivities)
                if (listed.id() == merged.id())
                    listed = merged;
            state.activities.back() = merged;
        }
        const Date now = start + capture;
        const AppModel::PreparedMaintenance pass = provenPass(state, memory, now);
        std::set<const Activity*> held;
        for (const auto* list : {&pass.state.activities, &*pass.state.pendingActivities})
            for (const SharedActivity& entry : *list)
                held.insert(&*entry);
        EXPECT_LE(memory.verdicts().rememberedCount(), held.size());
        state = pass.state;
    }
}

// The model's own passes: one under new terms re-judges an entry an earlier
// pass let through, and an entry queued after a pass is judged by the next.
TEST_F(AppModelMaintenanceTest, APassUnderNewTermsRemovesWhatEarlierPassesKept)
{
    const Activity payroll = fixtures::screenshotObservation("payroll", 910, 0, "Payroll run - Shop admin");
    const SavedState queued = stateQueueing({fixtures::screenshotObservation("kept", 900), payroll});
    model->setState(queued);
    model->maintain(now());
    finishPass();
    ASSERT_EQ(queuedIDs(model->state()), (std::vector<std::string>{"kept", "payroll"}));

    model->setExclusions("payroll");
    model->setState(queued);
    model->maintain(now());
    finishPass();
    EXPECT_EQ(queuedIDs(model->state()), std::vector<std::string>{"kept"}) << "judged again under the new terms";

    SavedState withLater = model->state();
    withLater.activities.push_back(
        SharedActivity(fixtures::screenshotObservation("later", 930, 0, "Payroll export - Shop admin")));
    withLater.pendingActivities->push_back(withLater.activities.back());
    withLater.automaticObservationIDs->push_back("later");
    model->setState(withLater);
    model->maintain(now());
    finishPass();
    EXPECT_EQ(queuedIDs(model->state()), std::vector<std::string>{"kept"}) << "an entry queued since is judged";
}

// A scope whose queue offers an order and a payroll window to automatic
// review, each with an attached screenshot and an automatic frame, and a
// saved review batch of both; the payroll window is also in the history when
// asked. The model, watching, is loaded from it.
struct QueuedWindowsScope {
    explicit QueuedWindowsScope(bool payrollInHistory)
    {
        store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path() / "store",
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock), &calls);
        store->load();
        const Activity order = fixtures::screenshotObservation("order", -300);
        const Activity payroll = fixtures::screenshotObservation("payroll", -200, 0, "Payroll run - Shop admin");
        SavedState state;
        state.activities = sharedActivities(payrollInHistory ? std::vector{order, payroll} : std::vector{order});
        state.pendingActivities = sharedActivities({order, payroll});
        state.automaticObservationIDs = std::vector<std::string>{"order", "payroll"};
        store->save(state);
        store->saveImages({fixtures::attachedImage("a-order", "order"), fixtures::attachedImage("a-payroll", "payroll")});
        store->saveAutomaticImages({fixtures::automaticFrame("f-order", "order", -300),
            fixtures::automaticFrame("f-payroll", "payroll", -200)});
        store->saveBackgroundReviewBatch(BackgroundReviewBatch(std::string(AppModel::defaultModelName),
            store->scopeIdentity(), platform.clock.now(), {order, payroll}, {}, ""));
        model = platform.model(store);
        platform.startWatching(*model);
    }

    fixtures::AppModelPlatform platform;
    fixtures::StoreFileCalls calls;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
};

// New exclusion terms take out at once, before any pass, what they now cover:
// the queued entries of the excluded window, its frames, the attached
// screenshots of observations no longer kept, and a saved review batch that
// holds it, in the model and on disk. A failing write stops there with its
// error shown and observation still running; what went before it stays gone.
TEST(AppModelExclusionPruning, NewTermsRemoveWhatTheyCoverAndAFailingWriteStopsThere)
{
    enum class Failure { none, batchRemoval, framesWrite };
    struct Case {
        const char* name;
        std::string terms;
        bool payrollInHistory;
        Failure failure;
        std::vector<std::string> queued; // also the ids offered to automatic review
        std::vector<std::string> attached;
        std::vector<std::string> frames;
        bool batchKept;
    };
    const std::vector<std::string> both{"order", "payroll"};
    const std::vector<Case> cases{
        {"terms covering neither window", "holiday", false, Failure::none, both, {"a-order", "a-payroll"},
            {"f-order", "f-payroll"}, true},
        {"terms covering the payroll window", "payroll", false, Failure::none, {"order"}, {"a-order"}, {"f-order"},
            false},
        {"the payroll window also kept in the history", "payroll", true, Failure::none, {"order"},
            {"a-order", "a-payroll"}, {"f-order"}, false},
        {"the batch file cannot be removed", "payroll", false, Failure::batchRemoval, {"order"},
            {"a-order", "a-payroll"}, {"f-order", "f-payroll"}, true},
        {"the frames cannot be written", "payroll", false, Failure::framesWrite, {"order"}, {"a-order"},
            {"f-order", "f-payroll"}, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        QueuedWindowsScope scope(item.payrollInHistory);
        AppModel& model = *scope.model;
        ASSERT_TRUE(model.isWatching());
        ASSERT_EQ(idsOfImages(model.automaticImages()), (std::vector<std::string>{"f-order", "f-payroll"}));
        ASSERT_EQ(idsOfImages(model.screenshots()), (std::vector<std::string>{"a-order", "a-payroll"}));
        ASSERT_TRUE(model.backgroundBatch());
        if (item.failure == Failure::batchRemoval)
            scope.calls.beforeUnlink
                = [](const char* path) { return std::strstr(path, "background-review.json") != nullptr ? EACCES : 0; };
        if (item.failure == Failure::framesWrite)
            scope.calls.beforeRename = [](const char*, const char* to) {
                return std::strstr(to, "automatic-images.json") != nullptr ? ENOSPC : 0;
            };

        model.setExclusions(item.terms);
        scope.calls.beforeUnlink = nullptr;
        scope.calls.beforeRename = nullptr;

        EXPECT_EQ(queuedIDs(model.state()), item.queued);
        EXPECT_EQ(model.state().automaticObservationIDs, item.queued);
        EXPECT_EQ(idsOfImages(model.screenshots()), item.attached);
        EXPECT_EQ(idsOfImages(scope.store->loadImages()), item.attached);
        EXPECT_EQ(idsOfImages(model.automaticImages()), item.frames);
        EXPECT_EQ(idsOfImages(scope.store->loadAutomaticImages()), item.frames);
        EXPECT_EQ(model.backgroundBatch().has_value(), item.batchKept);
        EXPECT_EQ(scope.store->loadBackgroundReviewBatch().has_value(), item.batchKept);
        EXPECT_TRUE(model.isWatching());
        if (item.failure == Failure::none) {
            EXPECT_EQ(model.error(), std::nullopt);
        } else {
            ASSERT_TRUE(model.error());
            EXPECT_NE(model.error()->find(std::strerror(item.failure == Failure::batchRemoval ? EACCES : ENOSPC)),
                std::string::npos)
                << *model.error();
        }
    }
}

} // namespace
