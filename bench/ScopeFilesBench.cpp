#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "bench/SuggestionBenchData.hpp"
#include "tests/Support/GuideFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

// The files a capture write keeps beside the state document: the automatic
// screenshots and the verified copies of the saved workflows.
namespace {

using namespace skeinwell;

// 120 frames of 200,000 bytes: both retention limits reached.
constexpr std::size_t fullFrameCount = 120;
constexpr std::size_t fullFrameBytes = 200'000;

AnalysisImage benchFrame(std::size_t index)
{
    return fixtures::automaticFrame("frame-" + std::to_string(index), "obs-" + std::to_string(index),
        -100'000.0 + static_cast<double>(index), 50,
        fixtures::jpegBytes(static_cast<std::uint32_t>(index), fullFrameBytes));
}

// A capture with a new frame on a full scope: every stored file is read and
// compared, the new one written, the manifest replaced and the frame that
// no longer fits removed.
void BM_SaveAutomaticImagesWithOneNewFrame(benchmark::State& state)
{
    const fixtures::TemporaryFolder folder("skeinwell-bench");
    const auto store = LocalStore::open(std::nullopt, std::nullopt, folder.path(), std::make_shared<ManualClock>());
    std::vector<AnalysisImage> stored;
    for (std::size_t i = 0; i < fullFrameCount; ++i)
        stored.push_back(benchFrame(i));
    store->onStorageQueue([&] {
        store->setWritable(true);
        store->saveAutomaticImages(stored);
    });
    std::size_t next = fullFrameCount;
    std::size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AnalysisImage> images = stored;
        images.push_back(benchFrame(next));
        const std::string added = images.back().id;
        ++next;
        state.ResumeTiming();
        store->onStorageQueue([&] { store->saveAutomaticImages(images); });
        state.PauseTiming();
        stored = store->onStorageQueue([&] { return store->loadAutomaticImages(); });
        kept += stored.back().id == added ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["newFrameKept"] = benchmark::Counter(static_cast<double>(kept), benchmark::Counter::kAvgIterations);
}
// The work runs on the storage queue: wall time is what a capture waits for.
BENCHMARK(BM_SaveAutomaticImagesWithOneNewFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr const char* benchOwner = "account-bench";

// 40 saved workflows, each a large suggestion with a guide that honours its
// stored requirements snapshot.
SavedState stateWithSavedWorkflows()
{
    fixtures::SnapshotAndGuide made = fixtures::honouredGuide(3);
    made.requirements.accountScope = sha256Hex(benchOwner);
    made.seal();
    SavedState state;
    state.taskMemory = TaskMemory{};
    state.taskMemory->hasSeededHistory = true;
    for (std::size_t i = 0; i < 40; ++i) {
        Opportunity suggestion = benchdata::largeSuggestion();
        suggestion.id = "task-" + std::to_string(1000 + i);
        suggestion.title = "Record new orders " + std::to_string(i);
        suggestion.evidenceIDs = {"e" + std::to_string(i), "e" + std::to_string(i + 1)};
        suggestion.researchedSetup = made.guide;
        TaskMemory::Record record;
        record.id = suggestion.id;
        record.current = std::move(suggestion);
        record.lastSeen = Date{799'000'000 + static_cast<double>(i)};
        record.revision = 2;
        record.publicationPending = false;
        state.taskMemory->records.push_back(std::move(record));
    }
    state.lastAnalyzed = Date{799'500'000};
    state.analysisVersion = 7;
    return state;
}

enum class SnapshotSave { unchanged, removedIDLingers };

// A capture write's share of the copies: both are read and verified, then
// nothing is written (unchanged), or both are rewritten because the state
// still names an observation removed since the launch.
void BM_SaveWorkflowSnapshots(benchmark::State& state)
{
    const fixtures::TemporaryFolder folder("skeinwell-bench");
    const LocalFiles files;
    const ManualClock clock;
    const WorkflowSnapshotStore store(folder.path(), benchOwner, WorkflowSnapshotStore::defaultMaximumBytes, files, clock);
    SavedState saved = stateWithSavedWorkflows();
    store.save(saved);
    if (static_cast<SnapshotSave>(state.range(0)) == SnapshotSave::removedIDLingers) {
        saved.taskMemory->records[0].current.title = "Renamed";
        store.save(saved); // a previous copy exists from here on
        saved.removedWorkflowObservationIDs = std::vector<std::string>{"e3"};
    }
    for (auto _ : state)
        store.save(saved);
    state.counters["copyBytes"] = static_cast<double>(files.status(folder.path() / WorkflowSnapshotStore::currentFileName).size);
}
BENCHMARK(BM_SaveWorkflowSnapshots)
    ->Arg(static_cast<int>(SnapshotSave::unchanged))
    ->Arg(static_cast<int>(SnapshotSave::removedIDLingers))
    ->ArgName("case")
    ->Unit(benchmark::kMillisecond);

} // namespace
