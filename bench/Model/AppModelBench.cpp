#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "SkeinwellRuntime/Session/QSettingsStore.hpp"
#include "bench/StorageBenchData.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace {

using namespace skeinwell;

// Wall time, and the GUI thread's own CPU time, which a busy machine does
// not stretch.
struct GuiThreadTime {
    double seconds = 0;
    double cpuSeconds = 0;

    template <class Work>
    void measure(const Work& work)
    {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = threadCPUSeconds();
        work();
        cpuSeconds += threadCPUSeconds() - cpuBegin;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    static double threadCPUSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
};

// Lets the capture timer start the next capture and runs the GUI thread
// until it and its write have ended, adding the GUI thread's share to
// `time`; the capture and storage threads are waited for outside it. False,
// with the benchmark skipped, when observation stopped.
bool recordNextCapture(
    benchmark::State& state, fixtures::AppModelPlatform& platform, const AppModel& model, GuiThreadTime& time)
{
    while (!model.hasCaptureTask()) {
        if (!model.isWatching()) {
            state.SkipWithError(model.error().value_or("observation stopped").c_str());
            return false;
        }
        time.measure([&] { platform.executor.advance(0.05); });
    }
    while (model.hasCaptureTask()) {
        platform.executor.awaitPosted();
        time.measure([&] { platform.executor.runUntilIdle(); });
    }
    return true;
}

// The full scope's state with its newest queued observation a minute
// before `now`.
SavedState fullScopeBefore(Date now)
{
    const double queueSpan = static_cast<double>(benchmarks::fullQueue) * 20;
    return benchmarks::fullScopeState(benchmarks::fullSavedStateFrom(now.seconds - 60 - queueSpan));
}

// One capture through the whole model on a full scope, as the GUI thread
// lives it: the timer's tick, recording the observation into the state,
// the automatic frames, queueing the write, publishing the state and the
// write's completion. A window whose
// text changes makes a new observation each time; an unchanged one merges
// into the newest. With a review's result in the state, the capture that
// comes 30 s after the last one to refresh the manual-time estimates
// refreshes them again: the user is away for 30 s before each.
void BM_ModelRecordCapture(benchmark::State& state)
{
    const bool sameScreen = state.range(0) == 1;
    const bool refreshesTiming = state.range(1) == 1;
    fixtures::AppModelPlatform platform;
    const auto model = platform.model(platform.openStore());
    SavedState full = fullScopeBefore(platform.clock.now());
    if (refreshesTiming)
        full.result = benchmarks::fiveJobResult(full);
    model->setState(std::move(full));
    platform.desktop.setSecondsSinceLastInput(0); // the user is at work: a capture a second
    platform.startWatching(*model);
    GuiThreadTime total;
    const std::uint64_t firstRevision = model->stateRevision();
    int pass = 0;
    for (auto _ : state) {
        if (refreshesTiming) {
            platform.desktop.setSecondsSinceLastInput(std::numeric_limits<double>::infinity());
            platform.advance(*model, AppModel::timingRefreshInterval, 1);
            platform.desktop.setSecondsSinceLastInput(0);
        }
        if (!sameScreen || pass == 0) {
            ++pass;
            platform.desktop.setWindowImage(fixtures::AppModelPlatform::workWindow,
                fixtures::filled(900, 700, {static_cast<std::uint8_t>(pass * 37), 240, 240, 255}));
            platform.recognizer.setLines(
                {{"Invoice " + std::to_string(pass) + " paid in full", {0.1, 0.8, 0.5, 0.04}, 0.9f}});
        }
        GuiThreadTime capture;
        if (!recordNextCapture(state, platform, *model, capture))
            return;
        total.cpuSeconds += capture.cpuSeconds;
        state.SetIterationTime(capture.seconds);
    }
    state.counters["guiCPUms"] = total.cpuSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["recorded"] = static_cast<double>(model->stateRevision() - firstRevision);
    state.counters["observations"] = static_cast<double>(model->state().activities.size());
    model->pause();
}
BENCHMARK(BM_ModelRecordCapture)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"sameScreen", "refreshesTiming"})
    ->UseManualTime()
    ->Iterations(8) // the queue of the full scope has room for ten more

    ->Unit(benchmark::kMillisecond);

// The first capture after a model loaded a full scope from its files, as
// after a launch: its GUI-thread time is the iteration's (guiCPUms its CPU
// time), beside the second capture's (nextGuiCPUms), which follows it on the
// same screen. Each iteration writes the scope afresh and loads it into a
// new model, outside the measure.
void BM_ModelFirstCaptureAfterLoad(benchmark::State& state)
{
    GuiThreadTime first;
    GuiThreadTime next;
    for (auto _ : state) {
        fixtures::AppModelPlatform platform;
        const auto store = platform.openStore();
        store->save(fullScopeBefore(platform.clock.now()));
        const auto model = platform.model(store);
        platform.desktop.setSecondsSinceLastInput(0);
        platform.startWatching(*model);
        GuiThreadTime capture;
        if (!recordNextCapture(state, platform, *model, capture) || !recordNextCapture(state, platform, *model, next))
            return;
        first.cpuSeconds += capture.cpuSeconds;
        state.SetIterationTime(capture.seconds);
        model->pause();
        platform.finishWrites(*store);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["guiCPUms"] = first.cpuSeconds * 1000 / iterations;
    state.counters["nextGuiCPUms"] = next.cpuSeconds * 1000 / iterations;
}
BENCHMARK(BM_ModelFirstCaptureAfterLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One tick of the capture timer on a full state while the user is away:
// the decision that nothing is due.
void BM_ModelTickDecision(benchmark::State& state)
{
    fixtures::AppModelPlatform platform;
    platform.desktop.setSecondsSinceLastInput(std::numeric_limits<double>::infinity());
    const auto model = platform.model(platform.openStore());
    model->setState(benchmarks::fullSavedState());
    platform.startWatching(*model);
    for (auto _ : state)
        platform.executor.advance(AppModel::captureTimerInterval);
    model->pause();
}
BENCHMARK(BM_ModelTickDecision)->Unit(benchmark::kMicrosecond);

// One settings write, synced to the file.
void BM_SettingsWriteWithSync(benchmark::State& state)
{
    fixtures::TemporaryFolder folder("skeinwell-bench-settings");
    QSettingsStore settings(folder.path() / "com.skeinwell.Tavrin.conf");
    settings.writeString("exclusions", "payroll\nbank");
    settings.writeString("modelName", "gpt-6.1-sol");
    bool value = false;
    for (auto _ : state)
        settings.writeBool("automaticSuggestions.screenshots", value = !value);
}
BENCHMARK(BM_SettingsWriteWithSync)->Unit(benchmark::kMicrosecond);

} // namespace
