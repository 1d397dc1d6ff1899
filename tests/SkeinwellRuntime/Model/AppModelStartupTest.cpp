#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AIServiceConfiguration.hpp"
#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr std::string_view startupServiceURL = "https://ai.example.com";

BundleInfo startupServiceBundle()
{
    BundleInfo bundle;
    bundle.aiServiceURL = startupServiceURL;
    bundle.aiServiceModel = "service-model";
    bundle.aiServiceTokenPrefix = "tvn_";
    return bundle;
}

// Where a saved scope is set up before the model starts, and what it is.
struct StartupScope {
    bool service = false;
    std::optional<std::string> email;
};

// Writes `state` and `automatic` into the scope as a previous run left it.
void writeScope(fixtures::AppModelPlatform& platform, const StartupScope& scope, const SavedState& state,
    const std::vector<AnalysisImage>& automatic = {})
{
    const std::optional<std::string> url
        = scope.service ? std::optional<std::string>(std::string(startupServiceURL)) : std::nullopt;
    auto store = LocalStore::open(url, scope.email, platform.folder.path(),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    store->load();
    store->save(state);
    store->saveAutomaticImages(automatic);
}

SavedState withQueuedObservation(std::optional<std::string> sharingScope)
{
    SavedState state;
    state.recordObservation(fixtures::screenshotObservation("queued", -30, 20), true, false, fixtures::screenshotEpoch);
    state.automaticSharingScope = std::move(sharingScope);
    return state;
}

std::size_t queuedCount(const SavedState& state)
{
    return state.pendingActivities ? state.pendingActivities->size() : 0;
}

TEST(AppModelStartupTest, StartUpLoadsAndRepairsTheScope)
{
    const std::string serviceScope = AISharingScope::identity(std::string(startupServiceURL));
    const std::string personalScope = AISharingScope::identity(std::nullopt);
    struct Case {
        const char* name;
        StartupScope scope;
        std::function<void(fixtures::AppModelPlatform&)> prepare;
        std::function<void(fixtures::AppModelPlatform&, const AppModel&)> check;
    };
    const std::vector<Case> cases{
        {"a fresh installation without a service", {}, [](fixtures::AppModelPlatform&) {},
            [&](fixtures::AppModelPlatform& platform, const AppModel& model) {
                EXPECT_TRUE(model.automaticSuggestions());
                EXPECT_TRUE(model.includeScreenshotsAutomatically());
                EXPECT_EQ(model.exclusions(), "");
                EXPECT_EQ(platform.settings.readString("modelName"), "gpt-6.1-sol");
                EXPECT_EQ(platform.settings.readBool("solTrialConfigured"), true);
                EXPECT_EQ(model.status(), "Ready when you are");
                ASSERT_TRUE(model.store());
                EXPECT_EQ(model.store()->directory(), platform.folder.path());
                EXPECT_TRUE(std::filesystem::exists(platform.folder.path() / "activity.json")) << "saved at once";
                EXPECT_EQ(model.state().automaticSharingScope, personalScope);
                EXPECT_TRUE(model.state().backgroundReviewCheckpoint);
                EXPECT_FALSE(model.error());
            }},
        {"the remembered e-mail of an expired session chooses the scope", {true, "owner@example.com"},
            [](fixtures::AppModelPlatform& platform) {
                const std::string account
                    = AIServiceConfiguration(startupServiceURL, "service-model", "tvn_").credentialAccount();
                platform.settings.writeString(account + ".email", "owner@example.com");
                platform.settings.writeDouble(account + ".expires", platform.clock.now().unixSeconds() - 60);
            },
            [](fixtures::AppModelPlatform&, const AppModel& model) {
                EXPECT_FALSE(model.signedIn());
                EXPECT_EQ(model.signedInEmail(), "owner@example.com");
                ASSERT_TRUE(model.store());
                EXPECT_EQ(model.store()->scopeIdentity(),
                    LocalStore::identity(std::string(startupServiceURL), "owner@example.com"));
                EXPECT_EQ(model.state().activities.size(), 1u) << "that account's history";
            }},
        {"a queue without a sharing scope and no service stays", {}, [](fixtures::AppModelPlatform&) {},
            [&](fixtures::AppModelPlatform&, const AppModel& model) {
                EXPECT_EQ(queuedCount(model.state()), 1u);
                EXPECT_EQ(model.state().automaticSharingScope, personalScope);
            }},
        {"a queue without a sharing scope goes once a service is configured", {true},
            [](fixtures::AppModelPlatform&) {},
            [&](fixtures::AppModelPlatform&, const AppModel& model) {
                EXPECT_EQ(queuedCount(model.state()), 0u);
                EXPECT_EQ(model.state().activities.size(), 1u) << "the history stays";
                EXPECT_EQ(model.state().automaticSharingScope, serviceScope);
            }},
        {"screenshots switched off drop every automatic screenshot", {},
            [](fixtures::AppModelPlatform& platform) {
                platform.settings.writeBool("automaticSuggestions.screenshots", false);
            },
            [](fixtures::AppModelPlatform&, const AppModel& model) {
                EXPECT_TRUE(model.automaticImages().empty());
                EXPECT_TRUE(model.store()->loadAutomaticImages().empty()) << "saved as an empty list";
            }},
        {"screenshots included keep the frame of a queued observation", {}, [](fixtures::AppModelPlatform&) {},
            [](fixtures::AppModelPlatform&, const AppModel& model) {
                ASSERT_EQ(model.automaticImages().size(), 1u);
                EXPECT_EQ(model.store()->loadAutomaticImages(), model.automaticImages());
                EXPECT_EQ(model.imageRevision(), 2u) << "attached and automatic screenshots assigned once each";
            }},
    };
    for (const bool launched : {false, true})
        for (const Case& item : cases) {
            SCOPED_TRACE(std::string(item.name) + (launched ? ", read at launch" : ", read by the model"));
            fixtures::AppModelPlatform platform;
            const bool differing = std::string(item.name).find("without a sharing scope") == std::string::npos;
            writeScope(platform, item.scope,
                withQueuedObservation(differing
                        ? std::optional<std::string>(item.scope.service ? serviceScope : personalScope)
                        : std::nullopt),
                {fixtures::automaticFrame("frame-1", "queued", -20)});
            item.prepare(platform);
            const BundleInfo bundle = item.scope.service ? startupServiceBundle() : BundleInfo{};
            const auto model = launched ? platform.launchedModel(bundle) : platform.model(nullptr, bundle);
            item.check(platform, *model);
        }
}

// The launch's read is begun from the settings before the model reads
// them: the model takes it over only for the scope it opens itself.
TEST(AppModelStartupTest, TheModelTakesOverTheLaunchReadOnlyOfTheScopeItOpens)
{
    const std::string account = AIServiceConfiguration(startupServiceURL, "service-model", "tvn_").credentialAccount();
    for (const bool signedInMeanwhile : {false, true}) {
        SCOPED_TRACE(signedInMeanwhile ? "signed in after the read began" : "the same settings");
        fixtures::AppModelPlatform platform;
        SavedState signedOut;
        signedOut.recordObservation(fixtures::screenshotObservation("signed-out", -30, 20), false, false,
            fixtures::screenshotEpoch);
        writeScope(platform, {true}, signedOut);
        SavedState owners;
        owners.recordObservation(
            fixtures::screenshotObservation("owners", -30, 20), false, false, fixtures::screenshotEpoch);
        writeScope(platform, {true, "owner@example.com"}, owners);

        const ManualClock launchClock;
        AppModel::Options options;
        options.launchRead = AppModel::beginLaunchRead(
            AppModel::launchScope(startupServiceBundle(), platform.settings, platform.folder.path()),
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &launchClock));
        if (signedInMeanwhile)
            platform.settings.writeString(account + ".email", "owner@example.com");
        const auto model
            = std::make_unique<AppModel>(platform.platform(startupServiceBundle()), nullptr, std::move(options));
        model->startOnLaunch();
        platform.waitForHistory(*model);
        platform.settle(*model);

        ASSERT_TRUE(model->store());
        EXPECT_EQ(&model->store()->clock() == &launchClock, !signedInMeanwhile) << "the read's store, when taken";
        EXPECT_EQ(model->store()->scopeIdentity(), LocalStore::identity(std::string(startupServiceURL),
                                                       signedInMeanwhile ? std::optional<std::string>("owner@example.com")
                                                                         : std::nullopt));
        ASSERT_FALSE(model->state().activities.empty());
        EXPECT_EQ(model->state().activities.front().id(), signedInMeanwhile ? "owners" : "signed-out");
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_TRUE(model->isWatching()) << "observation starts once the history is in";
    }
}

