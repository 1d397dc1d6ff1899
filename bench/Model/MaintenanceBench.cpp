#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Model/MaintenanceMemory.hpp"
#include "SkeinwellStorage/ExclusionVerdicts.hpp"
#include "bench/Model/ModelBenchData.hpp"
#include "bench/StorageBenchData.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/FakeAccountService.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"

namespace {

using namespace skeinwell;

constexpr std::size_t maintainedTasks = 80;

Date maintainedTime() { return benchmarks::latestFullTime() + 5; }

// The full scope with task memory of 80 large tasks, a result of their
// suggestions and a guide attempt per task.
const SavedState& maintainedState()
{
    static const SavedState state = [] {
        SavedState built = benchmarks::fullSavedState();
        TaskMemory memory;
        AnalysisResult result{"Summary", {}};
        std::map<std::string, Date> attempts;
        for (std::size_t i = 0; i < maintainedTasks; ++i) {
            Opportunity suggestion = benchdata::largeSuggestion();
            suggestion.id = "task-" + std::to_string(i);
            memory.records.push_back({.id = suggestion.id, .current = suggestion, .lastSeen = maintainedTime()});
            result.opportunities.push_back(suggestion);
            attempts.emplace(suggestion.id, maintainedTime() - static_cast<double>(i) * 3600);
        }
        built.taskMemory = std::move(memory);
        built.result = std::move(result);
        built.setupAttempts = std::move(attempts);
        return built;
    }();
    return state;
}

// The fake platform with its clock at the full scope's newest observation.
void moveToMaintainedTime(fixtures::AppModelPlatform& platform)
{
    platform.clock.advance(maintainedTime().seconds - platform.clock.now().seconds);
}

// The pure step of a pass, which runs on a worker: copy and prune the full
// scope.
void BM_PrepareMaintenance(benchmark::State& state)
{
    const SavedState& full = maintainedState();
    const std::vector<AnalysisImage>& frames = benchmarks::fullFrameList();
    const std::vector<AnalysisImage> attached{fixtures::attachedImage("attached", full.activities.back().id())};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            AppModel::prepareMaintenance(full, attached, frames, "payroll\nbank", maintainedTime()));
}
BENCHMARK(BM_PrepareMaintenance)->Unit(benchmark::kMillisecond);

// The steady pass of a running model: the same queue under the same terms as
// the pass before, whose verdicts are remembered; only the rest of the
// pruning is left.
void BM_PrepareMaintenanceSteady(benchmark::State& state)
{
    const SavedState& full = maintainedState();
    const std::vector<AnalysisImage>& frames = benchmarks::fullFrameList();
    const std::vector<AnalysisImage> attached{fixtures::attachedImage("attached", full.activities.back().id())};
    ExclusionVerdicts verdicts;
    verdicts.judgeUnder("payroll\nbank", "scope");
    AppModel::prepareMaintenance(full, attached, frames, verdicts, maintainedTime());
    for (auto _ : state) {
        verdicts.judgeUnder("payroll\nbank", "scope");
        benchmark::DoNotOptimize(AppModel::prepareMaintenance(full, attached, frames, verdicts, maintainedTime()));
    }
}
BENCHMARK(BM_PrepareMaintenanceSteady)->Unit(benchmark::kMillisecond);

// The passes of a running model whose captures merge into the newest
// observation between passes (a screen that stays the same): the newest
// entries of the history and the queue are replaced by later revisions
// before each pass. With `newObservation` each capture records a new
// observation instead, which the history appends and drops its oldest for
// (the full scope's queue is at its limit, so the queue stays as it is).
void BM_PrepareMaintenanceAfterCaptures(benchmark::State& state)
{
    const std::vector<AnalysisImage>& frames = benchmarks::fullFrameList();
    const std::vector<AnalysisImage> attached{
        fixtures::attachedImage("attached", maintainedState().activities.back().id())};
    MaintenanceMemory memory;
    memory.judgeUnder("payroll\nbank", "scope");
    SavedState published
        = AppModel::prepareMaintenance(maintainedState(), attached, frames, memory, maintainedTime()).state;
    double seen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 1) {
            Activity added = *published.activities.back();
            added.id = "added-" + std::to_string(++seen);
            added.lastSeen = added.lastSeen + 1;
            published.activities.erase(published.activities.begin());
            published.activities.emplace_back(std::move(added));
        } else {
            for (SavedState::Observations* list : {&published.activities, &*published.pendingActivities}) {
                Activity merged = *list->back();
                merged.lastSeen = merged.lastSeen + ++seen;
                list->back() = SharedActivity(std::move(merged));
            }
        }
        SavedState snapshot = std::move(published);
        state.ResumeTiming();
        memory.judgeUnder("payroll\nbank", "scope");
        published = AppModel::prepareMaintenance(std::move(snapshot), attached, frames, memory, maintainedTime()).state;
    }
}
BENCHMARK(BM_PrepareMaintenanceAfterCaptures)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("newObservation")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// What an applied pass costs the GUI thread on the full scope: the snapshot
// when it starts, the guards when the prepared result arrives, then the
// guards again, the state save (every pass writes it) and publishing.
// Waiting for the workers is not measured.
void BM_MaintenanceGuiShare(benchmark::State& state)
{
    fixtures::AppModelPlatform platform;
    moveToMaintainedTime(platform);
    const auto model = platform.model(platform.openStore());
    model->setState(maintainedState());
    for (auto _ : state) {
        const std::uint64_t revision = model->stateRevision();
        model->maintain(platform.clock.now());
        while (model->hasMaintenanceTask()) {
            state.PauseTiming();
            platform.executor.awaitPosted();
            state.ResumeTiming();
            platform.executor.runUntilIdle();
        }
        if (model->stateRevision() != revision + 1)
            state.SkipWithError("the pass did not apply");
    }
}
BENCHMARK(BM_MaintenanceGuiShare)->Unit(benchmark::kMillisecond)->Iterations(10);

