#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationPolicy.hpp"
#include "SkeinwellRuntime/Capture/CaptureRules.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

namespace {

const std::string recordingControlSummary
    = "App controls: 0/1 useful snapshots (0 near a recent click); 0 unchanged frames.";

// One watching model over the fake platform; `capture()` lets the timer
// start the next capture and waits until it and its write have ended.
class AppModelCaptureTest : public ::testing::Test {
protected:
    void watch(std::shared_ptr<LocalStore> store)
    {
        this->store = store;
        model = platform.model(std::move(store));
        platform.startWatching(*model);
    }
    void captureOnce() { platform.advance(*model, 1.0); }
    // One work session of two screens, "a" and "b", ten minutes ago.
    SavedState oneWorkSession() const
    {
        const double start = platform.clock.now().seconds - 600;
        SavedState state;
        state.activities = sharedActivities(
            {fixtures::timedScreen("a", start, start + 60), fixtures::timedScreen("b", start + 70, start + 130)});
        return state;
    }
    // Until the work queued on the pool so far has ended and reported.
    void drainWorkers()
    {
        const auto marker = platform.workers.submit([](std::stop_token) {});
        platform.pumpUntil([&] { return marker.outcome().isComplete(); });
    }

    fixtures::AppModelPlatform platform;
    std::shared_ptr<LocalStore> store;
    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelCaptureTest, WhatOneCaptureRecordsAndShows)
{
    struct Case {
        const char* name;
        std::function<void(fixtures::AppModelPlatform&, AppModel&)> arrange;
        std::size_t recorded;
        std::string status;
        std::string timing;
    };
    const std::string skipped = std::string(CaptureRules::noForegroundWorkApp);
    const std::vector<Case> cases{
        {"a readable window", [](fixtures::AppModelPlatform&, AppModel&) {}, 1, "Last observed: Ledger at 6:13\u202FAM",
            "This observation session: 1 readable samples. Last processing: 0.00s. " + recordingControlSummary},
        {"a skipped pass",
            [](fixtures::AppModelPlatform& platform, AppModel&) { platform.desktop.setFrontApplication(std::nullopt); },
            0, "Watching locally · " + skipped,
            "Last capture check: " + skipped
                + ". App controls: 0/0 useful snapshots (0 near a recent click); 0 "
                  "unchanged frames."},
        {"a control the pass let through names an excluded term",
            [](fixtures::AppModelPlatform& platform, AppModel& model) {
                model.setExclusions("payroll");
                platform.setControls({ObservationControl{"popup", "Payroll run", "March", {}, {}, {}}});
            },
            0, "Watching locally · " + std::string(CaptureRules::waitingForWorkWindow),
            "Last capture check: " + std::string(CaptureRules::waitingForWorkWindow)
                + ". App controls: 1/1 useful "
                  "snapshots (0 near a recent "
                  "click); 0 unchanged frames."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        const auto observing = fresh.model(fresh.openStore());
        item.arrange(fresh, *observing);
        fresh.startWatching(*observing);
        const std::uint64_t revision = observing->stateRevision();
        fresh.advance(*observing, 0.5);

        EXPECT_EQ(observing->state().activities.size(), item.recorded);
        EXPECT_EQ(observing->stateRevision(), revision + item.recorded);
        EXPECT_EQ(observing->status(), item.status);
        EXPECT_EQ(observing->captureTiming(), item.timing);
        EXPECT_TRUE(observing->isWatching());
        EXPECT_FALSE(observing->error());
    }
}

} // namespace

namespace {

TEST_F(AppModelCaptureTest, TimingTellsTheGapAndEveryWriteReachesTheScope)
{
    platform.desktop.setSecondsSinceLastInput(10);
    watch(platform.openStore());
    platform.advance(*model, 0.5);
    EXPECT_EQ(model->captureTiming().find("Gap"), std::string::npos) << "the first capture has no gap";
    platform.advance(*model, 1.0);
    EXPECT_EQ(model->captureTiming(),
        "This observation session: 2 readable samples. Last processing: 0.00s. Gap between last two samples: 1.00s "
        "(includes idle time and skipped windows). App controls: 0/2 useful snapshots (0 near a recent click); 1 "
        "unchanged frames.");
    EXPECT_EQ(model->sessionCaptureCount(), 2);
    ASSERT_EQ(model->state().activities.size(), 1u) << "the unchanged screen is merged";

    const SavedState saved = store->load();
    ASSERT_EQ(saved.activities.size(), 1u);
    EXPECT_EQ(saved.activities.front()->id, model->state().activities.front()->id);
    EXPECT_EQ(saved.activities.front()->lastSeen, model->state().activities.front()->lastSeen);
}

// Captures keep what they learnt of the history for the next one; a state
// set between them is one they know nothing of, so the next capture still
// drops its outlived entries.
TEST_F(AppModelCaptureTest, AStateSetBetweenCapturesIsPrunedByTheNextCapture)
{
    watch(platform.openStore());
    captureOnce();
    ASSERT_EQ(model->state().activities.size(), 1u);
    SavedState withAnOldEntry = model->state();
    const double eightDaysAgo = platform.clock.now().seconds - 8 * 86'400.0;
    withAnOldEntry.activities.insert(withAnOldEntry.activities.begin(),
        SharedActivity(fixtures::timedScreen("old", eightDaysAgo, eightDaysAgo + 60)));
    model->setState(std::move(withAnOldEntry));
    captureOnce();
    ASSERT_EQ(model->state().activities.size(), 1u);
    EXPECT_NE(model->state().activities.front()->id, "old");
}

TEST_F(AppModelCaptureTest, EstimatesAreRefreshedOnAWorkerAndApplyOnlyToTheStateTheyRead)
{
    watch(platform.openStore());
    // The work session cited by a suggestion without an estimate yet.
    SavedState state = oneWorkSession();
    Opportunity suggestion;
    suggestion.id = "job";
    suggestion.evidenceIDs = {"a", "b"};
    state.result.emplace();
    state.result->opportunities.push_back(suggestion);
    model->setState(state);

    // The pool's one worker is held, so the capture's refresh waits behind
    // it while the state is published again.
    std::promise<void> release;
    platform.workers.submit([held = release.get_future().share()](std::stop_token) { held.wait(); });
    captureOnce();
    model->setState(model->state());
    release.set_value();
    drainWorkers();
    EXPECT_FALSE(model->state().result->opportunities.front().manualTiming)
        << "estimates of a state published since are dropped";

    captureOnce();
    drainWorkers();
    SavedState expected = model->state();
    expected.result = state.result;
    expected.refreshWorkflowTiming(true);
    ASSERT_TRUE(expected.result->opportunities.front().manualTiming) << "the fixture gives an estimate";
    EXPECT_EQ(model->state().result->opportunities, expected.result->opportunities)
        << "the next capture refreshes again and applies";
}

// The views share one published result, kept while captures only record
// observations and made again after any other change: after each step it is
// what a second model given the same state and preview makes afresh.
TEST_F(AppModelCaptureTest, ThePublishedResultIsKeptThroughCapturesAndFollowsEveryOtherChange)
{
    watch(platform.openStore());
    SavedState state = oneWorkSession();
    state.result.emplace();
    state.result->opportunities
        = {fixtures::recipeSuggestion("job", "Job", {"a", "b"}), fixtures::checkedSuggestion("other", "Other")};
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    model->setState(state);

    // Titles, not ids: the example draws a fresh id for each model.
    const auto shown = [](const std::shared_ptr<const AnalysisResult>& result) {
        std::vector<std::string> lines;
        if (!result)
            return std::vector<std::string>{"none"};
        lines.push_back(result->summary);
        for (const Opportunity& suggestion : result->opportunities)
            lines.push_back(suggestion.title
                + (suggestion.manualTiming ? " " + std::to_string(suggestion.manualTiming->seconds) : ""));
        return lines;
    };
    fixtures::AppModelPlatform other;
    const auto fresh = other.model(other.openStore());
    const auto afresh = [&] {
        fresh->setIsDemo(model->isDemo());
        fresh->setState(model->state());
        return shown(fresh->result());
    };
    const auto stored
        = [this](const std::function<void(SavedState&)>& change) { fixtures::changeState(*model, change); };
    const struct {
        const char* name;
        std::function<void()> act;
        bool kept;
    } steps[] = {
        {"a capture whose estimates are refreshed on a worker",
            [&] {
                captureOnce();
                drainWorkers();
                ASSERT_TRUE(model->state().result->opportunities.front().manualTiming) << "the fixture gives one";
            },
            false},
        {"a capture before the next refresh is due", [&] { captureOnce(); }, true},
        {"the suggestion renamed",
            [&] { stored([](SavedState& next) { next.result->opportunities[0].title = "Renamed"; }); }, false},
        {"task memory holding one back",
            [&] {
                stored([](SavedState& next) {
                    next.taskMemory = TaskMemory{{
                        TaskMemory::Record{.id = "job", .current = next.result->opportunities[0]},
                        TaskMemory::Record{
                            .id = "other", .current = next.result->opportunities[1], .publicationPending = true},
                    }};
                });
            },
            false},
        {"the result removed", [&] { stored([](SavedState& next) { next.result.reset(); }); }, false},
        {"the example shown", [&] { model->setIsDemo(true); }, false},
        {"a capture during the example", [&] { captureOnce(); }, true},
        {"the example left", [&] { model->setIsDemo(false); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::shared_ptr<const AnalysisResult> before = model->result();
        step.act();
        EXPECT_EQ(shown(model->result()), afresh());
        if (step.kept) {
            EXPECT_EQ(model->result(), before);
        }
    }
}

// Merged captures go to the store as the entries they replaced. Whatever
// happened to the store or the model's state between two captures, the
// files end up holding the model's observations and frames: the older of
// two observations stands for the entries no capture touches, which a
// write of changes onto the wrong lists would get wrong.
TEST_F(AppModelCaptureTest, CapturesWrittenAsTheirChangesLeaveTheFilesHoldingTheModelsState)
{
    const auto retitledFirst = [](SavedState state) {
        Activity first = *state.activities.front();
        first.title = "Invoices (renamed)";
        state.activities.front() = SharedActivity(first);
        return state;
    };
    struct Case {
        const char* name;
        std::function<void(fixtures::AppModelPlatform&, AppModel&, LocalStore&)> between;
        std::size_t observations = 2;
    };
    const std::vector<Case> cases{
        {"only merged captures", [](fixtures::AppModelPlatform&, AppModel&, LocalStore&) {}},
        {"the store given another state",
            [&](fixtures::AppModelPlatform&, AppModel& observing, LocalStore& scope) {
                scope.save(retitledFirst(observing.state()));
            }},
        {"the model's state replaced",
            [&](fixtures::AppModelPlatform&, AppModel& observing, LocalStore&) {
                observing.setState(retitledFirst(observing.state()));
            }},
        // The lists grow again, with nothing in between to send it whole.
        {"a third screen",
            [](fixtures::AppModelPlatform& fresh, AppModel&, LocalStore&) {
                fresh.desktop.setWindowImage(
                    fixtures::AppModelPlatform::workWindow, fixtures::filled(900, 700, {90, 30, 30, 255}));
                fresh.recognizer.setLines({{"Refund request form for this order", {0.1, 0.8, 0.6, 0.05}, 0.9f}});
            },
            3},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        fresh.settings.writeBool("automaticSuggestions.screenshots", true);
        const auto scope = fresh.openStore();
        const auto observing = fresh.model(scope);
        fresh.startWatching(*observing);
        fresh.advance(*observing, 1.5);
        // Another screen, and captures merging into it.
        fresh.desktop.setWindowImage(
            fixtures::AppModelPlatform::workWindow, fixtures::filled(900, 700, {30, 30, 30, 255}));
        fresh.recognizer.setLines({{"Shipping option checkbox for this order", {0.1, 0.8, 0.6, 0.05}, 0.9f}});
        fresh.advance(*observing, 2.0);
        ASSERT_EQ(observing->state().activities.size(), 2u);
        item.between(fresh, *observing, *scope);
        fresh.advance(*observing, 2.0);
        ASSERT_TRUE(observing->isWatching());
        ASSERT_EQ(observing->state().activities.size(), item.observations);

        const LoadedScope saved = fresh.openStore()->loadAndImages();
        ASSERT_EQ(saved.state.activities.size(), item.observations);
        const auto queuedIDs = [](const SavedState& state) {
            std::vector<std::string> ids;
            for (const SharedActivity& entry : state.pendingActivities.value_or(SavedState::Observations()))
                ids.push_back(entry.id());
            return ids;
        };
        EXPECT_EQ(queuedIDs(saved.state), queuedIDs(observing->state()));
        for (std::size_t i = 0; i < item.observations; ++i) {
            const Activity& held = *observing->state().activities[i];
            EXPECT_EQ(saved.state.activities[i]->title, held.title) << i;
            EXPECT_EQ(saved.state.activities[i]->samples, held.samples) << i;
            EXPECT_EQ(saved.state.activities[i]->lastSeen, held.lastSeen) << i;
        }
        EXPECT_EQ(saved.automaticImages, observing->automaticImages());
    }
}

TEST_F(AppModelCaptureTest, AutomaticFramesAreKeptOnlyWhileScreenshotsAreIncluded)
{
    for (const bool included : {true, false}) {
        SCOPED_TRACE(included ? "screenshots included" : "screenshots off");
        fixtures::AppModelPlatform fresh;
        fresh.settings.writeBool("automaticSuggestions.screenshots", included);
        // A selection control whose state the text does not tell needs a frame.
        fresh.recognizer.setLines({{"Shipping option checkbox for this order", {0.1, 0.8, 0.6, 0.05}, 0.9f}});
        auto scope = fresh.openStore();
        const auto observing = fresh.model(scope);
        fresh.startWatching(*observing);
        const std::uint64_t images = observing->imageRevision();
        fresh.advance(*observing, 0.5);
        ASSERT_EQ(observing->state().activities.size(), 1u);
        if (included) {
            ASSERT_EQ(observing->automaticImages().size(), 1u);
            EXPECT_EQ(observing->automaticImages().front().observationID, observing->state().activities.front()->id);
            EXPECT_EQ(observing->imageRevision(), images + 1);
            EXPECT_EQ(scope->loadAutomaticImages(), observing->automaticImages());
        } else {
            EXPECT_TRUE(observing->automaticImages().empty());
            EXPECT_EQ(observing->imageRevision(), images) << "no list was assigned";
            EXPECT_TRUE(scope->loadAutomaticImages().empty());
        }
    }
}

TEST_F(AppModelCaptureTest, AFailedCaptureOrWritePausesWithItsMessage)
{
    struct Case {
        const char* name;
        bool writable;
        std::optional<CaptureAccessError> grabError;
        std::size_t published;
        std::string error;
        bool granted;
        std::string detail;
    };
    const std::string verified = "X11 screen access verified for this running app.";
    const std::vector<Case> cases{
        {"a store that turned read-only", false, std::nullopt, 1,
            "Could not save history. Observation paused: " + std::string(LocalStore::notLoadedFailure), true, verified},
        {"screen access declined", true, CaptureAccessError("xcb", 0, true, "This is a Wayland session."), 0,
            "This is a Wayland session.", false,
            "This desktop declined screen access. Log in to an X11 desktop instead of Wayland, then restart Tavrin."},
        {"another capture error", true, CaptureAccessError("xcb", 8, false, "The window could not be read."), 0,
            "The window could not be read.", true, verified},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        auto scope = fresh.openStore();
        const auto observing = fresh.model(scope);
        scope->onStorageQueue([&] { scope->setWritable(item.writable); });
        fresh.startWatching(*observing);
        fresh.desktop.setGrabError(item.grabError);
        fresh.advance(*observing, 0.5);

        EXPECT_EQ(observing->state().activities.size(), item.published) << "published before the write";
        EXPECT_FALSE(observing->isWatching());
        EXPECT_FALSE(observing->hasCaptureTimer());
        EXPECT_EQ(observing->error(), item.error);
        EXPECT_EQ(observing->permissionGranted(), item.granted);
        EXPECT_EQ(observing->permissionDetail(), item.detail);
        EXPECT_TRUE(ObservationPolicy::shouldStartOnLaunch(fresh.settings)) << "not a pause of the user's";
    }
}

// The write of the last capture still waits on the storage queue when the
// model goes. The queued job keeps the store alive, and the write reports to
// the GUI executor, which may go right after the model: the write ends first.
TEST_F(AppModelCaptureTest, AModelThatGoesLetsItsQueuedWriteEndFirst)
{
    watch(platform.openStore());
    std::promise<void> release;
    store->enqueueOnStorageQueue([done = release.get_future().share()] { done.wait(); });
    platform.executor.advance(0.5);
    platform.pumpUntil([&] { return model->state().activities.size() == 1; });
    const std::string id = model->state().activities.front()->id;

    release.set_value();
    model.reset();

    EXPECT_NE(fixtures::readTextFile(store->file()).find(id), std::string::npos)
        << "the write reached the scope before the model was gone";
}

// A capture of an unchanged window changes nothing shown once its write
// lands, so it ends as the write is queued and the landing wakes nothing.
// The next capture still starts only once that write has landed, and one
// that fails pauses observation as an awaited write does.
TEST_F(AppModelCaptureTest, AnUnchangedCaptureEndsAsItsWriteIsQueued)
{
    watch(platform.openStore());
    platform.advance(*model, 0.5);
    ASSERT_EQ(model->state().activities.size(), 1u);
    const std::string observed = model->status();
    ASSERT_EQ(observed.rfind("Last observed: ", 0), 0u);
    const auto newestSamples = [&] { return model->state().activities.back()->samples; };
    const auto holdStorage = [&](std::promise<void>& release) {
        store->enqueueOnStorageQueue([done = release.get_future().share()] { done.wait(); });
    };

    std::promise<void> first;
    holdStorage(first);
    platform.executor.advance(1.0);
    platform.pumpUntil([&] { return newestSamples() == 2; });
    EXPECT_TRUE(model->hasCaptureTask()) << "its write has not landed";
    first.set_value();
    store->onStorageQueue([] {});
    EXPECT_EQ(platform.executor.runUntilIdle(), 0u) << "the landing posts nothing";
    EXPECT_FALSE(model->hasCaptureTask());
    EXPECT_EQ(model->status(), observed);
    EXPECT_EQ(store->load().activities.back()->samples, 2);

    // A tick while the write waits takes no capture; the landing takes it.
    std::promise<void> second;
    holdStorage(second);
    platform.executor.advance(1.0);
    platform.pumpUntil([&] { return newestSamples() == 3; });
    const int grabs = platform.desktop.grabCount();
    platform.executor.advance(1.0);
    platform.executor.runUntilIdle();
    EXPECT_EQ(platform.desktop.grabCount(), grabs) << "no pass before the write landed";
    second.set_value();
    platform.pumpUntil([&] { return newestSamples() == 4; });
    platform.settle(*model);
    EXPECT_EQ(store->load().activities.back()->samples, 4);

    // A write that fails.
    store->onStorageQueue([&] { store->setWritable(false); });
    platform.executor.advance(1.0);
    platform.pumpUntil([&] { return !model->isWatching(); });
    EXPECT_EQ(newestSamples(), 5) << "published before the write";
    EXPECT_EQ(
        model->error(), "Could not save history. Observation paused: " + std::string(LocalStore::notLoadedFailure));
    platform.settle(*model);
    EXPECT_FALSE(model->hasCaptureTask());
}

// A new screen goes to the capture journal; once a minute has passed
// without a capture written, the journal is folded into the document.
TEST_F(AppModelCaptureTest, AMinuteWithoutCapturesFoldsTheJournalIn)
{
    watch(platform.openStore());
    platform.advance(*model, 1.5);
    const std::string before = fixtures::readTextFile(store->file());
    platform.desktop.setWindowImage(fixtures::AppModelPlatform::workWindow, fixtures::filled(900, 700, {30, 30, 30, 255}));
    platform.recognizer.setLines({{"Shipping option checkbox for this order", {0.1, 0.8, 0.6, 0.05}, 0.9f}});
    platform.advance(*model, 1.5);
    ASSERT_EQ(model->state().activities.size(), 2u);
    const fs::path journal = store->directory() / LocalStore::journalFileName;
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(fixtures::readTextFile(store->file()), before);

    // The user goes away: no capture from now on.
    platform.desktop.setSecondsSinceLastInput(ObservationPolicy::captureIdleLimit + 1);
    platform.advance(*model, AppModel::journalIdleSeconds - 5);
    EXPECT_TRUE(fs::exists(journal));
    platform.advance(*model, 10);
    platform.pumpUntil([&] { return !fs::exists(journal); });
    const std::string folded = fixtures::readTextFile(store->file());
    for (const SharedActivity& entry : model->state().activities)
        EXPECT_NE(folded.find(entry.id()), std::string::npos);
}

TEST_F(AppModelCaptureTest, WorkOverTakenByAPauseOrANewGenerationEndsSilently)
{
    // A pause while the write waits on the storage queue.
    watch(platform.openStore());
    std::promise<void> release;
    store->enqueueOnStorageQueue([done = release.get_future().share()] { done.wait(); });
    platform.executor.advance(0.5);
    platform.pumpUntil([&] { return model->state().activities.size() == 1; });
    EXPECT_TRUE(model->hasCaptureTask()) << "the next capture waits for the write";
    model->pause();
    release.set_value();
    platform.settle(*model);
    EXPECT_EQ(model->status(), "Paused · nothing is being captured");
    EXPECT_FALSE(model->error());

    // New exclusions while the pass runs.
    std::promise<void> grab;
    std::promise<void> proceed;
    bool first = true;
    platform.desktop.setGrabHook([&, go = proceed.get_future().share()](std::uint32_t) {
        if (std::exchange(first, false)) {
            grab.set_value();
            go.wait();
        }
    });
    platform.startWatching(*model);
    const std::uint64_t revision = model->stateRevision();
    platform.executor.advance(0.5);
    grab.get_future().wait();
    model->setExclusions("invoices");
    proceed.set_value();
    platform.settle(*model);
    EXPECT_EQ(model->stateRevision(), revision + 1) << "only the new terms' own pruning assigned the state";
    EXPECT_EQ(model->state().activities.size(), 1u);
    EXPECT_EQ(model->status(), "Analysis cancelled");
    EXPECT_TRUE(model->isWatching());
    EXPECT_FALSE(model->error());
}

} // namespace