// Quitting while the launch's read runs: the model waits for it on the way
// out, and the history is kept.
TEST(AppModelStartupTest, AModelThatGoesDuringTheLaunchReadLosesNothing)
{
    fixtures::AppModelPlatform platform;
    writeScope(platform, {}, withQueuedObservation(std::nullopt));
    AppModel::Options options;
    options.launchRead = AppModel::beginLaunchRead(AppModel::launchScope({}, platform.settings, platform.folder.path()),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    std::make_unique<AppModel>(platform.platform(), nullptr, std::move(options)).reset();

    const SavedState stored = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path(),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock))
                                  ->load();
    EXPECT_EQ(stored.activities.size(), 1u);
    EXPECT_EQ(queuedCount(stored), 1u);
}


TEST(AppModelStartupTest, ASharingScopeOtherThanTheCurrentOneLosesTheQueue)
{
    for (const bool service : {false, true}) {
        SCOPED_TRACE(service ? "service" : "no service");
        fixtures::AppModelPlatform platform;
        writeScope(platform, {service}, withQueuedObservation("included-another-service"));
        const auto model = platform.model(nullptr, service ? startupServiceBundle() : BundleInfo{});
        EXPECT_EQ(queuedCount(model->state()), 0u);
        EXPECT_EQ(model->state().automaticSharingScope,
            AISharingScope::identity(
                service ? std::optional<std::string>(std::string(startupServiceURL)) : std::nullopt));
        EXPECT_EQ(model->store()->load().automaticSharingScope, model->state().automaticSharingScope)
            << "and the repair is saved";
    }
}

