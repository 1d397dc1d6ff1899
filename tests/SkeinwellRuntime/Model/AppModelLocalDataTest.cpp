#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Observation/ObservationPolicy.hpp"
#include "SkeinwellCore/Review/BackgroundReviewBatch.hpp"
#include "SkeinwellCore/Review/Demo.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellRuntime/Model/ImageImport.hpp"
#include "SkeinwellRuntime/Model/ScreenshotPicker.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/GuideFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

using namespace skeinwell;

namespace {

std::vector<std::string> localDataIDs(const SavedState::Observations& entries)
{
    std::vector<std::string> ids;
    for (const SharedActivity& entry : entries)
        ids.push_back(entry.id());
    return ids;
}

std::vector<std::string> localImageIDs(const std::vector<AnalysisImage>& images)
{
    std::vector<std::string> ids;
    for (const AnalysisImage& image : images)
        ids.push_back(image.id);
    return ids;
}

// The dashboard's chooser: remembers each request; the test answers later.
class HeldScreenshotPicker final : public ScreenshotPicker {
public:
    void pick(std::string_view message, Answer answer) override
    {
        messages.emplace_back(message);
        pending = std::move(answer);
    }
    void answer(std::optional<std::filesystem::path> file)
    {
        Answer held = std::move(pending);
        pending = {};
        held(std::move(file));
    }

    std::vector<std::string> messages;
    Answer pending;
};

// An importer that answers with JPEG bytes of a chosen size, or fails.
class SizedImageImport final : public ImageImport {
public:
    std::vector<std::uint8_t> importedJpeg(const std::filesystem::path&) const override
    {
        if (unreadable)
            throw AnalysisError("This image could not be opened.");
        return fixtures::jpegBytes(7, size);
    }
    std::size_t size = 5000;
    bool unreadable = false;
};

// A scope with two observations in its history ("a1" with an attached
// screenshot "i1", "a2" without), one that is only queued for review
// ("p1"), and a model over it whose file writes are recorded by name.
// `seed` writes what a previous run left in the scope before the model
// loads it.
struct LocalDataScope {
    explicit LocalDataScope(bool withStore = true, const std::function<void(LocalDataScope&)>& seed = {})
    {
        SavedState state;
        state.activities = sharedActivities({fixtures::screenshotObservation("a1", 100),
            fixtures::screenshotObservation("a2", 200, 0, "Invoices - Shop admin")});
        state.pendingActivities = sharedActivities({fixtures::screenshotObservation("p1", 300)});
        if (withStore) {
            calls.beforeRename = [this](const char*, const char* to) {
                const std::lock_guard lock(mutex);
                written.insert(std::filesystem::path(to).filename().string());
                return failingName && std::strstr(to, failingName) ? ENOSPC : 0;
            };
            store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path() / "store",
                std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock), &calls);
            store->load();
            store->save(state);
            store->saveImages({fixtures::attachedImage("i1", "a1")});
            if (seed)
                seed(*this);
        }
        AppModel::Platform parts = platform.platform();
        parts.imageImport = &importer;
        if (!withStore) {
            // A storage root below a plain file: the model's own scope
            // cannot open, so it has no store.
            fixtures::writeTextFile(platform.folder.path() / "plain", "");
            parts.storageRoot = platform.folder.path() / "plain" / "root";
        }
        model = std::make_unique<AppModel>(parts, store, options);
        platform.waitForHistory(*model);
        model->screenshotPicker = &picker;
        model->setState(std::move(state));
        model->setScreenshots({fixtures::attachedImage("i1", "a1")});
        clearWritten();
    }

    std::set<std::string> writtenFiles()
    {
        const std::lock_guard lock(mutex);
        return written;
    }
    void clearWritten()
    {
        const std::lock_guard lock(mutex);
        written.clear();
    }
    void finish(const SharedOutcome<void>& removal) { platform.executor.runUntil(removal); }
    // A cache entry citing `id`: a removal naming it deletes it.
    std::filesystem::path cachedReplyCiting(const std::string& name, const std::string& id)
    {
        const std::filesystem::path folder = store->directory() / "analysis-checkpoints";
        std::filesystem::create_directories(folder);
        fixtures::writeTextFile(folder / name, "{\"cites\":\"" + id + "\"}");
        return folder / name;
    }

    fixtures::AppModelPlatform platform;
    fixtures::StoreFileCalls calls;
    std::mutex mutex;
    std::set<std::string> written;
    const char* failingName = nullptr;
    std::shared_ptr<LocalStore> store;
    AppModel::Options options;
    SizedImageImport importer;
    HeldScreenshotPicker picker;
    std::unique_ptr<AppModel> model;
};