// Start-up on the full scope with its frames, until the constructor
// returns: open and load the scope, repair it, save it, restore publication
// and install the observers. Destroying the model is not measured.
void BM_ModelStartup(benchmark::State& state)
{
    fixtures::AppModelPlatform platform;
    moveToMaintainedTime(platform);
    {
        auto store = LocalStore::open(std::nullopt, std::nullopt, platform.folder.path(),
            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
        store->load();
        store->save(maintainedState());
        store->saveAutomaticImages(benchmarks::fullFrameList());
    }
    for (auto _ : state) {
        auto model = std::make_unique<AppModel>(platform.platform(), nullptr);
        platform.waitForHistory(*model);
        state.PauseTiming();
        if (!model->store() || model->state().activities.size() != benchmarks::fullHistory)
            state.SkipWithError("the scope did not load");
        model.reset();
        platform.executor.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelStartup)->Unit(benchmark::kMillisecond)->Iterations(10);

// A change of account to the full scope with its frames (signing out opens
// the signed-out history), as the GUI thread lives it: from the sign-out
// until the history is published and the service has heard. Only the time
// the GUI thread spends running its tasks counts, waiting on the storage
// queue's synchronous calls included; `longestPassMs` is the longest
// stretch of it without a return to the event loop.
void BM_AccountChangeGuiThread(benchmark::State& state)
{
    fixtures::AppModelPlatform platform;
    moveToMaintainedTime(platform);
    fixtures::FakeAccountService service(platform.clock.now());
    platform.network = service.transport;
    {
        const auto store = fixtures::historyStore(platform, std::string(fixtures::serviceURL), std::nullopt);
        store->save(maintainedState());
        store->saveAutomaticImages(benchmarks::fullFrameList());
    }
    double longest = 0;
    for (auto _ : state) {
        const auto model = fixtures::signedInServiceModel(platform);
        model->signOut();
        double busy = 0;
        while (model->signinBusy()) {
            platform.executor.awaitPosted();
            const auto begin = std::chrono::steady_clock::now();
            platform.executor.runUntilIdle();
            const double pass = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            busy += pass;
            longest = std::max(longest, pass);
        }
        state.SetIterationTime(busy);
        if (!model->store() || model->state().activities.size() != benchmarks::fullHistory)
            state.SkipWithError("the signed-out history did not open");
    }
    state.counters["longestPassMs"] = longest * 1000;
}
BENCHMARK(BM_AccountChangeGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The two steps of a pass that read every queued observation again: the
// queue's reconciliation (the privacy rules applied anew) and the
// exclusion terms' removal, each on a fresh copy of the full scope.
void measureOnMaintainedCopy(benchmark::State& state, const std::function<void(SavedState&)>& step)
{
    for (auto _ : state) {
        state.PauseTiming();
        SavedState copy = maintainedState();
        state.ResumeTiming();
        step(copy);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_MaintenanceReconcileQueue(benchmark::State& state)
{
    measureOnMaintainedCopy(
        state, [](SavedState& copy) { copy.reconcilePendingActivities("payroll\nbank", maintainedTime()); });
}
BENCHMARK(BM_MaintenanceReconcileQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MaintenanceRemoveExcludedQueue(benchmark::State& state)
{
    measureOnMaintainedCopy(state, [](SavedState& copy) { copy.removeExcludedPending("payroll\nbank"); });
}
BENCHMARK(BM_MaintenanceRemoveExcludedQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