TEST(AppModelStartupTest, AStateWithoutACheckpointGetsOneFromItsLastReview)
{
    const Date lastAnalyzed = fixtures::screenshotEpoch - 100;
    for (const bool analysed : {false, true}) {
        SCOPED_TRACE(analysed ? "analysed before" : "never analysed");
        fixtures::AppModelPlatform platform;
        SavedState state;
        state.activities = {SharedActivity(fixtures::screenshotObservation("covered", -400, 100, "Order 1")),
            SharedActivity(fixtures::screenshotObservation("seen-again", -350, 300, "Order 2")),
            SharedActivity(fixtures::screenshotObservation("not-analysed", -300, 10, "Order 3"))};
        if (analysed) {
            state.lastAnalyzed = lastAnalyzed;
            state.analyzedIDs = std::vector<std::string>{"covered", "seen-again"};
        }
        writeScope(platform, {}, state);
        const auto model = platform.model(nullptr);
        ASSERT_TRUE(model->state().backgroundReviewCheckpoint);
        const BackgroundReviewCheckpoint& checkpoint = *model->state().backgroundReviewCheckpoint;
        std::vector<std::string> reviewed;
        for (const SharedActivity& entry : model->state().activities)
            if (checkpoint.isReviewed(entry))
                reviewed.push_back(entry.id());
        EXPECT_EQ(reviewed, analysed ? std::vector<std::string>{"covered"} : std::vector<std::string>{});
        EXPECT_EQ(model->store()->load().backgroundReviewCheckpoint, checkpoint);
    }
}

