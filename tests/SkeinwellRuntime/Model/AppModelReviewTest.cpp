#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Analysis/IsolatedAnalysisRuntime.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundRecoveryPolicy.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "tests/SkeinwellStorage/LocalStoreFixtures.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::AppModelPlatform;
using fixtures::reviewObservation;

// The model on fakes with an isolated analysis runtime, so AI is ready, and
// an open store; `observations` are saved as permitted for automatic review.
class ReviewModelHarness {
public:
    ReviewModelHarness()
    {
        AppModel::Options options;
        options.allowExternalWork = false;
        options.isolatedAnalysisRuntime
            = IsolatedAnalysisRuntime(std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &runtimeClock),
                std::make_shared<fixtures::FakeResponsesTransport>(), false);
        model = std::make_unique<AppModel>(platform.platform(), store, std::move(options));
        platform.waitForHistory(*model);
    }

    void permit(const std::vector<Activity>& observations)
    {
        SavedState state = model->state();
        state.automaticObservationIDs.emplace();
        for (const Activity& observation : observations)
            state.automaticObservationIDs->push_back(observation.id);
        model->setState(std::move(state));
    }
    void setCheckpoint(BackgroundReviewCheckpoint checkpoint)
    {
        SavedState state = model->state();
        state.backgroundReviewCheckpoint = std::move(checkpoint);
        model->setState(std::move(state));
    }
    // Saves `batch` in the scope and hands it to the model, as start-up does.
    void saveBatch(const BackgroundReviewBatch& batch)
    {
        store->saveBackgroundReviewBatch(batch);
        model->setBackgroundBatch(batch);
    }
    std::optional<BackgroundReviewBatch> batchOnDisk() { return platform.openStore()->loadBackgroundReviewBatch(); }
    std::string scope() const { return store->scopeIdentity(); }

    AppModelPlatform platform;
    ManualClock runtimeClock;
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;
};

// `count` work observations 20 s apart, ids "obs-00", "obs-01", ...
std::vector<Activity> reviewRun(int count)
{
    std::vector<Activity> run;
    for (int index = 0; index < count; ++index) {
        const std::string id = (index < 10 ? "obs-0" : "obs-") + std::to_string(index);
        run.push_back(reviewObservation(id, index * 20.0, index * 20.0 + 15));
    }
    return run;
}

// A batch cut from a window: every entry but the first is new.
BackgroundReviewBatch windowBatch(const std::vector<Activity>& entries, const std::string& scope)
{
    BackgroundReviewBatch batch("gpt-6.1-sol", scope, fixtures::reviewEpoch, entries, {}, "Invoices");
    batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
    batch.newObservationIDs.emplace();
    for (std::size_t index = 1; index < entries.size(); ++index)
        batch.newObservationIDs->push_back(entries[index].id);
    return batch;
}

// What a failure of automatic work leaves behind: the saved recovery fields
// and what the dashboard shows.
struct RecoveryCase {
    const char* name;
    std::exception_ptr error;
    std::int64_t earlierFailures;
    // Seconds from now to the retry; none for the attention state.
    std::optional<double> retryIn;
    std::string holdCode;
    std::string attentionMessage;
};

TEST(AppModelReviewTest, ABackgroundFailureBecomesAHoldOrTheAttentionState)
{
    const double untilMidnight = BackgroundRecoveryPolicy::nextUTCAllowanceReset(Date{800'000'000}).seconds
        - 800'000'000;
    const std::string generic(BackgroundRecoveryPolicy::genericMessage);
    const std::vector<RecoveryCase> cases = {
        {"a busy service: the longer of its retry-after and the first back-off",
            std::make_exception_ptr(AIServiceFailure("service_busy", 503, 45, std::nullopt, "Busy.")), 0, 45.0,
            "service_busy", ""},
        {"the daily allowance: until the next UTC midnight",
            std::make_exception_ptr(AIServiceFailure("daily_limit", 429, std::nullopt, std::nullopt, "Used up.")), 0,
            untilMidnight, "daily_limit", ""},
        {"no connection the first time: 30 s",
            std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused")), 0, 30.0,
            "connection_retry", ""},
        {"no connection the fifth time in a row: the user's attention",
            std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused")), 4, std::nullopt,
            "", std::string(BackgroundRecoveryPolicy::reconnectMessage)},
        {"a review that went wrong: the user's attention",
            std::make_exception_ptr(AnalysisError("The review could not be read.")), 0, std::nullopt, "", generic},
    };
    for (const RecoveryCase& row : cases) {
        SCOPED_TRACE(row.name);
        AppModelPlatform platform;
        const std::shared_ptr<LocalStore> store = platform.openStore();
        const std::unique_ptr<AppModel> model = platform.model(store);
        SavedState earlier = model->state();
        earlier.backgroundFailureCount = row.earlierFailures;
        model->setState(std::move(earlier));

        model->handleBackgroundFailure(row.error, "review");

        const SavedState& state = model->state();
        EXPECT_EQ(state.backgroundFailureCount, row.earlierFailures + 1);
        ASSERT_TRUE(state.backgroundFailureDiagnostic);
        EXPECT_EQ(state.backgroundFailureDiagnostic->stage, "review");
        if (row.retryIn) {
            ASSERT_TRUE(state.backgroundRetryAt);
            EXPECT_EQ(state.backgroundRetryAt->seconds, 800'000'000 + *row.retryIn);
            EXPECT_EQ(state.backgroundHoldCode, row.holdCode);
            EXPECT_EQ(state.backgroundNeedsAttention, false);
            EXPECT_FALSE(state.backgroundFailureMessage);
            EXPECT_FALSE(model->automaticFailure());
            EXPECT_FALSE(model->backgroundError());
            // The dashboard shows when automatic review goes on.
            const std::optional<BackgroundReviewHold> hold = model->reviewHold();
            ASSERT_TRUE(hold);
            EXPECT_EQ(model->backgroundStatus(), hold->message);
        } else {
            EXPECT_FALSE(state.backgroundRetryAt);
            EXPECT_FALSE(state.backgroundHoldCode);
            EXPECT_EQ(state.backgroundNeedsAttention, true);
            EXPECT_EQ(state.backgroundFailureMessage, row.attentionMessage);
            EXPECT_TRUE(model->automaticFailure());
            EXPECT_EQ(model->backgroundError(), row.attentionMessage);
            EXPECT_EQ(model->backgroundStatus(), "Automatic suggestions paused. Check Settings.");
        }

        // The decision is saved: the scope's document holds it once the
        // write is in.
        platform.finishWrites(*store);
        const SavedState saved = platform.openStore()->load();
        EXPECT_EQ(saved.backgroundFailureCount, state.backgroundFailureCount);
        EXPECT_EQ(saved.backgroundRetryAt, state.backgroundRetryAt);
        EXPECT_EQ(saved.backgroundHoldCode, state.backgroundHoldCode);
        EXPECT_EQ(saved.backgroundNeedsAttention, state.backgroundNeedsAttention);
    }
}

