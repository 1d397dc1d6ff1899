#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisRun.hpp"
#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Analysis/IsolatedAnalysisRuntime.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/StagedReviewFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::AppModelPlatform;
using fixtures::FakeResponsesTransport;
using fixtures::reviewObservation;

const std::string directReviewName(AutomaticWorkflowReview::responseName);

// The direct review answer of the fixtures with its decisions replaced.
std::string directAnswerWith(const std::function<void(nlohmann::json& decisions)>& change)
{
    nlohmann::json answer = nlohmann::json::parse(fixtures::directReviewAnswer);
    change(answer["decisions"]);
    return answer.dump();
}

// A direct answer that passes every reply check but names more jobs than a
// review may hold: the review is rejected.
std::string tooManyJobsAnswer()
{
    return directAnswerWith([](nlohmann::json& decisions) {
        const nlohmann::json one = decisions[0];
        decisions = nlohmann::json::array();
        for (int index = 1; index <= 13; ++index) {
            nlohmann::json decision = one;
            decision["observed"]["id"] = "g" + std::to_string(index);
            decisions.push_back(decision);
        }
    });
}

// The model observing nothing, on fakes, with its own key in the keyring
// and the fake Responses transport as its HTTPS client; `count` closed work
// observations "obs-1", "obs-2", ... wait for automatic review.
class ReviewRunHarness {
public:
    explicit ReviewRunHarness(int count, double spacing = 20)
    {
        platform.network = transport;
        platform.settings.writeBool("keyIsSaved", true);
        platform.keyring->items["openai-api-key"] = "sk-test";
        model = platform.model(store);
        SavedState state;
        state.automaticObservationIDs.emplace();
        state.pendingActivities.emplace();
        for (int index = 1; index <= count; ++index) {
            const std::string id = "obs-" + std::to_string(index);
            const double start = -1500 + (index - 1) * spacing;
            state.pendingActivities->emplace_back(reviewObservation(id, start, start + 15));
            state.automaticObservationIDs->push_back(id);
            m_entries.push_back(reviewObservation(id, start, start + 15));
        }
        model->setState(std::move(state));
    }