TEST(AppModelStartupTest, AReadyGuideWhoseRequirementsChangedIsHeldForANewOne)
{
    fixtures::AppModelPlatform platform;
    const std::string scope(LocalStore::personalIdentity);
    // Three tasks on different tools, so none merges with another.
    const auto suggestion = [](std::string id, std::vector<std::string> tools) {
        Opportunity made = fixtures::plainSuggestion(id, "Copy " + tools.front() + " rows", {});
        made.tools = std::move(tools);
        return made;
    };
    const auto sealedFor = [&](const Opportunity& item) {
        ResearchedSetup guide = fixtures::readyGuide();
        guide.requirements = buildWorkflowRequirements(item, "", scope);
        guide.requirementsHash = fingerprint(*guide.requirements);
        return guide;
    };
    Opportunity matching = suggestion("task-matching", {"Gmail", "Google Sheets"});
    matching.researchedSetup = sealedFor(matching);
    Opportunity changed = suggestion("task-changed", {"Stripe", "HubSpot"});
    Opportunity before = changed;
    before.tools = {"Stripe", "Pipedrive"};
    changed.researchedSetup = sealedFor(before);
    Opportunity asking = suggestion("task-asking", {"Shopify", "Xero"});
    Opportunity askedBefore = asking;
    askedBefore.tools = {"Shopify", "QuickBooks"};
    asking.researchedSetup = sealedFor(askedBefore);
    asking.researchedSetup->steps.clear();
    asking.researchedSetup->question = "Which ledger account?";

    SavedState state;
    state.result = AnalysisResult{.summary = "Three tasks", .opportunities = {matching, changed, asking}};
    TaskMemory memory;
    for (const Opportunity& item : {matching, changed, asking})
        memory.records.push_back({.id = item.id, .current = item, .lastSeen = platform.clock.now()});
    memory.hasSeededHistory = true;
    state.taskMemory = memory;
    writeScope(platform, {}, state);

    const auto model = platform.model(nullptr);
    ASSERT_TRUE(model->state().taskMemory);
    std::map<std::string, const TaskMemory::Record*> records;
    for (const TaskMemory::Record& record : model->state().taskMemory->records)
        records[record.id] = &record;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records["task-matching"]->current.researchedSetup);
    EXPECT_FALSE(records["task-changed"]->current.researchedSetup) << "held for a new guide";
    EXPECT_TRUE(records["task-changed"]->isPublicationPending());
    EXPECT_TRUE(records["task-asking"]->current.researchedSetup) << "a question is left alone";
    ASSERT_TRUE(model->state().result);
    std::vector<std::string> published;
    for (const Opportunity& item : model->state().result->opportunities) {
        published.push_back(item.id);
        EXPECT_EQ(item.researchedSetup.has_value(), item.id != "task-changed") << item.id;
    }
    std::vector<std::string> recordOrder;
    for (const TaskMemory::Record& record : model->state().taskMemory->records)
        recordOrder.push_back(record.id);
    EXPECT_EQ(published, recordOrder) << "the tasks' accepted versions, in memory order";
    EXPECT_EQ(model->state().result->summary, "Three tasks");
}

// A nearly full disk at start-up: the history reads, and only writing it
// back fails (every write of the store's files runs out of room). The loaded
// history stays in use, read-only and unchanged, the message says saving
// failed, and observation does not start on launch.
TEST(AppModelStartupTest, AFailedRewriteAtStartUpKeepsTheLoadedHistoryReadOnly)
{
    fixtures::AppModelPlatform platform;
    writeScope(platform, {}, withQueuedObservation(std::nullopt));
    fixtures::StoreFileCalls calls;
    calls.writeBudget = 0;
    const auto store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path(),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock), &calls);
    const auto before = fixtures::folderTree(platform.folder.path());
    const auto model = platform.model(store);
    ASSERT_TRUE(model->error());
    EXPECT_TRUE(model->error()->starts_with("Could not save history. Observation paused: ")) << *model->error();
    // The system's own text of the error follows the locale; the file it names does not.
    EXPECT_NE(model->error()->find("write " + platform.folder.path().string()), std::string::npos) << *model->error();
    EXPECT_EQ(model->store(), store);
    EXPECT_FALSE(store->isWritable());
    EXPECT_EQ(queuedCount(model->state()), 1u);
    EXPECT_EQ(fixtures::folderTree(platform.folder.path()), before);
    model->startOnLaunch();
    EXPECT_FALSE(model->isWatching());
}