TEST(AppModelReviewTest, ACancelledFailureRecordsAndSavesNothing)
{
    AppModelPlatform platform;
    const std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    const auto revision = model->stateRevision();
    model->handleBackgroundFailure(std::make_exception_ptr(CancellationError()), "review");
    EXPECT_EQ(model->stateRevision(), revision);
    EXPECT_FALSE(model->state().backgroundFailureCount);
    EXPECT_FALSE(model->state().backgroundFailureDiagnostic);
    EXPECT_EQ(model->backgroundStatus(), "");
}

// A saved window batch goes only when each of its new observations is
// deferred for the batch's own model; context entries do not count. A
// batch that may no longer be sent as it is is not the deferral's to drop.
struct DeferredBatchCase {
    const char* name;
    // Deferred: which entries, under which model; none: no checkpoint.
    std::optional<std::vector<std::size_t>> deferred;
    std::string deferredModel = "gpt-6.1-sol";
    bool earlierFormat = false;
    std::string modelNow = "gpt-6.1-sol";
    bool cleared = false;
    // The entry no longer permitted for automatic review, if any.
    std::optional<std::size_t> unpermitted = std::nullopt;
};

TEST(AppModelReviewTest, ASavedBatchWhoseNewObservationsAreAllDeferredIsDropped)
{
    const std::vector<DeferredBatchCase> cases = {
        {"every new observation deferred", std::vector<std::size_t>{1, 2}, "gpt-6.1-sol", false, "gpt-6.1-sol", true},
        {"the model name is compared trimmed", std::vector<std::size_t>{1, 2}, "gpt-6.1-sol", false, "  gpt-6.1-sol\n",
            true},
        {"one new observation still waits", std::vector<std::size_t>{1}, "gpt-6.1-sol"},
        {"only the context entry deferred", std::vector<std::size_t>{0}, "gpt-6.1-sol"},
        {"deferred for another model", std::vector<std::size_t>{1, 2}, "gpt-5-mini"},
        {"no checkpoint saved", std::nullopt},
        {"a batch of the earlier format", std::vector<std::size_t>{0, 1, 2}, "gpt-6.1-sol", true},
        {"the model changed since the batch was cut", std::vector<std::size_t>{1, 2}, "gpt-6.1-sol", false,
            "gpt-5-mini"},
        {"the context entry no longer permitted", std::vector<std::size_t>{1, 2}, "gpt-6.1-sol", false,
            "gpt-6.1-sol", false, 0},
        {"a new entry no longer permitted", std::vector<std::size_t>{1, 2}, "gpt-6.1-sol", false, "gpt-6.1-sol",
            false, 2},
    };
    for (const DeferredBatchCase& row : cases) {
        SCOPED_TRACE(row.name);
        ReviewModelHarness h;
        const std::vector<Activity> entries = reviewRun(3);
        // Among the ids of many other queued observations.
        std::vector<Activity> permitted = reviewRun(40);
        for (Activity& other : permitted)
            other.id = "other-" + other.id;
        for (std::size_t index = 0; index < entries.size(); ++index)
            if (index != row.unpermitted)
                permitted.push_back(entries[index]);
        h.permit(permitted);
        h.model->setModelName(row.modelNow);
        if (row.deferred) {
            BackgroundReviewCheckpoint checkpoint;
            std::vector<Activity> deferred;
            for (std::size_t index : *row.deferred)
                deferred.push_back(entries[index]);
            checkpoint.markDeferred(deferred, row.deferredModel, h.scope(), AnalysisAPI::analysisVersion);
            h.setCheckpoint(std::move(checkpoint));
        }
        BackgroundReviewBatch batch = windowBatch(entries, h.scope());
        if (row.earlierFormat)
            batch = BackgroundReviewBatch("gpt-6.1-sol", h.scope(), fixtures::reviewEpoch, entries, {}, "");
        h.saveBatch(batch);

        EXPECT_EQ(h.model->clearDeferredReviewBatchIfNeeded(), row.cleared);
        EXPECT_EQ(h.model->backgroundBatch().has_value(), !row.cleared);
        EXPECT_EQ(h.batchOnDisk().has_value(), !row.cleared);
    }
}

TEST(AppModelReviewTest, ADeferredBatchThatFailsItsChecksIsAnErrorAndStays)
{
    ReviewModelHarness h;
    const std::vector<Activity> entries = reviewRun(3);
    h.permit(entries);
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markDeferred(entries, "gpt-6.1-sol", h.scope(), AnalysisAPI::analysisVersion);
    h.setCheckpoint(std::move(checkpoint));
    BackgroundReviewBatch batch = windowBatch(entries, h.scope());
    h.saveBatch(batch);
    // Damaged after it was read: the store would refuse to write it so.
    batch.newObservationIDs->push_back("obs-missing");
    h.model->setBackgroundBatch(batch);
    EXPECT_THROW(h.model->clearDeferredReviewBatchIfNeeded(), AnalysisError);
    EXPECT_TRUE(h.model->backgroundBatch());
    EXPECT_TRUE(h.batchOnDisk());
}

// An oversized batch of the earlier format becomes its first window; what
// was already reviewed is not sent again, and what may no longer be sent
// goes.
struct PartitionCase {
    const char* name;
    int observations;
    bool earlierFormat;
    std::size_t reviewedFirst;
    std::string modelNow;
    // The new ids of the batch afterwards: first and last; "" for none.
    std::string firstNew;
    std::string lastNew;
    bool unchanged = false;
};

