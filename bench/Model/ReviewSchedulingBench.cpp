#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Model/ReviewQueueWalk.hpp"
#include "bench/StorageBenchData.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/GuideModelFixtures.hpp"

namespace {

using namespace skeinwell;

// The GUI thread's passes, each timed alone: what a soak's stall monitor
// sees. The time workers and the storage queue take between passes is not
// the GUI thread's and is left out.
struct PassTimes {
    double longest = 0;
    double total = 0;
    std::size_t count = 0;
};

// Runs `first`, then every pass posted to the GUI thread, until none waits
// and `done` holds.
PassTimes timedPasses(
    fixtures::AppModelPlatform& platform, const std::function<void()>& first, const std::function<bool()>& done)
{
    PassTimes times;
    const auto timed = [&](const std::function<bool()>& pass) {
        const auto start = std::chrono::steady_clock::now();
        const bool ran = pass();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ran) {
            times.longest = std::max(times.longest, seconds);
            times.total += seconds;
            ++times.count;
        }
        return ran;
    };
    timed([&] {
        first();
        return true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (timed([&] { return platform.executor.runOnePosted(); }))
            continue;
        if (done())
            return times;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the scheduler did not settle");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Every queued observation but the newest ten is in the checkpoint, or
// none is (a scope whose queue was never reviewed, as the soak's).
constexpr std::size_t waitingObservations = 10;
constexpr std::size_t rememberedTasks = 80;
constexpr std::size_t reviewSuggestions = 10;

// A full scope being watched with automatic suggestions on and the own key
// saved: 2,000 saved observations, 31,990 permitted queued ones of which all
// but the newest ten are in the review checkpoint (or, with `wholeQueue`,
// none), and 80 remembered tasks. The clock stands a minute after the newest
// queued visit: the newest waiting visits began less than five minutes ago.
struct WatchedFullScope {
    fixtures::AppModelPlatform platform;
    std::shared_ptr<fixtures::FakeResponsesTransport> transport = std::make_shared<fixtures::FakeResponsesTransport>();
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;

    explicit WatchedFullScope(bool wholeQueue = false)
    {
        const SavedState& full = benchmarks::fullSavedState();
        platform.clock.advance(full.pendingActivities->back()->lastSeen - platform.clock.now() + 60);
        platform.trusted = true;
        platform.network = transport;
        platform.settings.writeBool("keyIsSaved", true);
        platform.keyring->items["openai-api-key"] = "sk-bench";
        model = platform.model(store);
        SavedState state = full;
        BackgroundReviewCheckpoint checkpoint;
        std::vector<Activity> reviewed;
        for (std::size_t i = 0; !wholeQueue && i + waitingObservations < state.pendingActivities->size(); ++i)
            reviewed.push_back(*(*state.pendingActivities)[i]);
        checkpoint.markReviewed(reviewed);
        state.backgroundReviewCheckpoint = std::move(checkpoint);
        for (std::size_t i = 0; i < rememberedTasks; ++i) {
            Opportunity item = benchdata::largeSuggestion();
            item.id = "task-" + std::to_string(i);
            item.title += " " + std::to_string(i);
            fixtures::addRememberedSuggestion(state, item, platform.clock.now());
        }
        state.backgroundLastReviewAttemptAt = now() - 100;
        model->setState(std::move(state));
        platform.startWatching(*model);
    }

    // A tick of the scheduler: its pass, and the pass that takes the cut of
    // the queue the worker brings back, each timed.
    PassTimes tick()
    {
        std::optional<TaskHandle<void>> marker;
        return timedPasses(
            platform,
            [&] {
                model->scheduleBackgroundAnalysis();
                // The pool's one worker runs it behind the walk.
                marker = platform.workers.submit([](std::stop_token) {});
            },
            [&] { return marker->outcome().isComplete(); });
    }

    Date now() const { return platform.clock.now(); }
    void setLastAttempt(Date at)
    {
        SavedState state = model->state();
        state.backgroundLastReviewAttemptAt = at;
        model->setState(std::move(state));
    }
};

// A tick within five minutes of the last cut: the first look at the time.
void BM_ReviewScheduleStoppedByThePause(benchmark::State& state)
{
    WatchedFullScope scope;
    scope.setLastAttempt(scope.now() - 100);
    for (auto _ : state)
        scope.model->scheduleBackgroundAnalysis();
    if (scope.model->backgroundBatch())
        state.SkipWithError("a window was cut");
}
BENCHMARK(BM_ReviewScheduleStoppedByThePause)->Unit(benchmark::kMicrosecond);

// The tick of every minute while observations wait: the closed visits, the
// exclusion terms, the checkpoint, the window, and the decision that its
// work began too recently. Either nothing changed since the last tick, or
// the state was published again (as after a capture) and the queue is
// walked again, with each observation's answers kept from the tick before.
// The measure is the tick's longest pass on the GUI thread.
void BM_ReviewScheduleTickWithoutCut(benchmark::State& state)
{
    const bool stateChanged = state.range(0) == 1;
    WatchedFullScope scope;
    scope.setLastAttempt(scope.now() - 400);
    // The first tick has the answers for every observation worked out; the
    // ticks after it work out only what changed.
    scope.tick();
    PassTimes times;
    for (auto _ : state) {
        if (stateChanged)
            scope.model->setState(scope.model->state());
        times = scope.tick();
        state.SetIterationTime(times.longest);
    }
    if (scope.model->backgroundBatch())
        state.SkipWithError("a window was cut");
    state.counters["passes"] = static_cast<double>(times.count);
}
BENCHMARK(BM_ReviewScheduleTickWithoutCut)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("stateChanged")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The first walk of the full queue, as after start-up: the queue combined,
// the exclusion terms answered and the checkpoint asked for every queued
// observation. A worker's work: the GUI thread's share of a pass is in
// BM_ReviewSchedulerLongestPass.
void BM_ReviewQueueFirstWalk(benchmark::State& state)
{
    WatchedFullScope scope;
    const SavedState& full = scope.model->state();
    const std::string scopeID = scope.store->scopeIdentity();
    const std::string model = "gpt-6.1-sol";
    std::size_t context = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto walk = std::make_unique<ReviewQueueWalk>();
        state.ResumeTiming();
        context = walk->walk(full, 1, "", model, scopeID, scope.now()).context.size();
        state.PauseTiming();
        walk.reset();
        state.ResumeTiming();
    }
    state.counters["context"] = static_cast<double>(context);
}
BENCHMARK(BM_ReviewQueueFirstWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every pass of the scheduler from a tick that finds a window due until the
// window is sent: the measure is the longest pass. With `firstWalk`, the
// first tick after start-up, whose walk has neither combined the queue nor
// answered any observation yet (with `wholeQueue`, as in the soak: a queue
// never reviewed); otherwise a tick after the state changed (as after a
// capture), the walk keeping its answers from the tick before.
void BM_ReviewSchedulerLongestPass(benchmark::State& state)
{
    const bool wholeQueue = state.range(0) == 1;
    const bool firstWalk = state.range(1) == 1;
    std::unique_ptr<WatchedFullScope> scope;
    const auto freshScope = [&] {
        if (scope)
            scope->model->cancelAnalysis();
        scope.reset();
        scope = std::make_unique<WatchedFullScope>(wholeQueue);
        // The newest waiting visits began long enough ago to be reviewed.
        scope->platform.clock.advance(400);
        // Each review waits for its reply until it is cancelled.
        scope->transport->hold(std::string(AutomaticWorkflowReview::responseName), 200, "{}");
    };
    if (!firstWalk) {
        // The first tick answers every observation (and cuts a window,
        // which each iteration drops).
        freshScope();
        scope->tick();
        scope->platform.finishWrites(*scope->store);
    }
    PassTimes times;
    bool sent = true;
    for (auto _ : state) {
        if (firstWalk)
            freshScope();
        scope->model->cancelAnalysis();
        scope->platform.executor.runUntilIdle();
        scope->store->saveBackgroundReviewBatch(std::nullopt);
        scope->model->setBackgroundBatch(std::nullopt);
        scope->setLastAttempt(scope->now() - 1000);
        times = timedPasses(
            scope->platform, [&] { scope->model->scheduleBackgroundAnalysis(); },
            [&] { return scope->model->isAnalyzing(); });
        state.SetIterationTime(times.longest);
        sent = sent && scope->model->backgroundBatch().has_value();
    }
    if (!sent)
        state.SkipWithError("no window was cut and sent");
    state.counters["passes"] = static_cast<double>(times.count);
    state.counters["totalMs"] = times.total * 1000;
    scope->model->cancelAnalysis();
}
BENCHMARK(BM_ReviewSchedulerLongestPass)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"wholeQueue", "firstWalk"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A failed send recorded (the window's review could not connect): the
// failure's bookkeeping and the state's write, the GUI thread's part. A
// write that is queued completes outside the measure.
void BM_ReviewFailureRecorded(benchmark::State& state)
{
    WatchedFullScope scope;
    const SavedState before = scope.model->state();
    const std::exception_ptr failure
        = std::make_exception_ptr(NetworkError(NetworkError::Kind::cannotConnect, 7, "refused"));
    for (auto _ : state) {
        scope.model->handleBackgroundFailure(failure, "review");
        state.PauseTiming();
        scope.platform.finishWrites(*scope.store);
        if (!scope.model->reviewHold() || scope.model->error())
            state.SkipWithError("the failure was not recorded");
        scope.model->setState(before);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReviewFailureRecorded)->Unit(benchmark::kMillisecond)->Iterations(10);

// A usage report of a running review: the record, then the full save.
void BM_ReviewUsageReportSave(benchmark::State& state)
{
    WatchedFullScope scope;
    AnalysisUsage usage;
    usage.model = "gpt-6.1-sol";
    usage.requests = 3;
    for (auto _ : state) {
        SavedState saved = scope.model->state();
        saved.lastAnalysisUsage = usage;
        scope.model->setState(std::move(saved));
        scope.model->persist();
    }
}
BENCHMARK(BM_ReviewUsageReportSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// The direct answer of 10 jobs, each citing two of `entries`.
std::string tenJobAnswer(const std::vector<Activity>& entries)
{
    nlohmann::json answer = nlohmann::json::parse(fixtures::directReviewAnswer);
    const nlohmann::json one = answer["decisions"][0];
    answer["decisions"] = nlohmann::json::array();
    for (std::size_t job = 0; job < reviewSuggestions; ++job) {
        nlohmann::json decision = one;
        const std::string first = entries[2 * job].id;
        const std::string second = entries[2 * job + 1].id;
        decision["observed"]["id"] = "g" + std::to_string(job + 1);
        decision["observed"]["task"] = "Tag orders of kind " + std::to_string(job);
        decision["observed"]["evidenceIDs"] = {first, second};
        decision["observed"]["requiredResults"][0]["evidenceIDs"] = {second};
        decision["observed"]["requiredResults"][0]["value"] = "VIP-" + std::to_string(job);
        decision["observed"]["toolRoles"][0]["evidenceIDs"] = {first, second};
        decision["suggestion"]["title"] = "Tag orders of kind " + std::to_string(job) + " as they arrive";
        answer["decisions"].push_back(decision);
    }
    return answer.dump();
}

// A whole automatic review of 20 observations answered at once with 10
// suggestions: the run on its worker, then on the GUI thread the merge into
// task memory, the bookkeeping, the state's save, the batch's removal and
// the final save.
void BM_ReviewRunWithTenSuggestions(benchmark::State& state)
{
    WatchedFullScope scope;
    std::vector<Activity> entries;
    const auto& pending = *scope.model->state().pendingActivities;
    for (std::size_t i = pending.size() - 2 * reviewSuggestions; i < pending.size(); ++i)
        entries.push_back(*pending[i]);
    scope.transport->reply(std::string(AutomaticWorkflowReview::responseName), 200,
        fixtures::FakeResponsesTransport::completedReply(tenJobAnswer(entries)));
    const AnalysisPlan plan(entries, 24'000, "");
    const SavedState before = scope.model->state();
    for (auto _ : state) {
        state.PauseTiming();
        scope.model->setState(before);
        // A fresh cache each time, so the answer is read from the reply.
        std::filesystem::remove_all(scope.store->directory() / "analysis-checkpoints");
        state.ResumeTiming();
        scope.model->analyze(plan, {}, true, std::string());
        scope.platform.pumpUntil([&] { return !scope.model->isAnalyzing(); });
        state.PauseTiming();
        scope.model->cancelSetupResearch();
        scope.platform.executor.runUntilIdle();
        state.ResumeTiming();
    }
    if (scope.model->status() != "10 suggestions to review")
        state.SkipWithError(("the review ended with: " + scope.model->status()).c_str());
}
BENCHMARK(BM_ReviewRunWithTenSuggestions)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