// A model starts from the queue's total that its load added up: the first
// capture is refused at the queue's size limit, as it is
// when the whole queue is walked, and is taken while there is room.
TEST(AppModelStartupTest, TheFirstCaptureKeepsTheLoadedQueueWithinItsSize)
{
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a capture short of the limit" : "room for a capture");
        fixtures::AppModelPlatform platform;
        // A queued observation, and a second whose text fills the queue but
        // for the room.
        SavedState state = withQueuedObservation(AISharingScope::identity(std::nullopt));
        Activity large = fixtures::screenshotObservation("large", -20, 5);
        large.text.clear();
        const std::int64_t room = full ? 100 : 100'000;
        const std::int64_t fill = PendingActivityHistory::maximumEstimatedBytes
            - PendingActivityHistory::estimatedTotal(*state.pendingActivities)
            - PendingActivityHistory::estimatedEntryBytes(large) - room;
        large.text.assign(static_cast<std::size_t>(fill / 6), 'x');
        state.recordObservation(large, true, false, fixtures::screenshotEpoch);
        writeScope(platform, {}, state);

        const auto model = platform.model(nullptr);
        ASSERT_EQ(queuedCount(model->state()), 2u);
        platform.startWatching(*model);
        platform.advance(*model, 0.5);
        if (full) {
            EXPECT_FALSE(model->isWatching());
            EXPECT_EQ(model->error(), std::string(PendingActivityHistory::capacityFailure));
            EXPECT_EQ(queuedCount(model->state()), 2u);
        } else {
            EXPECT_TRUE(model->isWatching()) << model->error().value_or("");
            EXPECT_EQ(queuedCount(model->state()), 3u);
        }
    }
}

// Start-up's rules change the history read (its sharing scope is recorded
// for the first time), and writing it back is held at the state document's
// rename. The history is published meanwhile; observation asked for on
// launch waits for the writing back, so its captures are written after it
// and the stored history holds both. A writing back that fails leaves the
// published history in use, read-only, with the message, and observation
// does not start.
TEST(AppModelStartupTest, TheHistoryIsPublishedBeforeItIsWrittenBackAndLaterWritesFollowIt)
{
    const std::string recordedScope = AISharingScope::identity(std::nullopt);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the writing back fails" : "the writing back succeeds");
        fixtures::AppModelPlatform platform;
        writeScope(platform, {}, withQueuedObservation(std::nullopt));
        const fixtures::ThreadGate gate;
        fixtures::StoreFileCalls calls;
        calls.beforeRename = [gate, fails](const char*, const char* to) {
            if (!std::string_view(to).ends_with("activity.json"))
                return 0;
            gate.pass();
            return fails ? ENOSPC : 0;
        };
        const auto store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path(),
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock), &calls);
        auto model = std::make_unique<AppModel>(platform.platform(), store);
        model->startOnLaunch();

        platform.waitForPublishedHistory(*model);
        EXPECT_EQ(model->state().automaticSharingScope, recordedScope) << "the rules' history is published";
        EXPECT_EQ(queuedCount(model->state()), 1u);
        EXPECT_EQ(model->store(), store);
        const std::size_t read = model->state().activities.size();
        platform.advance(*model, 2);
        EXPECT_FALSE(model->isWatching()) << "observation waits for the writing back";
        EXPECT_EQ(model->error(), std::nullopt);

        gate.open();
        platform.waitForHistory(*model);
        platform.settle(*model);
        if (fails) {
            ASSERT_TRUE(model->error());
            EXPECT_TRUE(model->error()->starts_with(AppModel::saveFailedPrefix)) << *model->error();
            EXPECT_FALSE(store->isWritable());
            EXPECT_FALSE(model->isWatching());
            EXPECT_EQ(queuedCount(model->state()), 1u) << "the history stays in use";
        } else {
            EXPECT_EQ(model->error(), std::nullopt);
            ASSERT_TRUE(model->isWatching());
            platform.advance(*model, 0.5);
            ASSERT_EQ(model->state().activities.size(), read + 1) << "one capture recorded";
        }
        const std::size_t captured = model->state().activities.size();
        const std::size_t queued = queuedCount(model->state());
        model.reset();

        const SavedState stored = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path(),
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock))
                                      ->load();
        EXPECT_EQ(stored.automaticSharingScope, fails ? std::nullopt : std::optional<std::string>(recordedScope))
            << "the writing back is on disk unless it failed";
        EXPECT_EQ(stored.activities.size(), captured) << "the capture after it too";
        EXPECT_EQ(queuedCount(stored), queued);
    }
}