TEST(AppModelReviewTest, AnOversizedEarlierBatchIsCutToItsFirstWindow)
{
    const std::vector<PartitionCase> cases = {
        {"70 observations: the first 60", 70, true, 0, "gpt-6.1-sol", "obs-00", "obs-59"},
        {"the first 15 reviewed: they are context, not new", 70, true, 15, "gpt-6.1-sol", "obs-15", "obs-69"},
        {"every observation reviewed: no window, the batch goes", 70, true, 70, "gpt-6.1-sol", "", ""},
        {"the model changed: the batch goes", 70, true, 0, "gpt-5-mini", "", ""},
        {"small enough for one request: unchanged", 12, true, 0, "gpt-6.1-sol", "", "", true},
        {"already a window: unchanged", 70, false, 0, "gpt-6.1-sol", "", "", true},
    };
    for (const PartitionCase& row : cases) {
        SCOPED_TRACE(row.name);
        ReviewModelHarness h;
        const std::vector<Activity> entries = reviewRun(row.observations);
        h.permit(entries);
        h.model->setModelName(row.modelNow);
        if (row.reviewedFirst > 0) {
            BackgroundReviewCheckpoint checkpoint;
            checkpoint.markReviewed(std::span(entries).first(row.reviewedFirst));
            h.setCheckpoint(std::move(checkpoint));
        }
        // One frame of an observation inside the first window, one outside.
        const std::vector<AnalysisImage> images
            = {fixtures::automaticFrame("frame-a", "obs-20", 400), fixtures::automaticFrame("frame-b", "obs-66", 1320)};
        BackgroundReviewBatch batch("gpt-6.1-sol", h.scope(), fixtures::reviewEpoch + 7, entries,
            row.observations > 66 ? images : std::vector<AnalysisImage>(), "Invoices for Berlin");
        if (!row.earlierFormat) {
            batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
            batch.newObservationIDs = std::vector<std::string>{"obs-00"};
        }
        h.store->saveBackgroundReviewBatch(row.earlierFormat ? batch : std::optional<BackgroundReviewBatch>());
        h.model->setBackgroundBatch(batch);

        h.model->partitionSavedReview();

        if (row.unchanged) {
            EXPECT_EQ(h.model->backgroundBatch(), batch);
            continue;
        }
        if (row.firstNew.empty()) {
            EXPECT_FALSE(h.model->backgroundBatch());
            EXPECT_FALSE(h.batchOnDisk());
            continue;
        }
        ASSERT_TRUE(h.model->backgroundBatch());
        const BackgroundReviewBatch& cut = *h.model->backgroundBatch();
        EXPECT_EQ(cut.windowVersion, 1);
        ASSERT_TRUE(cut.newObservationIDs);
        ASSERT_FALSE(cut.newObservationIDs->empty());
        EXPECT_TRUE(std::ranges::is_sorted(*cut.newObservationIDs));
        EXPECT_EQ(cut.newObservationIDs->front(), row.firstNew);
        EXPECT_EQ(cut.newObservationIDs->back(), row.lastNew);
        EXPECT_EQ(cut.model, "gpt-6.1-sol");
        EXPECT_EQ(cut.createdAt, fixtures::reviewEpoch + 7);
        EXPECT_EQ(cut.taskContext, "Invoices for Berlin");
        std::vector<std::string> frames;
        for (const AnalysisImage& image : cut.images)
            frames.push_back(image.id);
        const bool holdsLast = std::ranges::any_of(cut.entries, [](const Activity& e) { return e.id == "obs-66"; });
        const std::vector<std::string> expectedFrames
            = holdsLast ? std::vector<std::string>{"frame-a", "frame-b"} : std::vector<std::string>{"frame-a"};
        EXPECT_EQ(frames, expectedFrames);
        EXPECT_EQ(h.batchOnDisk(), cut);
    }
}

// Resuming clears a failure at once; an allowance hold is the service's to
// lift.
TEST(AppModelReviewTest, ResumingClearsAFailureButNotAnAllowance)
{
    struct ResumeCase {
        const char* name;
        std::exception_ptr failure;
        bool resumed;
    };
    const std::vector<ResumeCase> cases = {
        {"the attention state", std::make_exception_ptr(AnalysisError("The review could not be read.")), true},
        {"a connection retry", std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused")),
            true},
        {"the daily allowance",
            std::make_exception_ptr(AIServiceFailure("daily_limit", 429, std::nullopt, std::nullopt, "Used up.")),
            false},
    };
    for (const ResumeCase& row : cases) {
        SCOPED_TRACE(row.name);
        ReviewModelHarness h;
        h.model->handleBackgroundFailure(row.failure, "review");
        const SavedState before = h.model->state();
        ASSERT_TRUE(h.model->canResumeAutomaticReview());

        h.model->resumeAutomaticReview();
        // A failure's hold is saved by a queued write, which another store's
        // load would not wait for.
        h.platform.finishWrites(*h.store);

        const SavedState saved = h.platform.openStore()->load();
        if (!row.resumed) {
            EXPECT_EQ(h.model->state().backgroundRetryAt, before.backgroundRetryAt);
            EXPECT_EQ(saved.backgroundHoldCode, "daily_limit");
            EXPECT_TRUE(h.model->automaticReviewHold());
            continue;
        }
        EXPECT_EQ(saved.backgroundFailureCount, 0);
        EXPECT_FALSE(saved.backgroundRetryAt);
        EXPECT_FALSE(saved.backgroundHoldCode);
        EXPECT_EQ(saved.backgroundNeedsAttention, false);
        EXPECT_FALSE(saved.backgroundFailureMessage);
        EXPECT_FALSE(saved.backgroundFailureDiagnostic);
        EXPECT_FALSE(h.model->automaticFailure());
        EXPECT_FALSE(h.model->backgroundError());
        EXPECT_EQ(h.model->backgroundStatus(), "");
        EXPECT_FALSE(h.model->automaticReviewHold());
    }
}