    const std::vector<Activity>& entries() const { return m_entries; }
    // Reviews `entries` instead, kept in the queue.
    void useEntries(std::vector<Activity> entries)
    {
        SavedState state = model->state();
        state.pendingActivities = sharedActivities(entries);
        model->setState(std::move(state));
        m_entries = std::move(entries);
    }
    // Saves a window batch of every entry; the first `context` are context.
    BackgroundReviewBatch saveBatch(std::size_t context, bool window = true)
    {
        BackgroundReviewBatch batch("gpt-6.1-sol", store->scopeIdentity(), fixtures::reviewEpoch, m_entries, {}, "");
        if (window) {
            batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
            batch.newObservationIDs.emplace();
            for (std::size_t index = context; index < m_entries.size(); ++index)
                batch.newObservationIDs->push_back(m_entries[index].id);
        }
        store->saveBackgroundReviewBatch(batch);
        model->setBackgroundBatch(batch);
        return batch;
    }
    void analyze(bool automatic)
    {
        model->analyze(AnalysisPlan(m_entries, 24'000, ""), {}, automatic, std::string());
    }
    // Until the review and the guide queue it starts have ended.
    void finish()
    {
        platform.pumpUntil(
            [this] { return !model->isAnalyzing() && !model->hasGuideQueueTask() && !model->setupResearchInProgress(); });
    }
    // What is on disk once the model's queued writes are in.
    SavedState saved()
    {
        platform.finishWrites(*store);
        return platform.openStore()->load();
    }
    std::optional<BackgroundReviewBatch> batchOnDisk()
    {
        platform.finishWrites(*store);
        return platform.openStore()->loadBackgroundReviewBatch();
    }
    std::vector<std::string> pendingIDs() const
    {
        std::vector<std::string> ids;
        for (const SharedActivity& entry : model->state().pendingActivities.value_or(SavedState::Observations()))
            ids.push_back(entry.id());
        return ids;
    }

    AppModelPlatform platform;
    std::shared_ptr<FakeResponsesTransport> transport = std::make_shared<FakeResponsesTransport>();
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;

private:
    std::vector<Activity> m_entries;
};

struct ReviewRunCase {
    const char* name;
    int observations;
    bool automatic;
    std::function<void(ReviewRunHarness&)> prepare;
    std::function<void(ReviewRunHarness&)> check;
};

TEST(AppModelReviewRunTest, AReviewEndsInItsResultItsDeferralOrItsFailure)
{
    const auto replyDirect = [](std::string answer) {
        return [answer](ReviewRunHarness& h) {
            h.transport->reply(directReviewName, 200, FakeResponsesTransport::completedReply(answer));
        };
    };
    const std::vector<ReviewRunCase> cases = {
        {"an automatic review with one suggestion", 2, true,
            [&](ReviewRunHarness& h) {
                h.saveBatch(1);
                replyDirect(std::string(fixtures::directReviewAnswer))(h);
            },
            [](ReviewRunHarness& h) {
                EXPECT_EQ(h.model->status(), "1 suggestions to review");
                const SavedState saved = h.saved();
                ASSERT_TRUE(saved.result);
                ASSERT_EQ(saved.result->opportunities.size(), 1u);
                EXPECT_EQ(saved.result->opportunities[0].title, "Tag orders as they arrive");
                ASSERT_TRUE(saved.taskMemory);
                EXPECT_EQ(saved.taskMemory->records.size(), 1u);
                EXPECT_EQ(saved.lastAutomaticReviewFoundWorkflow, true);
                EXPECT_EQ(saved.analyzedIDs, (std::vector<std::string>{"obs-1", "obs-2"}));
                EXPECT_EQ(saved.analysisVersion, AnalysisAPI::analysisVersion);
                EXPECT_EQ(saved.backgroundLastReviewedTimestamp, h.entries()[1].timestamp);
                EXPECT_TRUE(saved.backgroundReviewedScope);
                ASSERT_TRUE(saved.backgroundReviewCheckpoint);
                EXPECT_TRUE(saved.backgroundReviewCheckpoint->isReviewed(h.entries()[1]));
                EXPECT_TRUE(h.pendingIDs().empty());
                EXPECT_FALSE(h.model->backgroundBatch());
                EXPECT_FALSE(h.batchOnDisk());
                EXPECT_EQ(h.model->selectedTab(), "Overview");
            }},
        {"an automatic review whose suggestion asks the owner a question", 2, true,
            [&](ReviewRunHarness& h) {
                h.saveBatch(1);
                replyDirect(directAnswerWith([](nlohmann::json& decisions) {
                    decisions[0]["suggestion"]["needsClarification"] = true;
                    decisions[0]["suggestion"]["question"] = "Which tag do new orders get?";
                }))(h);
            },
            [](ReviewRunHarness& h) {
                // Kept as a task that waits for the owner's answer; the
                // dashboard lists it once a checked guide exists, the
                // Activity panel until then.
                const SavedState saved = h.saved();
                ASSERT_TRUE(saved.taskMemory);
                ASSERT_EQ(saved.taskMemory->records.size(), 1u);
                const Opportunity& kept = saved.taskMemory->records[0].current;
                EXPECT_TRUE(kept.asksForClarification());
                EXPECT_EQ(kept.question, "Which tag do new orders get?");
                const std::shared_ptr<const AnalysisResult> shown = h.model->result();
                EXPECT_TRUE(!shown || shown->opportunities.empty());
                EXPECT_FALSE(saved.setupAttempts && !saved.setupAttempts->empty()) << "no guide is prepared for it";
            }},
        {"an automatic review finding nothing", 2, true,
            [&](ReviewRunHarness& h) {
                h.saveBatch(0);
                replyDirect(directAnswerWith([](nlohmann::json& decisions) { decisions = nlohmann::json::array(); }))(
                    h);
            },
            [](ReviewRunHarness& h) {
                EXPECT_EQ(h.model->status(), "Analysis complete · more evidence may be needed");
                EXPECT_EQ(h.saved().lastAutomaticReviewFoundWorkflow, false);
                EXPECT_FALSE(h.batchOnDisk());
            }},
        {"a review the user started, staged on the smaller model", 0, false,
            [](ReviewRunHarness& h) {
                h.model->setModelName(std::string(fixtures::stagedModel));
                fixtures::queueStagedReview(*h.transport);
                // The staged replies cite their own screens.
                h.useEntries(fixtures::stagedScreens());
            },
            [](ReviewRunHarness& h) {
                EXPECT_EQ(h.model->status(), "1 suggestions to review");
                EXPECT_EQ(h.model->selectedTab(), "Suggestions");
                const SavedState saved = h.saved();
                ASSERT_TRUE(saved.result);
                EXPECT_EQ(saved.result->opportunities.size(), 1u);
                EXPECT_FALSE(saved.lastAutomaticReviewFoundWorkflow) << "only automatic reviews are bookkept";
                EXPECT_EQ(h.pendingIDs().size(), 3u);
                EXPECT_FALSE(h.model->error());
            }},
        {"a rejected direct review: its three new observations are deferred, not counted", 5, true,
            [&](ReviewRunHarness& h) {
                h.saveBatch(2);
                replyDirect(tooManyJobsAnswer())(h);
            },
            [](ReviewRunHarness& h) {
                const SavedState saved = h.saved();
                ASSERT_TRUE(saved.backgroundReviewCheckpoint);
                for (std::size_t index = 0; index < 5; ++index)
                    EXPECT_EQ(saved.backgroundReviewCheckpoint->isDeferred(h.entries()[index], "gpt-6.1-sol",
                                  h.store->scopeIdentity(), AnalysisAPI::analysisVersion),
                        index >= 2)
                        << index;
                EXPECT_FALSE(saved.backgroundFailureCount);
                ASSERT_TRUE(saved.backgroundFailureDiagnostic);
                EXPECT_EQ(saved.backgroundFailureDiagnostic->stage, "review");
                EXPECT_FALSE(h.model->backgroundBatch());
                EXPECT_FALSE(h.batchOnDisk());
                EXPECT_EQ(h.pendingIDs().size(), 5u) << "deferred observations stay pending";
                EXPECT_FALSE(saved.result);
            }},
        {"a rejected review of a batch of the earlier format counts as a failure", 5, true,
            [&](ReviewRunHarness& h) {
                h.saveBatch(0, false);
                replyDirect(tooManyJobsAnswer())(h);
            },
            [](ReviewRunHarness& h) {
                EXPECT_EQ(h.saved().backgroundFailureCount, 1);
                EXPECT_TRUE(h.batchOnDisk());
                EXPECT_EQ(h.pendingIDs().size(), 5u);
            }},
        {"a review the user started whose reply is not JSON", 2, false,
            [](ReviewRunHarness& h) {
                h.transport->reply(std::string(AnalysisAPI::extractionResponseName), 200,
                    FakeResponsesTransport::completedReply("{not json"));
            },
            [](ReviewRunHarness& h) {
                ASSERT_TRUE(h.model->error());
                EXPECT_EQ(h.model->status(), "Analysis did not finish: " + *h.model->error());
                EXPECT_FALSE(h.saved().result);
                EXPECT_FALSE(h.saved().backgroundFailureCount) << "a user's review is not automatic review";
            }},
        {"an automatic review whose reply is cut short: a failure, batch and queue kept", 2, true,
            [](ReviewRunHarness& h) {
                h.saveBatch(0);
                h.transport->cutShort(
                    directReviewName, 200, FakeResponsesTransport::completedReply(fixtures::directReviewAnswer), 40);
            },
            [](ReviewRunHarness& h) {
                EXPECT_EQ(h.saved().backgroundFailureCount, 1);
                EXPECT_TRUE(h.batchOnDisk());
                EXPECT_EQ(h.pendingIDs().size(), 2u);
                EXPECT_FALSE(h.model->error()) << "automatic review raises no alert";
            }},
    };
    for (const ReviewRunCase& row : cases) {
        SCOPED_TRACE(row.name);
        ReviewRunHarness h(row.observations);
        row.prepare(h);
        h.analyze(row.automatic);
        ASSERT_TRUE(h.model->isAnalyzing());
        h.finish();
        EXPECT_FALSE(h.model->isAutomaticReviewRunning());
        row.check(h);
    }
}

// Without a usable connection nothing is sent; a user is sent to Settings,
// while automatic review records a failure instead of raising an alert on
// every tick. A keyring that cannot be read is no failure of the review:
// it is waited for, counted nowhere, and a user who dismissed its unlock
// prompt is told it is locked and stays where they are.
TEST(AppModelReviewRunTest, AMissingConnectionStopsTheUserButOnlyHoldsAutomaticReview)
{
    struct ConnectionCase {
        const char* name;
        bool automatic;
        std::function<void(fixtures::InMemoryKeyring&)> keyring;
        std::optional<std::string> error;
        bool settings;
        std::optional<std::int64_t> failures;
        bool waitsForKeyring;
    };
    const std::string missingKey(AppModel::missingKeyMessage);
    const std::string locked(AppModel::keyringLockedKeyMessage);
    const auto removed = [](fixtures::InMemoryKeyring& keyring) { keyring.items.clear(); };
    const auto failing = [](fixtures::InMemoryKeyring& keyring) { keyring.readFailure = "Keyring: not available."; };
    const auto dismissed = [](fixtures::InMemoryKeyring& keyring) {
        keyring.locked = true;
        keyring.promptUnlocks = false;
    };
    const std::vector<ConnectionCase> cases = {
        {"the user without a key", false, removed, missingKey, true, std::nullopt, false},
        {"the user dismissing the unlock prompt", false, dismissed, locked, false, std::nullopt, false},
        {"automatic review without a key", true, removed, std::nullopt, false, 1, false},
        {"automatic review while the keyring fails", true, failing, std::nullopt, false, std::nullopt, true},
        {"automatic review while the keyring is locked", true, dismissed, std::nullopt, false, std::nullopt, true},
    };
    for (const ConnectionCase& row : cases) {
        SCOPED_TRACE(row.name);
        ReviewRunHarness h(2);
        row.keyring(*h.platform.keyring);
        h.analyze(row.automatic);
        h.finish();
        EXPECT_TRUE(h.transport->sent().empty());
        EXPECT_EQ(h.model->error(), row.error);
        EXPECT_EQ(h.model->selectedTab() == "Settings", row.settings);
        EXPECT_EQ(h.saved().backgroundFailureCount, row.failures);
        EXPECT_EQ(h.model->keyringWait().has_value(), row.waitsForKeyring);
        EXPECT_EQ(h.platform.keyring->prompts(), row.automatic ? 0 : (row.error == locked ? 1 : 0));
    }
}

// "Send & analyse" with a locked keyring: its unlock prompt keeps the read
// of the key waiting on a worker while the GUI thread goes on (here: runs
// what is posted, and the review can be cancelled); the answer to the
// prompt then lets the review go out.
TEST(AppModelReviewRunTest, TheUnlockPromptNeverHoldsTheGuiThread)
{
    ReviewRunHarness h(2);
    h.transport->reply(directReviewName, 200, FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    fixtures::InMemoryKeyring& keyring = *h.platform.keyring;
    keyring.locked = true;
    keyring.stall();
    h.analyze(false);
    h.platform.pumpUntil([&] { return keyring.hasWaitingCall(); });
    int posted = 0;
    h.platform.executor.post([&] { ++posted; });
    h.platform.executor.runUntilIdle();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(h.model->isAnalyzing());
    EXPECT_TRUE(h.transport->sent().empty());
    keyring.release();
    h.finish();
    EXPECT_EQ(keyring.prompts(), 1);
    EXPECT_FALSE(h.transport->sent().empty()) << "the review went out with the key";
}

// A reply that comes only when the test lets it, whether or not the review
// was stopped meanwhile: a late reply.
class LateReply {
public:
    FakeResponsesTransport::Answer answer(std::string body)
    {
        return [this, reply = HttpResponse{std::move(body), 200, {}}](const HttpRequest&, std::stop_token) {
            std::unique_lock lock(m_mutex);
            m_waiting = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            return reply;
        };
    }
    bool requested()
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_open = false;
};

TEST(AppModelReviewRunTest, AStoppedReviewLeavesNoTraceAndLetsItsWaitersGo)
{
    ReviewRunHarness h(2);
    const BackgroundReviewBatch batch = h.saveBatch(0);
    LateReply late;
    h.transport->answer(directReviewName, late.answer(FakeResponsesTransport::completedReply(fixtures::directReviewAnswer)));
    h.analyze(true);
    h.platform.pumpUntil([&] { return late.requested(); });
    h.platform.executor.runUntilIdle();
    EXPECT_EQ(h.model->status(), AnalysisAPI::directReviewProgress);

    // A second review while one runs starts nothing.
    h.analyze(false);
    EXPECT_TRUE(h.model->isAutomaticReviewRunning());

    SharedOutcome<void> stopped = h.model->stopCloudWork();
    const std::string usage = h.model->state().lastAnalysisUsage->toJson().dump();
    EXPECT_EQ(h.model->status(), "Analysis cancelled");
    EXPECT_FALSE(h.model->isAnalyzing());
    EXPECT_FALSE(stopped.isComplete()) << "the review's worker still runs";
    late.open();
    h.platform.pumpUntil([&] { return stopped.isComplete(); });

    // The late reply, its usage and its result change nothing.
    EXPECT_EQ(h.model->status(), "Analysis cancelled");
    EXPECT_EQ(h.model->state().lastAnalysisUsage->toJson().dump(), usage);
    const SavedState saved = h.saved();
    EXPECT_FALSE(saved.result);
    EXPECT_FALSE(saved.backgroundFailureCount);
    EXPECT_EQ(h.batchOnDisk(), batch);
    EXPECT_EQ(h.pendingIDs().size(), 2u);
    EXPECT_EQ(h.transport->sent().size(), 1u);
}

// Turning automatic suggestions or automatic screenshots off stops an
// automatic review as any cancelled review ends, its progress text
// replaced; a review the user started goes on.
TEST(AppModelReviewRunTest, TurningAutomaticWorkOffCancelsOnlyAnAutomaticReview)
{
    const struct {
        const char* name;
        bool automatic;
        void (*turnOff)(AppModel&);
    } cases[] = {
        {"automatic suggestions off, automatic review", true, [](AppModel& m) { m.setAutomaticSuggestions(false); }},
        {"automatic screenshots off, automatic review", true,
            [](AppModel& m) { m.setIncludeScreenshotsAutomatically(false); }},
        {"automatic suggestions off, the user's review", false, [](AppModel& m) { m.setAutomaticSuggestions(false); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ReviewRunHarness h(2);
        LateReply late;
        // The user's review is staged: its first request is held, and its
        // reply then ends the review with an error of its own.
        if (row.automatic)
            h.transport->answer(
                directReviewName, late.answer(FakeResponsesTransport::completedReply(fixtures::directReviewAnswer)));
        else
            h.transport->answer(std::string(AnalysisAPI::extractionResponseName),
                late.answer(FakeResponsesTransport::completedReply("{not json")));
        h.analyze(row.automatic);
        h.platform.pumpUntil([&] { return late.requested(); });
        h.platform.executor.runUntilIdle();
        const std::string progress = h.model->status();

        row.turnOff(*h.model);

        EXPECT_EQ(h.model->isAnalyzing(), !row.automatic);
        EXPECT_EQ(h.model->status(), row.automatic ? "Analysis cancelled" : progress);
        late.open();
        h.finish();
        EXPECT_EQ(h.model->error().has_value(), !row.automatic) << "the user's review ran to its end";
        if (row.automatic) {
            EXPECT_EQ(h.model->status(), "Analysis cancelled");
        }
        EXPECT_FALSE(h.saved().result);
    }
}

TEST(AppModelReviewRunTest, APlanWithOneWorkObservationStartsNothing)
{
    ReviewRunHarness h(1);
    const std::string status = h.model->status();
    h.analyze(false);
    EXPECT_FALSE(h.model->isAnalyzing());
    EXPECT_EQ(h.model->status(), status);
    EXPECT_FALSE(h.model->state().lastAnalysisUsage);
}

// Automatic work goes by the isolated runtime's clock; the dates the user's
// records carry go by the desktop's.
TEST(AppModelReviewRunTest, AnIsolatedRunDatesItsWorkByTheRuntimeClock)
{
    AppModelPlatform platform;
    ManualClock runtimeClock(Date{800'000'000 + 3600});
    auto transport = std::make_shared<FakeResponsesTransport>();
    transport->reply(directReviewName, 200, FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    AppModel::Options options;
    options.allowExternalWork = false;
    options.isolatedAnalysisRuntime = IsolatedAnalysisRuntime(
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &runtimeClock), transport, false);
    const std::shared_ptr<LocalStore> store = platform.openStore();
    AppModel model(platform.platform(), store, std::move(options));
    platform.waitForHistory(model);
    const std::vector<Activity> entries = {reviewObservation("obs-1", 0, 10), reviewObservation("obs-2", 20, 30)};
    SavedState state;
    state.pendingActivities = sharedActivities(entries);
    state.automaticObservationIDs = std::vector<std::string>{"obs-1", "obs-2"};
    model.setState(std::move(state));
    BackgroundReviewBatch batch("gpt-6.1-sol", store->scopeIdentity(), fixtures::reviewEpoch, entries, {}, "");
    batch.windowVersion = BackgroundReviewBatch::currentWindowVersion;
    batch.newObservationIDs = std::vector<std::string>{"obs-1", "obs-2"};
    store->saveBackgroundReviewBatch(batch);
    model.setBackgroundBatch(batch);

    model.analyze(AnalysisPlan(entries, 24'000, ""), {}, true, std::string());
    ASSERT_TRUE(model.state().lastAnalysisUsage);
    EXPECT_EQ(model.state().lastAnalysisUsage->started, platform.clock.now());
    SharedOutcome<void> done = model.awaitOfflineAnalysisJobs();
    platform.pumpUntil([&] { return done.isComplete(); });

    const SavedState saved = platform.openStore()->load();
    EXPECT_EQ(saved.lastAnalyzed, runtimeClock.now());
    EXPECT_EQ(saved.automaticReviewCompletedAt, runtimeClock.now());
    EXPECT_EQ(saved.backgroundLastReviewAttemptAt, std::nullopt);
    ASSERT_TRUE(saved.result);
    EXPECT_EQ(saved.result->opportunities.size(), 1u);
    ASSERT_FALSE(transport->sent().empty());
    EXPECT_EQ(FakeResponsesTransport::responseName(transport->sent()[0].body), directReviewName);
}

TEST(AppModelReviewRunTest, TheOfflineHooksDoNothingForAModelAllowedOutside)
{
    ReviewRunHarness h(2);
    h.saveBatch(0);
    h.transport->hold(directReviewName, 200, FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    h.analyze(true);
    EXPECT_TRUE(h.model->awaitOfflineAnalysisJobs().isComplete());
    EXPECT_TRUE(h.model->pauseAndAwaitOfflineAnalysisJobs().isComplete());
    EXPECT_TRUE(h.model->isAnalyzing()) << "nothing was paused or awaited";
    h.transport->release();
    h.finish();
}

TEST(AppModelReviewRunTest, ARateLimitWaitCountsDownAndEndsWithTheReview)
{
    ReviewRunHarness h(2);
    h.saveBatch(0);
    h.transport->reply(directReviewName, 429, R"({"error":{"code":"rate_limit_exceeded"}})", {{"retry-after", "3"}});
    h.transport->reply(directReviewName, 200, FakeResponsesTransport::completedReply(fixtures::directReviewAnswer));
    h.analyze(true);
    std::vector<int> seen;
    for (int second = 0; second < 3; ++second) {
        h.platform.pumpUntil([&] { return h.platform.clock.sleepers() >= 1; });
        h.platform.executor.runUntilIdle();
        seen.push_back(h.model->retryWaitSeconds());
        EXPECT_EQ(h.model->status(), AnalysisRequestSession::waitingForOpenAI);
        h.platform.clock.advance(1);
    }
    h.finish();
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(h.model->retryWaitSeconds(), 0);
    // The review was sent twice: once limited, once after the wait.
    ASSERT_GE(h.transport->sent().size(), 2u);
    EXPECT_EQ(FakeResponsesTransport::responseName(h.transport->sent()[0].body), directReviewName);
    EXPECT_EQ(FakeResponsesTransport::responseName(h.transport->sent()[1].body), directReviewName);
}

} // namespace
} // namespace skeinwell