// The history loads without the journal's captures, and the user is told.
TEST(AppModelStartupTest, AJournalLeftOutOfTheLoadIsShown)
{
    fixtures::AppModelPlatform platform;
    writeScope(platform, {}, withQueuedObservation(std::nullopt));
    fixtures::writeTextFile(platform.folder.path() / LocalStore::journalFileName, "{\"base\": ");
    const auto model = platform.model(nullptr);
    ASSERT_TRUE(model->error());
    EXPECT_TRUE(model->error()->starts_with(
        "The capture journal " + std::string(LocalStore::journalFileName) + " was left out of the load: "))
        << *model->error();
    EXPECT_EQ(queuedCount(model->state()), 1u);
    EXPECT_TRUE(model->store());
}

TEST(AppModelStartupTest, ADamagedScopeIsReportedAndStartUpGoesOn)
{
    fixtures::AppModelPlatform platform;
    platform.settings.writeBool("keyIsSaved", true);
    writeScope(platform, {}, withQueuedObservation(std::nullopt));
    fixtures::writeTextFile(platform.folder.path() / "activity.json", "{\"activities\": 7}");
    const auto model = platform.model(nullptr);
    ASSERT_TRUE(model->error());
    EXPECT_TRUE(model->error()->starts_with("Could not load local history: ")) << *model->error();
    EXPECT_FALSE(model->store()) << "nothing is saved over the damaged files";
    EXPECT_TRUE(model->keyIsSaved());
    EXPECT_TRUE(model->hasRuntimeObservers());
    model->persist();
    EXPECT_EQ(fixtures::readTextFile(platform.folder.path() / "activity.json"), "{\"activities\": 7}");
}

TEST(AppModelStartupTest, AScopeNeedingAttentionShowsItsMessage)
{
    struct Case {
        std::optional<std::string> message;
        std::string shown;
    };
    for (const Case& item : {Case{"The service refused the review.", "The service refused the review."},
             Case{std::nullopt, "Automatic review needs attention. Check Settings to continue."}}) {
        fixtures::AppModelPlatform platform;
        SavedState state;
        state.backgroundNeedsAttention = true;
        state.backgroundFailureMessage = item.message;
        writeScope(platform, {}, state);
        const auto model = platform.model(nullptr);
        EXPECT_TRUE(model->automaticFailure());
        EXPECT_EQ(model->backgroundError(), item.shown);
    }
}

TEST(AppModelStartupTest, AnIsolatedModelWithoutAStoreStartsEmpty)
{
    fixtures::AppModelPlatform platform;
    AppModel model(platform.platform(startupServiceBundle()), nullptr, AppModel::Options{.allowExternalWork = false});
    EXPECT_FALSE(model.store());
    EXPECT_EQ(model.error(), "Could not load local history: Isolated runtime requires an explicit local store.");
    EXPECT_TRUE(model.state().activities.empty());
    EXPECT_FALSE(model.hasRuntimeObservers());
    EXPECT_TRUE(fixtures::namesIn(platform.folder.path()).empty()) << "no scope was opened";
}