// Why automatic work failed stays beside the notice until the failure is
// reset (a success, a resume, sign-in); a cancellation is no failure and
// leaves the last reason as it was.
TEST(AppModelReviewTest, TheReasonOfTheLastFailureStandsUntilTheRecoveryIsReset)
{
    ReviewModelHarness h;
    const auto kind = NetworkError::Kind::cannotFindHost;
    h.model->handleBackgroundFailure(std::make_exception_ptr(NetworkError(
                                         kind, 6, NetworkError::describe(kind, "api.openai.com"), "api.openai.com")),
        "review");
    ASSERT_TRUE(h.model->backgroundFailureReason());
    EXPECT_EQ(h.model->backgroundFailureReason()->brief, "api.openai.com can\u2019t be found.");

    h.model->handleBackgroundFailure(std::make_exception_ptr(CancellationError()), "review");
    ASSERT_TRUE(h.model->backgroundFailureReason());
    EXPECT_EQ(h.model->backgroundFailureReason()->brief, "api.openai.com can\u2019t be found.");

    h.model->resetBackgroundRecovery(true);
    EXPECT_FALSE(h.model->backgroundFailureReason());
}

TEST(AppModelReviewTest, TheDashboardShowsAHoldOnlyWhileAutomaticSuggestionsAreOn)
{
    ReviewModelHarness h;
    h.model->handleBackgroundFailure(
        std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused")), "review");
    ASSERT_TRUE(h.model->reviewHold());
    EXPECT_EQ(h.model->automaticReviewHold(), h.model->reviewHold());
    h.model->setAutomaticSuggestions(false);
    EXPECT_FALSE(h.model->automaticReviewHold());
    EXPECT_TRUE(h.model->reviewHold()) << "the hold itself stays saved";
}

// The model observing on fakes with its own key saved, so AI is ready, and
// `count` closed, permitted work observations that ended 10 minutes ago.
class SchedulingHarness {
public:
    explicit SchedulingHarness(int count)
    {
        platform.trusted = true;
        platform.settings.writeBool("keyIsSaved", true);
        platform.keyring->items["openai-api-key"] = "sk-test";
        platform.network = transport;
        model = platform.model(store);
        SavedState state;
        state.automaticObservationIDs.emplace();
        state.pendingActivities.emplace();
        for (int index = 0; index < count; ++index) {
            const std::string id = "obs-" + std::to_string(index);
            const double start = -1500 + index * 20.0;
            state.pendingActivities->emplace_back(reviewObservation(id, start, start + 15));
            state.automaticObservationIDs->push_back(id);
        }
        model->setState(std::move(state));
    }
    void watch()
    {
        platform.startWatching(*model);
        ASSERT_TRUE(model->isWatching());
        ASSERT_TRUE(model->aiIsReady());
    }
    Date now() const { return platform.clock.now(); }
    void setLastAttempt(Date at)
    {
        SavedState state = model->state();
        state.backgroundLastReviewAttemptAt = at;
        model->setState(std::move(state));
    }
    void finishWrites() { platform.finishWrites(*store); }
    // What a review that failed before anything was sent leaves: no run,
    // nothing sent, review waiting for attention with the generic message.
    void expectFailedBeforeSending() const
    {
        EXPECT_FALSE(model->isAutomaticReviewRunning());
        EXPECT_TRUE(transport->sent().empty());
        EXPECT_TRUE(model->automaticFailure());
        EXPECT_EQ(model->backgroundError(), std::string(BackgroundRecoveryPolicy::genericMessage));
    }
    // Holds the review's reply, so a review sent cannot end (and fail) while
    // the scheduler's decision is looked at.
    void holdReviewReply()
    {
        transport->hold(std::string(AutomaticWorkflowReview::responseName), 200,
            fixtures::FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    }
    // Lets the held reply go and waits until the review it answers ends.
    void releaseReviewReply()
    {
        transport->release();
        platform.pumpUntil([&] { return !model->isAnalyzing(); });
    }

    AppModelPlatform platform;
    std::shared_ptr<fixtures::FakeResponsesTransport> transport = std::make_shared<fixtures::FakeResponsesTransport>();
    fixtures::StoreFileCalls calls;
    std::shared_ptr<LocalStore> store = platform.openStore(&calls);
    std::unique_ptr<AppModel> model;
};

struct SchedulingCase {
    const char* name;
    int observations;
    std::function<void(SchedulingHarness&)> before;
    bool cut;
    std::function<void(SchedulingHarness&)> check;
};

TEST(AppModelReviewTest, SchedulingCutsAndSavesAWindowOnlyWhenOneIsDue)
{
    const auto noCheck = [](SchedulingHarness&) {};
    const auto withState = [](std::function<void(SavedState&)> change) {
        return [change](SchedulingHarness& h) {
            SavedState state = h.model->state();
            change(state);
            h.model->setState(std::move(state));
        };
    };
    const std::vector<SchedulingCase> cases = {
        {"three closed work observations", 3, noCheck, true,
            [](SchedulingHarness& h) {
                EXPECT_EQ(h.model->backgroundBatch()->newObservationIDs,
                    (std::vector<std::string>{"obs-0", "obs-1", "obs-2"}));
                EXPECT_EQ(h.model->state().backgroundLastReviewAttemptAt, h.now());
                EXPECT_EQ(h.platform.openStore()->load().backgroundLastReviewAttemptAt, h.now());
            }},
        {"one work observation is not worth a review", 1, noCheck, false, noCheck},
        {"automatic suggestions off", 3, [](SchedulingHarness& h) { h.model->setAutomaticSuggestions(false); }, false,
            noCheck},
        {"the last attempt 100 s ago", 3,
            withState([](SavedState& state) { state.backgroundLastReviewAttemptAt = Date{800'000'000 - 100}; }), false,
            noCheck},
        {"a hold that still runs", 3, withState([](SavedState& state) {
             state.backgroundRetryAt = Date{800'000'000 + 30};
             state.backgroundHoldCode = "connection_retry";
         }),
            false, [](SchedulingHarness& h) { EXPECT_EQ(h.model->state().backgroundHoldCode, "connection_retry"); }},
        {"the attention state", 3, withState([](SavedState& state) { state.backgroundNeedsAttention = true; }), false,
            [](SchedulingHarness& h) { EXPECT_TRUE(h.model->automaticFailure()); }},
        {"every observation deferred for this model", 3, withState([](SavedState& state) {
             BackgroundReviewCheckpoint checkpoint;
             std::vector<Activity> all;
             for (const SharedActivity& entry : *state.pendingActivities)
                 all.push_back(*entry);
             checkpoint.markDeferred(
                 all, "gpt-6.1-sol", LocalStore::identity(std::nullopt, std::nullopt), AnalysisAPI::analysisVersion);
             state.backgroundReviewCheckpoint = std::move(checkpoint);
         }),
            false, noCheck},
    };
    for (const SchedulingCase& row : cases) {
        SCOPED_TRACE(row.name);
        SchedulingHarness h(row.observations);
        h.holdReviewReply();
        row.before(h);
        h.watch();
        h.model->scheduleBackgroundAnalysis();
        EXPECT_EQ(h.model->backgroundBatch().has_value(), row.cut);
        if (row.cut) {
            EXPECT_NO_THROW(h.model->backgroundBatch()->validate());
        }
        // A saved window is sent once the attempt is on disk. (Another store
        // opened on the scope before then would sweep the write's
        // temporary file.)
        EXPECT_FALSE(h.model->isAutomaticReviewRunning());
        h.finishWrites();
        EXPECT_EQ(h.model->isAutomaticReviewRunning(), row.cut);
        EXPECT_EQ(h.platform.openStore()->loadBackgroundReviewBatch().has_value(), row.cut);
        row.check(h);
        h.releaseReviewReply();
    }
}

// A hold that ran out is cleared, and its end written, before the scheduler
// goes on: the window is cut once the write is in. A failed write pauses
// observation with the save's message, and nothing is cut or sent.
TEST(AppModelReviewTest, AHoldThatRanOutIsWrittenBeforeTheSchedulerGoesOn)
{
    for (const bool writeFails : {false, true}) {
        SCOPED_TRACE(writeFails ? "the write fails" : "the write succeeds");
        SchedulingHarness h(3);
        h.holdReviewReply();
        SavedState state = h.model->state();
        state.backgroundRetryAt = Date{800'000'000 - 1};
        state.backgroundHoldCode = "connection_retry";
        h.model->setState(std::move(state));
        if (writeFails)
            h.calls.failStateWrites(EIO);

        // Watching starts with a pass.
        h.watch();
        EXPECT_FALSE(h.model->state().backgroundRetryAt);
        EXPECT_FALSE(h.model->backgroundBatch());
        EXPECT_TRUE(h.model->isWritingReviewState());
        h.finishWrites();

        EXPECT_FALSE(h.model->isWritingReviewState());
        if (writeFails) {
            ASSERT_TRUE(h.model->error());
            EXPECT_EQ(h.model->error()->rfind(AppModel::saveFailedPrefix, 0), 0u) << *h.model->error();
            EXPECT_FALSE(h.model->isWatching());
            EXPECT_FALSE(h.model->backgroundBatch());
            EXPECT_FALSE(h.model->automaticFailure()) << "a failed save is not a failed review";
            EXPECT_TRUE(h.store->isWritable());
            EXPECT_TRUE(h.transport->sent().empty());
        } else {
            EXPECT_FALSE(h.model->error());
            EXPECT_TRUE(h.model->isAutomaticReviewRunning());
            const SavedState saved = h.platform.openStore()->load();
            EXPECT_FALSE(saved.backgroundHoldCode);
            EXPECT_EQ(saved.backgroundLastReviewAttemptAt, h.now());
            EXPECT_TRUE(h.platform.openStore()->loadBackgroundReviewBatch());
        }
        h.releaseReviewReply();
    }
}

// A queue longer than one pass answers the exclusion terms for itself: the
// pass waits for the answers worked out on a worker, then cuts the window a
// pass answering them itself cuts. Answers under terms changed meanwhile
// are dropped and worked out again under the new ones.
TEST(AppModelReviewTest, ALongQueueIsAnsweredOnAWorkerAndCutAsOnePassWouldCutIt)
{
    for (const bool termsChange : {false, true}) {
        SCOPED_TRACE(termsChange ? "the terms changed meanwhile" : "the same terms");
        SchedulingHarness h(0);
        SavedState state = h.model->state();
        const int count = static_cast<int>(ReviewQueueWalk::answeredInPass) + 44;
        for (int index = 0; index < count; ++index) {
            const std::string id = "obs-" + std::to_string(index);
            const double start = -1500 + index * 4.0;
            const char* title = index % 3 == 0 ? "Payroll export - Shop admin" : "Order 1042 - Shop admin";
            state.pendingActivities->emplace_back(
                reviewObservation(id, start, start + 3, fixtures::ObservedKind::work, title));
            state.automaticObservationIDs->push_back(id);
        }
        // Watching starts with a pass: a recent attempt ends it before the walk.
        state.backgroundLastReviewAttemptAt = h.now() - 100;
        h.model->setState(std::move(state));
        h.watch();
        state = h.model->state();
        state.backgroundLastReviewAttemptAt.reset();
        h.model->setState(std::move(state));

        // The pool's one worker is held, so the answers wait behind it.
        std::promise<void> release;
        h.platform.workers.submit([held = release.get_future().share()](std::stop_token) { held.wait(); });
        h.model->scheduleBackgroundAnalysis();
        EXPECT_FALSE(h.model->backgroundBatch()) << "the pass waits for the answers";
        if (termsChange)
            h.model->setExclusions("payroll");
        release.set_value();
        const auto marker = h.platform.workers.submit([](std::stop_token) {});
        h.platform.pumpUntil([&] { return marker.outcome().isComplete(); });
        h.platform.executor.runUntilIdle();
        ASSERT_TRUE(h.model->backgroundBatch());

        ReviewQueueWalk fresh;
        const ReviewQueueWalk::Found& found = fresh.walk(h.model->state(), 1, h.model->exclusions(), "gpt-6.1-sol",
            h.store->scopeIdentity(), h.now());
        const std::optional<AutomaticReviewWindow::Window> window = AutomaticReviewWindow::firstAnalyzableWindowAmong(
            found.pending, found.context, AutomaticReviewWindow::maximumBytes,
            AutomaticReviewWindow::maximumNewObservations, h.now(), h.model->state().backgroundLastReviewedTimestamp);
        ASSERT_TRUE(window);
        EXPECT_EQ(h.model->backgroundBatch()->entries, window->entries);
        const bool payrollSent = std::ranges::any_of(h.model->backgroundBatch()->entries,
            [](const Activity& entry) { return entry.title.starts_with("Payroll"); });
        EXPECT_EQ(payrollSent, !termsChange);
    }
}

// A queue longer than one pass, started on: the pass that follows walks it
// on a worker, which waits behind a job of the test until `release`.
class LongQueueHarness : public SchedulingHarness {
public:
    static constexpr int observations = static_cast<int>(ReviewQueueWalk::answeredInPass) + 44;

    explicit LongQueueHarness(std::function<void(SavedState&)> shape = [](SavedState&) {}) : SchedulingHarness(0)
    {
        holdReviewReply();
        SavedState state = model->state();
        for (int index = 0; index < observations; ++index) {
            const std::string id = "obs-" + std::to_string(index);
            const double start = -1500 + index * 4.0;
            state.pendingActivities->emplace_back(reviewObservation(id, start, start + 3));
            state.automaticObservationIDs->push_back(id);
        }
        shape(state);
        // Watching starts with a pass: a recent attempt ends it before the walk.
        state.backgroundLastReviewAttemptAt = now() - 100;
        model->setState(std::move(state));
        watch();
        state = model->state();
        state.backgroundLastReviewAttemptAt.reset();
        model->setState(std::move(state));
        platform.workers.submit([held = m_release.get_future().share()](std::stop_token) { held.wait(); });
    }
    void releaseWorker() { m_release.set_value(); }
    // The window a pass of its own over the state as it is cuts.
    std::optional<AutomaticReviewWindow::Window> freshCut(const std::string& modelName = "gpt-6.1-sol") const
    {
        ReviewQueueWalk fresh;
        return fresh.firstWindow(model->state(), 1, model->exclusions(), modelName, store->scopeIdentity(), now());
    }

private:
    std::promise<void> m_release;
};

// A cut worked out on a worker is taken only for the state, terms, model and
// scope it was cut from: a change made while the worker walks sends the
// walk out again, and the window sent is the one a pass over the queue as
// it then is cuts.
TEST(AppModelReviewTest, ACutWorkedOutAsideIsTakenOnlyForTheStateItWasCutFrom)
{
    const auto withState = [](std::function<void(SavedState&)> change) {
        return [change](LongQueueHarness& h) {
            SavedState state = h.model->state();
            change(state);
            h.model->setState(std::move(state));
        };
    };
    const auto oldest = [](const SavedState& state) {
        std::vector<Activity> entries;
        for (std::size_t i = 0; i < 100; ++i)
            entries.push_back(*(*state.pendingActivities)[i]);
        return entries;
    };
    struct Case {
        const char* name;
        std::function<void(LongQueueHarness&)> meanwhile;
        std::string modelName = "gpt-6.1-sol";
        bool windowMoves = false; // the state as it was would have given another window
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](LongQueueHarness&) {}},
        {"a newer observation queued", withState([](SavedState& state) {
             state.pendingActivities->emplace_back(reviewObservation("obs-new", -200, -190));
             state.automaticObservationIDs->push_back("obs-new");
         })},
        {"the oldest observations reviewed", withState([&](SavedState& state) {
             BackgroundReviewCheckpoint checkpoint;
             checkpoint.markReviewed(oldest(state));
             state.backgroundReviewCheckpoint = std::move(checkpoint);
         }),
            "gpt-6.1-sol", true},
        {"the oldest observations left the queue", withState([&](SavedState& state) {
             std::vector<std::string> left;
             for (const Activity& entry : oldest(state))
                 left.push_back(entry.id);
             state.pendingActivities->erase(state.pendingActivities->begin(), state.pendingActivities->begin() + 100);
             state.automaticObservationIDs->eraseIf(
                 [&](const std::string& id) { return std::ranges::find(left, id) != left.end(); });
         }),
            "gpt-6.1-sol", true},
        {"another model, for which the oldest observations were set aside",
            [&](LongQueueHarness& h) {
                SavedState state = h.model->state();
                BackgroundReviewCheckpoint checkpoint;
                checkpoint.markDeferred(
                    oldest(state), "gpt-other", h.store->scopeIdentity(), AnalysisAPI::analysisVersion);
                state.backgroundReviewCheckpoint = std::move(checkpoint);
                h.model->setState(std::move(state));
                h.model->setModelName("gpt-other");
            },
            "gpt-other", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LongQueueHarness h;
        h.model->scheduleBackgroundAnalysis();
        EXPECT_FALSE(h.model->backgroundBatch()) << "the pass waits for the walk";
        const std::optional<AutomaticReviewWindow::Window> asItWas = h.freshCut();
        row.meanwhile(h);
        h.releaseWorker();
        h.platform.pumpUntil([&] { return h.model->backgroundBatch().has_value(); });

        const std::optional<AutomaticReviewWindow::Window> expected = h.freshCut(row.modelName);
        ASSERT_TRUE(expected && asItWas);
        EXPECT_EQ(h.model->backgroundBatch()->entries, expected->entries);
        EXPECT_EQ(h.model->backgroundBatch()->model, row.modelName);
        EXPECT_EQ(expected->entries != asItWas->entries, row.windowMoves);
        h.finishWrites();
        EXPECT_TRUE(h.model->isAutomaticReviewRunning());
        h.releaseReviewReply();
    }
}

// The window's failure, found on the worker, is the pass's failure, as a
// pass that walks a short queue itself reports it.
TEST(AppModelReviewTest, AFailedCutOnAWorkerFailsThePassAsOneInThePassWould)
{
    // An observation too large for any window, older than the rest.
    const auto withHuge = [](SavedState& state) {
        Activity huge = reviewObservation("huge", -1600, -1590);
        huge.title = "Export";
        huge.text = std::string(48'001, 'x');
        state.pendingActivities->insert(state.pendingActivities->begin(), SharedActivity(std::move(huge)));
        state.automaticObservationIDs->push_back("huge");
    };
    SchedulingHarness inPass(3);
    SavedState state = inPass.model->state();
    withHuge(state);
    inPass.model->setState(std::move(state));
    inPass.watch();
    ASSERT_EQ(inPass.model->state().backgroundFailureCount, 1) << "the short queue's pass failed";

    LongQueueHarness aside(withHuge);
    aside.model->scheduleBackgroundAnalysis();
    aside.releaseWorker();
    aside.platform.pumpUntil([&] { return aside.model->state().backgroundFailureCount.has_value(); });
    EXPECT_FALSE(aside.model->backgroundBatch());
    EXPECT_EQ(aside.model->state().backgroundFailureCount, 1);
    EXPECT_EQ(aside.model->automaticFailure(), inPass.model->automaticFailure());
    EXPECT_EQ(aside.model->backgroundError(), inPass.model->backgroundError());
    EXPECT_EQ(aside.model->backgroundStatus(), inPass.model->backgroundStatus());
    EXPECT_EQ(aside.model->state().backgroundRetryAt, inPass.model->state().backgroundRetryAt);
    EXPECT_EQ(aside.model->state().backgroundNeedsAttention, inPass.model->state().backgroundNeedsAttention);
}

// The cut's attempt is written behind the batch and before the capture
// that follows it; the batch goes out only then, and ticks before that
// leave it alone.
TEST(AppModelReviewTest, ANewWindowIsSentOnceItsAttemptIsWrittenBeforeTheNextCapture)
{
    SchedulingHarness h(3);
    h.holdReviewReply();
    h.platform.desktop.setSecondsSinceLastInput(10);
    h.watch();
    h.model->scheduleBackgroundAnalysis();
    ASSERT_TRUE(h.model->backgroundBatch());
    const Date cut = h.now();
    h.model->scheduleBackgroundAnalysis();
    EXPECT_FALSE(h.model->isAutomaticReviewRunning());
    EXPECT_TRUE(h.transport->sent().empty());

    const std::size_t observed = h.model->state().activities.size();
    h.platform.advance(*h.model, 0.5);
    ASSERT_EQ(h.model->state().activities.size(), observed + 1) << "one capture";
    h.finishWrites();
    EXPECT_TRUE(h.model->isAutomaticReviewRunning());

    const SavedState saved = h.platform.openStore()->load();
    EXPECT_EQ(saved.backgroundLastReviewAttemptAt, cut);
    EXPECT_EQ(saved.activities.size(), observed + 1);
    h.releaseReviewReply();
}

// A failed write of the cut's attempt is a failed review: nothing is sent,
// review waits for attention, and the save that records it fails too, which
// pauses observation with its message. The store stays writable, as a
// failed save leaves it.
TEST(AppModelReviewTest, AFailedWriteOfTheCutIsReportedAndNothingIsSent)
{
    SchedulingHarness h(3);
    h.watch();
    h.calls.failStateWrites(EIO);
    h.model->scheduleBackgroundAnalysis();
    ASSERT_TRUE(h.model->backgroundBatch());
    h.finishWrites();

    h.expectFailedBeforeSending();
    ASSERT_TRUE(h.model->error());
    EXPECT_EQ(h.model->error()->rfind(AppModel::saveFailedPrefix, 0), 0u) << *h.model->error();
    EXPECT_FALSE(h.model->isWatching());
    EXPECT_TRUE(h.store->isWritable());
    EXPECT_TRUE(h.platform.openStore()->loadBackgroundReviewBatch()) << "the batch waits to be resumed";
}

// A batch whose write fails is a failed review, as one whose check fails:
// nothing is sent, the model drops the batch, and the cut counts as no
// attempt, in memory or on disk, though the state's write queued behind it
// went through.
TEST(AppModelReviewTest, AFailedWriteOfTheBatchIsReportedAndNothingIsSent)
{
    SchedulingHarness h(3);
    const Date earlierAttempt = h.now() - 1000;
    h.setLastAttempt(earlierAttempt);
    h.calls.beforeRename = [](const char*, const char* to) {
        return std::filesystem::path(to).filename() == LocalStore::reviewBatchName ? EIO : 0;
    };
    h.watch();
    h.model->scheduleBackgroundAnalysis();
    ASSERT_TRUE(h.model->isWritingReviewState());
    h.finishWrites();

    h.expectFailedBeforeSending();
    EXPECT_FALSE(h.model->backgroundBatch());
    EXPECT_EQ(h.model->state().backgroundFailureCount, 1);
    EXPECT_EQ(h.model->state().backgroundLastReviewAttemptAt, earlierAttempt);
    const SavedState saved = h.platform.openStore()->load();
    EXPECT_EQ(saved.backgroundLastReviewAttemptAt, earlierAttempt);
    EXPECT_EQ(saved.backgroundFailureCount, 1);
    EXPECT_TRUE(saved.backgroundNeedsAttention.value_or(false));
    EXPECT_FALSE(h.platform.openStore()->loadBackgroundReviewBatch());
}

// The pass the cut's write starts sends the batch without checking it
// again only while nothing it was checked against has changed: whatever
// changed while the write was queued gets the checks a saved batch gets.
TEST(AppModelReviewTest, ABatchIsSentUncheckedOnlyWhenNothingChangedWhileItWasWritten)
{
    struct Case {
        const char* name;
        std::function<void(SchedulingHarness&)> meanwhile;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](SchedulingHarness&) {}, true},
        {"another model chosen", [](SchedulingHarness& h) { h.model->setModelName("gpt-other"); }, false},
        {"terms that keep the window's app out",
            [](SchedulingHarness& h) { h.model->setExclusions("Firefox"); }, false},
        {"the window reviewed",
            [](SchedulingHarness& h) {
                SavedState state = h.model->state();
                BackgroundReviewCheckpoint checkpoint;
                checkpoint.markReviewed(h.model->backgroundBatch()->entries);
                state.backgroundReviewCheckpoint = std::move(checkpoint);
                h.model->setState(std::move(state));
            },
            false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SchedulingHarness h(3);
        h.holdReviewReply();
        // The pass that watching starts cuts nothing: a window it cut could
        // be written, and sent, while watching settles, before the change.
        h.setLastAttempt(h.now());
        h.watch();
        h.setLastAttempt(h.now() - 1000);
        h.model->scheduleBackgroundAnalysis();
        ASSERT_TRUE(h.model->backgroundBatch());
        ASSERT_FALSE(h.model->isAutomaticReviewRunning());
        const std::vector<Activity> window = h.model->backgroundBatch()->entries;
        row.meanwhile(h);
        h.finishWrites();

        EXPECT_EQ(h.model->isAutomaticReviewRunning(), row.sent);
        EXPECT_EQ(h.platform.openStore()->loadBackgroundReviewBatch().has_value(), row.sent);
        if (row.sent) {
            // The request leaves on a worker.
            h.platform.pumpUntil([&] { return !h.transport->sent().empty(); });
            ASSERT_EQ(h.transport->sent().size(), 1u);
            for (const Activity& entry : window)
                EXPECT_NE(h.transport->sent().front().body.find(entry.text), std::string::npos) << entry.id;
        }
        h.releaseReviewReply();
    }
}

// The run refuses a plan of fewer than two work observations, and no new
// window is cut while a batch is saved: such a batch must go, or automatic
// review would wait on it for good. Its observations stay in the queue.
TEST(AppModelReviewTest, ASavedBatchTheRunWouldRefuseIsDroppedNotSent)
{
    SchedulingHarness h(3);
    // One work observation and a chat beside it.
    const Activity chat = reviewObservation("chat-1", -1400, -1390, fixtures::ObservedKind::context, "Assistant");
    SavedState state = h.model->state();
    state.pendingActivities->emplace_back(chat);
    state.automaticObservationIDs->push_back(chat.id);
    h.model->setState(std::move(state));
    const std::vector<Activity> entries = {*h.model->state().pendingActivities->front(), chat};
    ASSERT_EQ(AnalysisPlan(entries, 24'000, "").workCount(), 1u);
    BackgroundReviewBatch batch("gpt-6.1-sol", h.store->scopeIdentity(), fixtures::reviewEpoch, entries, {}, "");
    batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
    batch.newObservationIDs = std::vector<std::string>{entries[0].id};
    h.store->saveBackgroundReviewBatch(batch);
    h.model->setBackgroundBatch(batch);

    // Starting to watch looks for due work; the call that drops the batch
    // ends there, and the next one cuts a new window.
    h.watch();

    EXPECT_FALSE(h.model->isAnalyzing());
    EXPECT_FALSE(h.model->backgroundBatch());
    EXPECT_FALSE(h.platform.openStore()->loadBackgroundReviewBatch());
    EXPECT_EQ(h.model->state().pendingActivities->size(), 4u);
    EXPECT_FALSE(h.model->state().backgroundFailureCount);
    EXPECT_TRUE(h.transport->sent().empty());
}

TEST(AppModelReviewTest, AScheduledWindowIsReviewedAndLeavesTheQueue)
{
    SchedulingHarness h(3);
    h.transport->reply(std::string(AutomaticWorkflowReview::responseName), 200,
        fixtures::FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    h.watch();

    h.model->scheduleBackgroundAnalysis();
    h.finishWrites();
    h.platform.pumpUntil([&] { return !h.model->isAnalyzing() && !h.model->hasGuideQueueTask(); });

    const SavedState saved = h.platform.openStore()->load();
    ASSERT_TRUE(saved.result);
    EXPECT_EQ(saved.result->opportunities.size(), 1u);
    EXPECT_TRUE(saved.pendingActivities && saved.pendingActivities->empty());
    EXPECT_FALSE(h.model->backgroundBatch());
    EXPECT_FALSE(h.platform.openStore()->loadBackgroundReviewBatch());
    EXPECT_EQ(h.model->status(), "1 suggestions to review");
}

// A remembered task whose line holds a key across the 6,000th character:
// cut first, the key's head would go out unrecognised.
TEST(AppModelReviewTest, ANewBatchCarriesItsTaskContextRedactedThenCut)
{
    SchedulingHarness h(3);
    const std::string prefix = "Previously recognised task task-1: ";
    std::string summary;
    while (prefix.size() + summary.size() < 5'989)
        summary += "work ";
    summary.resize(5'989 - prefix.size(), ' ');
    summary += " sk-proj4Fq9ZLw2mXcT7bN1rK8sVd0Y and more work after it";
    Opportunity remembered = fixtures::plainSuggestion("task-1", "Log orders");
    remembered.summary = summary;
    remembered.tools = {"Firefox"};
    SavedState state = h.model->state();
    state.taskMemory.emplace();
    state.taskMemory->records.push_back({.id = "task-1", .current = remembered, .lastSeen = h.now(), .revision = 1});
    h.model->setState(std::move(state));

    h.watch();

    ASSERT_TRUE(h.model->backgroundBatch());
    const std::string& context = h.model->backgroundBatch()->taskContext;
    EXPECT_EQ(context.find("sk-proj"), std::string::npos) << context.substr(5'900);
    EXPECT_NE(context.find("[KEY]"), std::string::npos);
    EXPECT_LE(Text::graphemeCount(context), 6'000u);
    EXPECT_EQ(context.rfind(prefix, 0), 0u);
}

TEST(AppModelReviewTest, AnOversizedEarlierBatchWaitsForTheUserUnlessAPassingHoldRanOut)
{
    for (const bool holdRanOut : {false, true}) {
        SCOPED_TRACE(holdRanOut ? "a connection hold ran out" : "no hold");
        SchedulingHarness h(70);
        if (holdRanOut) {
            SavedState state = h.model->state();
            state.backgroundRetryAt = Date{800'000'000 - 1};
            state.backgroundHoldCode = "connection_retry";
            h.model->setState(std::move(state));
        }
        std::vector<Activity> entries;
        for (const SharedActivity& entry : *h.model->state().pendingActivities)
            entries.push_back(*entry);
        const BackgroundReviewBatch old(
            "gpt-6.1-sol", h.store->scopeIdentity(), fixtures::reviewEpoch, entries, {}, "");
        h.store->saveBackgroundReviewBatch(old);
        h.model->setBackgroundBatch(old);
        // The cut window goes out at once.
        h.holdReviewReply();
        h.watch();
        h.model->scheduleBackgroundAnalysis();
        h.finishWrites();
        if (holdRanOut) {
            ASSERT_TRUE(h.model->backgroundBatch());
            EXPECT_EQ(h.model->backgroundBatch()->windowVersion, 1);
            EXPECT_FALSE(h.model->automaticFailure());
        } else {
            EXPECT_EQ(h.model->backgroundBatch(), old);
            EXPECT_TRUE(h.model->automaticFailure());
            const std::string message
                = "Your saved review needs to continue in smaller parts. Resume automatic review in Settings.";
            EXPECT_EQ(h.model->backgroundError(), message);
            EXPECT_EQ(h.platform.openStore()->load().backgroundFailureMessage, message);
        }
    }
}

} // namespace
} // namespace skeinwell
