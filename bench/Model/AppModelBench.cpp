#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "SkeinwellCore/Screenshots/AutomaticScreenshotPolicy.hpp"
#include "SkeinwellRuntime/Session/QSettingsStore.hpp"
#include "bench/Model/ModelBenchData.hpp"
#include "bench/StorageBenchData.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace {

using namespace skeinwell;

using benchmarks::fullFrameList;
using benchmarks::latestFullTime;

// What the GUI thread does with one captured observation on a full scope:
// copy the state, record the observation, look up its context frame among
// the kept frames and prune them with the new one, and queue the write
// (which then runs on the storage queue, outside the measure).
void BM_ModelCaptureGuiShare(benchmark::State& state)
{
    fixtures::TemporaryFolder folder("skeinwell-bench-model");
    ManualClock clock(latestFullTime() + 5);
    auto store = LocalStore::open(std::nullopt, std::nullopt, folder.path(),
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &clock));
    store->load();
    const SavedState& full = benchmarks::fullSavedState();
    const std::vector<AnalysisImage>& frames = fullFrameList();
    Activity next = benchmarks::observation(500'000, 800, latestFullTime().seconds + 5);
    const AnalysisImage context = frames.back();
    AnalysisImage image = fixtures::automaticFrame("new-frame", "", next.timestamp - fixtures::screenshotEpoch);

    for (auto _ : state) {
        SavedState working = full;
        const Activity recorded = working.recordObservation(next, true, false, clock.now());
        const auto stored = std::ranges::find_if(frames, [&](const AnalysisImage& frame) {
            return frame.visualFingerprint == context.visualFingerprint && frame.capturedAt == context.capturedAt;
        });
        std::vector<AnalysisImage> offered = frames;
        image.observationID = recorded.id;
        offered.push_back(image);
        if (stored == frames.end())
            offered.push_back(context);
        AutomaticScreenshotPolicy::IDSet framed;
        for (const AnalysisImage& frame : offered)
            framed.insert(frame.observationID);
        AutomaticScreenshotPolicy::IDSet pending;
        for (const SharedActivity& entry : *working.pendingActivities)
            if (framed.contains(entry->id))
                pending.insert(entry->id);
        std::vector<AnalysisImage> kept
            = AutomaticScreenshotPolicy::prune(offered, working.retainedActivities(), clock.now(), pending);
        const LocalStoreWrite write = store->enqueueCapture(std::move(working), std::move(kept));
        state.PauseTiming();
        write.wait();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelCaptureGuiShare)->Unit(benchmark::kMillisecond)->Iterations(20);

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