TEST(AppModelStartupTest, RuntimeObserversFollowTheSessionOnlyWhenInstalled)
{
    struct Case {
        const char* name;
        bool install;
        bool allowExternalWork;
    };
    for (const Case& item :
        {Case{"installed", true, true}, Case{"not asked for", false, true}, Case{"isolated", true, false}}) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform platform;
        const bool observed = item.install && item.allowExternalWork;
        {
            AppModel model(platform.platform(), platform.openStore(),
                AppModel::Options{
                    .allowExternalWork = item.allowExternalWork, .installRuntimeObservers = item.install});
            platform.waitForHistory(model);
            EXPECT_EQ(platform.session.runningMonitors(), observed ? 1 : 0);
            const std::vector<std::pair<SessionChange, bool>> changes{{SessionChange::willSleep, false},
                {SessionChange::didWake, true}, {SessionChange::screensDidSleep, false},
                {SessionChange::screensDidWake, true}, {SessionChange::sessionDidResignActive, false},
                {SessionChange::sessionDidBecomeActive, true}};
            for (const auto& [change, awake] : changes) {
                platform.session.change(change);
                platform.executor.runUntilIdle();
                EXPECT_EQ(model.awake(), observed ? awake : true) << static_cast<int>(change);
            }

            // This application coming to the front refreshes the
            // accessibility flag; another one does not.
            platform.trusted = true;
            platform.desktop.activate({platform.otherPID, "Other", "org.example.other"});
            platform.settle(model);
            EXPECT_FALSE(model.controlPermissionGranted());
            platform.desktop.activate({static_cast<std::int32_t>(getpid()), "Tavrin", "com.skeinwell.Tavrin"});
            platform.settle(model);
            EXPECT_EQ(model.controlPermissionGranted(), observed);
        }
        EXPECT_EQ(platform.session.runningMonitors(), 0) << "the model stops what it started";
        platform.session.change(SessionChange::willSleep);
        platform.executor.runUntilIdle();
    }
}