TEST(AppModelLocalData, RemovalsChangeTheirListsWriteOnlyWhatChangedAndCleanTheCache)
{
    struct Case {
        const char* name;
        std::function<SharedOutcome<void>(AppModel&)> remove;
        std::vector<std::string> history;
        std::vector<std::string> queue;
        std::vector<std::string> attached;
        std::set<std::string> written;
        std::string status;
        bool cacheEntryRemoved;
    };
    const std::string ready = std::string(AppModel::readyStatus);
    const std::vector<Case> cases{
        {"an observation with an attached screenshot", [](AppModel& model) { return model.deleteActivity("a1"); },
            {"a2"}, {"p1"}, {}, {"activity.json", "attached-images.json"}, "Observation removed", true},
        {"an observation only in the review queue", [](AppModel& model) { return model.deleteActivity("p1"); },
            {"a1", "a2"}, {}, {"i1"}, {"activity.json"}, "Observation removed", false},
        {"an observation without screenshots", [](AppModel& model) { return model.deleteActivity("a2"); }, {"a1"},
            {"p1"}, {"i1"}, {"activity.json"}, "Observation removed", false},
        {"an id no list keeps", [](AppModel& model) { return model.deleteActivity("elsewhere"); }, {"a1", "a2"}, {"p1"},
            {"i1"}, {}, ready, false},
        {"an attached screenshot", [](AppModel& model) { return model.removeScreenshot("i1"); }, {"a1", "a2"}, {"p1"},
            {}, {"attached-images.json"}, "Screenshot removed", true},
        {"a screenshot nobody keeps", [](AppModel& model) { return model.removeScreenshot("elsewhere"); }, {"a1", "a2"},
            {"p1"}, {"i1"}, {}, ready, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        LocalDataScope scope;
        const std::filesystem::path citing = scope.cachedReplyCiting("citing.json", "a1");
        const std::filesystem::path other = scope.cachedReplyCiting("other.json", "a9");
        int flagChanges = 0;
        QObject::connect(scope.model.get(), &AppModel::isRemovingDataChanged, [&] { ++flagChanges; });

        scope.finish(item.remove(*scope.model));

        EXPECT_EQ(localDataIDs(scope.model->state().activities), item.history);
        EXPECT_EQ(localDataIDs(*scope.model->state().pendingActivities), item.queue);
        EXPECT_EQ(localImageIDs(scope.model->screenshots()), item.attached);
        EXPECT_EQ(scope.writtenFiles(), item.written);
        EXPECT_EQ(scope.model->status(), item.status);
        EXPECT_EQ(!std::filesystem::exists(citing), item.cacheEntryRemoved);
        EXPECT_TRUE(std::filesystem::exists(other));
        EXPECT_FALSE(scope.model->isRemovingData());
        EXPECT_EQ(flagChanges, item.written.empty() ? 0 : 2);
        EXPECT_EQ(scope.model->error(), std::nullopt);
        if (!item.written.empty()) {
            const LoadedScope reloaded = scope.store->loadAndImages();
            EXPECT_EQ(localDataIDs(reloaded.state.activities), item.history);
            EXPECT_EQ(localImageIDs(reloaded.attachedImages), item.attached);
        }
    }
}

TEST(AppModelLocalData, RemovalsDropTheSavedReviewBatchOnlyWhenItHoldsWhatTheyRemove)
{
    struct Case {
        const char* name;
        std::function<SharedOutcome<void>(AppModel&)> remove;
        std::vector<std::string> frames;
        std::vector<std::string> attached;
        bool batchKept;
        std::string status;
    };
    const std::vector<Case> cases{
        {"an observation in the batch, with its automatic screenshot",
            [](AppModel& model) { return model.deleteActivity("a1"); }, {"f2"}, {}, false, "Observation removed"},
        {"an observation outside the batch", [](AppModel& model) { return model.deleteActivity("a2"); }, {"f1"}, {"i1"},
            true, "Observation removed"},
        {"an automatic screenshot in the batch", [](AppModel& model) { return model.removeScreenshot("f1"); }, {"f2"},
            {"i1"}, false, "Screenshot removed"},
        {"an automatic screenshot outside the batch", [](AppModel& model) { return model.removeScreenshot("f2"); },
            {"f1"}, {"i1"}, true, "Screenshot removed"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        LocalDataScope scope(true, [](LocalDataScope& seeded) {
            // Each frame was captured while its observation was seen.
            seeded.platform.clock.advance(400);
            const std::vector<AnalysisImage> frames{
                fixtures::automaticFrame("f1", "a1", 100), fixtures::automaticFrame("f2", "a2", 200)};
            LocalStore& store = *seeded.store;
            store.saveAutomaticImages(frames);
            store.saveBackgroundReviewBatch(
                BackgroundReviewBatch("gpt-6.1-sol", store.scopeIdentity(), fixtures::screenshotEpoch + 350,
                    {fixtures::screenshotObservation("a1", 100), fixtures::screenshotObservation("p1", 300)},
                    {frames.front()}, ""));
        });
        ASSERT_TRUE(scope.model->backgroundBatch()) << "loaded at start-up";
        ASSERT_EQ(localImageIDs(scope.model->automaticImages()), (std::vector<std::string>{"f1", "f2"}));

        scope.finish(item.remove(*scope.model));

        EXPECT_EQ(scope.model->backgroundBatch().has_value(), item.batchKept);
        EXPECT_EQ(scope.store->loadBackgroundReviewBatch().has_value(), item.batchKept);
        EXPECT_EQ(localImageIDs(scope.model->automaticImages()), item.frames);
        EXPECT_EQ(localImageIDs(scope.store->loadAutomaticImages()), item.frames);
        EXPECT_EQ(localImageIDs(scope.model->screenshots()), item.attached);
        EXPECT_EQ(scope.model->status(), item.status);
        EXPECT_EQ(scope.model->error(), std::nullopt);
    }
}

TEST(AppModelLocalData, AFailedWriteDuringARemovalPausesObservationAndStillEndsTheRemoval)
{
    struct Case {
        const char* name;
        const char* failing;
        std::function<SharedOutcome<void>(AppModel&)> remove;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {"the state save of an observation's removal", "activity.json",
            [](AppModel& model) { return model.deleteActivity("a1"); }, "Could not finish removing the observation: "},
        {"the screenshot list of a screenshot's removal", "attached-images.json",
            [](AppModel& model) { return model.removeScreenshot("i1"); }, "Could not finish removing the screenshot: "},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        LocalDataScope scope;
        scope.platform.startWatching(*scope.model);
        ASSERT_TRUE(scope.model->isWatching());
        scope.failingName = item.failing;

        scope.finish(item.remove(*scope.model));

        EXPECT_FALSE(scope.model->isWatching());
        ASSERT_TRUE(scope.model->error());
        EXPECT_EQ(scope.model->error()->rfind(item.prefix, 0), 0u) << *scope.model->error();
        EXPECT_NE(scope.model->error()->find(std::strerror(ENOSPC)), std::string::npos);
        EXPECT_FALSE(scope.model->isRemovingData());
        EXPECT_EQ(localImageIDs(scope.model->screenshots()), std::vector<std::string>{"i1"});
        EXPECT_EQ(scope.platform.settings.readBool(ObservationPolicy::userPausePreferenceKey), false)
            << "not a pause by the user";
    }
}

TEST(AppModelLocalData, ClearingHistoryEmptiesTheScopeAndLeavesObservationPausedByTheUser)
{
    LocalDataScope scope;
    scope.model->setIsDemo(true);
    scope.platform.startWatching(*scope.model);

    scope.finish(scope.model->clearHistory());

    EXPECT_TRUE(scope.model->state().activities.empty());
    EXPECT_FALSE(scope.model->state().pendingActivities);
    EXPECT_TRUE(scope.model->screenshots().empty());
    EXPECT_FALSE(scope.model->isDemo());
    EXPECT_FALSE(scope.model->isWatching());
    EXPECT_EQ(scope.model->status(), "Local history and suggestions deleted");
    EXPECT_EQ(scope.platform.settings.readBool(ObservationPolicy::userPausePreferenceKey), true);
    EXPECT_FALSE(std::filesystem::exists(scope.store->directory() / "activity.json"));
    EXPECT_FALSE(std::filesystem::exists(scope.store->directory() / "attached-images.json"));
    EXPECT_FALSE(scope.model->isRemovingData());
}

TEST(AppModelLocalData, ClearingHistoryWithoutAStoreResetsAndAFailedDeleteKeepsTheState)
{
    LocalDataScope storeless(false);
    storeless.finish(storeless.model->clearHistory());
    EXPECT_TRUE(storeless.model->state().activities.empty());
    EXPECT_EQ(storeless.model->status(), "Local history and suggestions deleted");

    LocalDataScope failing;
    failing.calls.beforeUnlink
        = [](const char* path) { return std::strstr(path, "activity.json") != nullptr ? EACCES : 0; };
    const std::uint64_t revision = failing.model->stateRevision();
    failing.finish(failing.model->clearHistory());
    ASSERT_TRUE(failing.model->error());
    EXPECT_EQ(failing.model->error()->rfind("Could not delete history: ", 0), 0u) << *failing.model->error();
    EXPECT_EQ(failing.model->stateRevision(), revision);
    EXPECT_EQ(localImageIDs(failing.model->screenshots()), std::vector<std::string>{"i1"});
    EXPECT_FALSE(failing.model->isRemovingData());
}

TEST(AppModelLocalData, ARemovalWaitsForTheOneRunningAndRefusesAnotherMeanwhile)
{
    LocalDataScope scope;
    // The pool's one thread waits at the gate, so the first removal's
    // clean-up cannot end yet.
    std::promise<void> gate;
    scope.platform.workers.submit([opened = gate.get_future().share()](std::stop_token) { opened.wait(); });
    const SharedOutcome<void> first = scope.model->deleteActivity("a1");
    scope.platform.executor.runUntilIdle();
    ASSERT_TRUE(scope.model->isRemovingData());

    EXPECT_TRUE(scope.model->clearHistory().isComplete());
    EXPECT_TRUE(scope.model->removeScreenshot("i1").isComplete());
    EXPECT_TRUE(scope.model->deleteActivity("a2").isComplete());
    gate.set_value();
    scope.finish(first);
    EXPECT_EQ(localDataIDs(scope.model->state().activities), std::vector<std::string>{"a2"});
}

TEST(AppModelLocalData, AttachingChecksBeforeTheChooserAndAgainWhenItAnswers)
{
    const std::string limit = std::string(AppModel::attachLimitError);
    const std::string unreadable = "This image could not be opened.";
    const std::string oversized = "Choose a smaller screenshot (up to 2 MB after import).";
    struct Case {
        const char* name;
        std::function<void(LocalDataScope&)> before; // before attaching
        std::function<void(LocalDataScope&)> whileOpen; // none: the chooser must not open
        std::optional<std::filesystem::path> answer;
        std::string observation;
        std::optional<std::string> error;
        std::size_t attached;
    };
    const auto attachedCount = [](std::size_t count) {
        return [count](LocalDataScope& scope) {
            std::vector<AnalysisImage> images;
            for (std::size_t i = 0; i < count; ++i)
                images.push_back(fixtures::attachedImage("x" + std::to_string(i), "a1"));
            scope.model->setScreenshots(images);
        };
    };
    const auto nothing = [](LocalDataScope&) {};
    const std::filesystem::path file = "/pictures/shot.png";
    const std::vector<Case> cases{
        {"an image of the right size", nothing, nothing, file, "a1", std::nullopt, 2},
        {"exactly the largest JPEG", [](LocalDataScope& scope) { scope.importer.size = 2'000'000; }, nothing, file,
            "a1", std::nullopt, 2},
        {"one byte more", [](LocalDataScope& scope) { scope.importer.size = 2'000'001; }, nothing, file, "a1",
            oversized, 1},
        {"an image the importer cannot read", [](LocalDataScope& scope) { scope.importer.unreadable = true; }, nothing,
            file, "a1", unreadable, 1},
        {"an observation only in the review queue", nothing, nothing, file, "p1", unreadable, 1},
        {"a cancelled chooser", nothing, nothing, std::nullopt, "a1", std::nullopt, 1},
        {"three attached", attachedCount(3), nothing, file, "a1", std::nullopt, 4},
        {"four attached", attachedCount(4), {}, file, "a1", limit, 4},
        {"a fourth attached while the chooser was open", attachedCount(3), attachedCount(4), file, "a1", limit, 4},
        {"example data shown", [](LocalDataScope& scope) { scope.model->setIsDemo(true); }, {}, file, "a1", limit, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        LocalDataScope scope;
        item.before(scope);
        const std::uint64_t images = scope.model->imageRevision();

        scope.model->attachScreenshot(item.observation);
        ASSERT_EQ(scope.picker.messages.size(), item.whileOpen ? 1u : 0u);
        if (item.whileOpen) {
            EXPECT_EQ(scope.picker.messages.front(),
                "Choose a screenshot to link to this observation. It stays local until selected for analysis.");
            item.whileOpen(scope);
            scope.picker.answer(item.answer);
        }

        EXPECT_EQ(scope.model->error(), item.error);
        ASSERT_EQ(scope.model->screenshots().size(), item.attached);
        const bool added = item.whileOpen && !item.error && item.answer;
        if (added) {
            const AnalysisImage& image = scope.model->screenshots().back();
            EXPECT_EQ(image.observationID, item.observation);
            EXPECT_EQ(image.data.size(), scope.importer.size);
            EXPECT_EQ(image.id.size(), 36u);
            EXPECT_EQ(image.id, Text::uppercased(image.id));
            EXPECT_FALSE(image.origin);
            EXPECT_FALSE(image.capturedAt);
            EXPECT_EQ(localImageIDs(scope.store->loadImages()), localImageIDs(scope.model->screenshots()));
            EXPECT_EQ(scope.model->imageRevision(), images + 1);
        }
    }
}

TEST(AppModelLocalData, AttachingWithoutAStoreOrExternalWorkShowsNoChooser)
{
    LocalDataScope storeless(false);
    storeless.model->attachScreenshot("a1");
    EXPECT_EQ(storeless.model->error(), "Local storage is unavailable. Restart Tavrin before attaching images.");
    EXPECT_TRUE(storeless.picker.messages.empty());

    fixtures::AppModelPlatform platform;
    HeldScreenshotPicker picker;
    AppModel isolated(platform.platform(), platform.openStore(), AppModel::Options{.allowExternalWork = false});
    isolated.screenshotPicker = &picker;
    isolated.attachScreenshot("a1");
    isolated.revealData();
    EXPECT_EQ(isolated.error(), std::nullopt);
    EXPECT_TRUE(picker.messages.empty());

    LocalDataScope scope;
    scope.model->revealData();
    scope.platform.executor.runUntilIdle();
    EXPECT_EQ(scope.platform.openedFolders, std::vector<std::filesystem::path>{scope.store->directory()});
    EXPECT_EQ(scope.model->error(), std::nullopt);
    storeless.model->revealData();
    EXPECT_TRUE(storeless.platform.openedFolders.empty());

    // No file browser opened: the owner is told where the folder is.
    scope.platform.fileBrowserOpens = false;
    scope.model->revealData();
    scope.platform.executor.runUntilIdle();
    EXPECT_EQ(scope.model->error(),
        "Tavrin couldn’t open a file browser. Your data folder is " + scope.store->directory().string() + ".");
}

TEST(AppModelLocalData, FeedbackIsStoredOnTheSuggestionAndItsTaskOnlyForAKnownSuggestion)
{
    LocalDataScope scope;
    SavedState state = scope.model->state();
    state.result = AnalysisResult{"Summary", {fixtures::plainSuggestion("s1", "One")}};
    TaskMemory memory;
    memory.records.push_back({.id = "s1", .current = fixtures::plainSuggestion("s1", "One")});
    state.taskMemory = memory;
    scope.model->setState(state);
    const std::uint64_t revision = scope.model->stateRevision();

    scope.model->setFeedback("elsewhere", "useful");
    EXPECT_EQ(scope.model->stateRevision(), revision);
    EXPECT_TRUE(scope.writtenFiles().empty());

    scope.model->setFeedback("s1", "dismissed");
    EXPECT_EQ(scope.model->state().result->opportunities.front().feedback, "dismissed");
    EXPECT_EQ(scope.model->state().taskMemory->records.front().current.feedback, "dismissed");
    EXPECT_EQ(scope.model->stateRevision(), revision + 2);
    EXPECT_EQ(scope.writtenFiles(), std::set<std::string>{"activity.json"});

    scope.model->setIsDemo(true);
    scope.model->setFeedback("s1", "useful");
    EXPECT_EQ(scope.model->state().result->opportunities.front().feedback, "dismissed");
}

TEST(AppModelLocalData, TheDashboardShowsCheckedOrRecipeSuggestionsAndCountsHeldBlockedTasks)
{
    fixtures::SnapshotAndGuide made = fixtures::honouredGuide(2);
    made.seal();
    const ResearchedSetup checked = made.guide;
    ResearchedSetup blocked = made.guide;
    blocked.blocker = "The form tool has no webhook on this plan.";
    ASSERT_TRUE(GuidePublication::canPublish(checked));
    ASSERT_FALSE(GuidePublication::canPublish(blocked));
    Opportunity guided = fixtures::plainSuggestion("guided", "Guided");
    guided.researchedSetup = checked;
    Opportunity stuck = fixtures::plainSuggestion("stuck", "Stuck");
    stuck.researchedSetup = blocked;
    Opportunity recipe = fixtures::plainSuggestion("recipe", "Recipe");
    recipe.researchedSetup = blocked;
    recipe.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    recipe.question = "";
    ASSERT_TRUE(MakeTaggingGuide::supports(recipe));
    Opportunity bare = fixtures::plainSuggestion("bare", "Bare");
    const AnalysisResult stored{"Summary", {guided, stuck, recipe, bare}};

    struct Case {
        const char* name;
        std::optional<std::int64_t> version;
        std::vector<std::string> shown; // "none" alone: no result
    };
    const std::vector<Case> cases{
        {"no task memory, version 9", 9, {"none"}},
        {"no task memory, no version", std::nullopt, {"none"}},
        {"no task memory, version 10", 10, {"guided", "recipe"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        LocalDataScope scope;
        SavedState state;
        state.result = stored;
        state.analysisVersion = item.version;
        scope.model->setState(state);
        std::vector<std::string> shown{"none"};
        if (const std::shared_ptr<const AnalysisResult> result = scope.model->result()) {
            shown.clear();
            for (const Opportunity& suggestion : result->opportunities)
                shown.push_back(suggestion.id);
            EXPECT_EQ(result->summary, "Summary");
        }
        EXPECT_EQ(shown, item.shown);
    }

    // Held back: counted while publication is pending and the feedback is
    // not "dismissed"; a recorded setup failure counts like a blocker.
    Opportunity dismissed = stuck;
    dismissed.id = "dismissed";
    dismissed.feedback = "dismissed";
    Opportunity failed = fixtures::plainSuggestion("failed", "Failed");
    const auto record = [](const Opportunity& suggestion, bool pending) {
        return TaskMemory::Record{.id = suggestion.id, .current = suggestion, .publicationPending = pending};
    };
    SavedState state;
    state.taskMemory = TaskMemory{{record(stuck, true), record(dismissed, true), record(recipe, false),
        record(failed, true), record(bare, true)}};
    state.setupFailures = std::map<std::string, std::string>{{"failed", "Research failed"}};
    LocalDataScope scope;
    scope.model->setState(state);
    EXPECT_EQ(scope.model->blockedWorkflowCount(), 2);
}

TEST(AppModelLocalData, ExampleDataStandsInForTheHistoryAndRemovalsLeaveItAlone)
{
    LocalDataScope scope;
    scope.model->setIsDemo(true);
    EXPECT_EQ(scope.model->activities().size(), Demo::entries(scope.platform.clock.now()).size());
    ASSERT_TRUE(scope.model->result());
    EXPECT_EQ(scope.model->result()->summary, Demo::result().summary);
    EXPECT_TRUE(scope.model->deleteActivity("a1").isComplete());
    EXPECT_TRUE(scope.model->removeScreenshot("i1").isComplete());
    EXPECT_FALSE(scope.model->isRemovingData());
    EXPECT_EQ(scope.model->state().activities.size(), 2u);

    scope.model->setIsDemo(false);
    EXPECT_EQ(localDataIDs(scope.model->activities()), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(localImageIDs(scope.model->activityScreenshots()), std::vector<std::string>{"i1"});
    EXPECT_EQ(scope.model->analysisInput().entries.size(), 2u);
    EXPECT_EQ(scope.model->presentationRevision(), scope.model->stateRevision());
}

} // namespace