// The personal history on disk holds two observations; the store returned
// opens it unread, for a model to load.
std::shared_ptr<LocalStore> unreadHistoryOfTwo(fixtures::AppModelPlatform& platform)
{
    {
        const std::shared_ptr<LocalStore> writer = platform.openStore();
        SavedState state;
        state.activities = sharedActivities(
            {fixtures::screenshotObservation("a1", 100), fixtures::screenshotObservation("a2", 200)});
        writer->save(state);
    }
    return LocalStore::open(std::nullopt, std::nullopt, platform.folder.path() / "store",
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
}

std::vector<std::string> observationIDs(const SavedState& state)
{
    std::vector<std::string> ids;
    for (const SharedActivity& entry : state.activities)
        ids.push_back(entry.id());
    return ids;
}

TEST(AppModelStartupTest, WhatIsAskedForWhileTheHistoryLoadsWaitsForItOrIsRefusedAndLosesNothing)
{
    struct Case {
        const char* name;
        std::function<void(fixtures::AppModelPlatform&, AppModel&)> during;
        bool watchingAfter = false;
        std::optional<std::string_view> errorDuring;
        bool deleted = false;
    };
    const std::vector<std::string> both{"a1", "a2"};
    const std::vector<Case> cases{
        {"observation asked to start",
            [](fixtures::AppModelPlatform& platform, AppModel& model) { platform.startWatching(model); }, true},
        {"start on launch",
            [](fixtures::AppModelPlatform& platform, AppModel& model) {
                model.startOnLaunch();
                platform.settle(model);
            },
            true},
        {"started, then paused",
            [](fixtures::AppModelPlatform& platform, AppModel& model) {
                platform.startWatching(model);
                model.pause(true);
            }},
        {"exclusions changed",
            [](fixtures::AppModelPlatform&, AppModel& model) { model.setExclusions("Ledger"); }},
        {"automatic frames switched off",
            [](fixtures::AppModelPlatform&, AppModel& model) { model.setIncludeScreenshotsAutomatically(false); }},
        {"business notes edited",
            [](fixtures::AppModelPlatform&, AppModel& model) { model.saveBusinessMemory("Invoices go out Fridays"); },
            false, AppModel::historyLoadingError},
        {"history deleted",
            [](fixtures::AppModelPlatform&, AppModel& model) { model.clearHistory(); }, false, std::nullopt,
            true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform platform;
        const std::shared_ptr<LocalStore> store = unreadHistoryOfTwo(platform);
        fixtures::StorageQueueGate gate(*store);
        const auto model = std::make_unique<AppModel>(platform.platform(), store);
        ASSERT_TRUE(model->isLoadingHistory());

        item.during(platform, *model);
        platform.advance(*model, 2);
        EXPECT_TRUE(model->isLoadingHistory());
        EXPECT_FALSE(model->store());
        EXPECT_FALSE(model->isWatching()) << "nothing is captured before the history is in";
        EXPECT_EQ(model->error(), item.errorDuring);

        gate.open();
        platform.waitForHistory(*model);
        platform.pumpUntil([&] { return !model->isRemovingData(); });
        platform.settle(*model);
        ASSERT_TRUE(model->store());
        EXPECT_EQ(model->isWatching(), item.watchingAfter);
        EXPECT_FALSE(model->state().businessMemory);
        const SavedState stored = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path() / "store",
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock))
                                      ->load();
        const std::vector<std::string> kept = item.deleted ? std::vector<std::string>{} : both;
        EXPECT_EQ(observationIDs(model->state()), kept);
        EXPECT_EQ(observationIDs(stored), kept) << "the stored history";
        if (item.deleted) {
            EXPECT_EQ(model->status(), AppModel::historyDeletedStatus);
        }
    }
}

// Once the load has failed: its error, no store to save through, and no
// observation, though it was asked for on launch.
void expectLoadFailure(fixtures::AppModelPlatform& platform, AppModel& model)
{
    platform.waitForHistory(model);
    platform.settle(model);
    EXPECT_FALSE(model.store());
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->starts_with(AppModel::loadFailedPrefix)) << *model.error();
    EXPECT_FALSE(model.isWatching());
}

TEST(AppModelStartupTest, AHistoryThatFailsToLoadKeepsItsErrorAndObservationDoesNotStart)
{
    fixtures::AppModelPlatform platform;
    auto store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path() / "damaged",
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    fixtures::writeTextFile(store->directory() / "activity.json", "{");
    fixtures::StorageQueueGate gate(*store);
    const auto model = std::make_unique<AppModel>(platform.platform(), store);
    model->startOnLaunch();
    EXPECT_EQ(model->error(), std::nullopt) << "no failure before the read";

    gate.open();
    expectLoadFailure(platform, *model);
    EXPECT_EQ(fixtures::readTextFile(store->directory() / "activity.json"), "{") << "the damaged file stays";
}

// The storage root is a file, so the launch's scope cannot open: the model
// says so as for a scope it opened itself, and nothing touches the file.
TEST(AppModelStartupTest, ALaunchScopeThatDoesNotOpenIsReportedByTheModel)
{
    fixtures::AppModelPlatform platform;
    const std::filesystem::path root = platform.folder.path() / "root";
    fixtures::writeTextFile(root, "not a folder");
    AppModel::Options options;
    options.launchRead = AppModel::beginLaunchRead(AppModel::launchScope({}, platform.settings, root),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    AppModel::Platform modelPlatform = platform.platform();
    modelPlatform.storageRoot = root;
    const auto model = std::make_unique<AppModel>(modelPlatform, nullptr, std::move(options));
    model->startOnLaunch();
    expectLoadFailure(platform, *model);
    EXPECT_EQ(fixtures::readTextFile(root), "not a folder");
}

} // namespace
} // namespace skeinwell
