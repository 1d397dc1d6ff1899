#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "bench/StorageBenchData.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace {

using namespace skeinwell;
namespace fs = std::filesystem;

constexpr std::size_t scopeFrames = 120;
constexpr std::size_t scopeReviewed = 2000;
constexpr std::size_t scopeSavedWorkflows = 20;

double peakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// 120 sound automatic frames of 200,000 bytes, the most a scope keeps.
std::vector<AnalysisImage> scopeFrameList(Date latest)
{
    std::vector<AnalysisImage> frames;
    for (std::size_t i = 0; i < scopeFrames; ++i) {
        std::vector<std::uint8_t> data(200'000, static_cast<std::uint8_t>(i));
        data[0] = 0xFF;
        data[1] = 0xD8;
        data[2] = 0xFF;
        frames.emplace_back("frame-" + std::to_string(i), "observation", std::move(data),
            AnalysisImage::Origin::automatic, latest - static_cast<double>(scopeFrames - i), std::nullopt,
            "Ambiguous visible selection", 50, true, 1);
    }
    return frames;
}

// Saved workflows whose suggestions carry the built-in recipe, a checked
// guide, each citing a few observations.
TaskMemory savedWorkflowMemory(const SavedState& state, Date lastSeen)
{
    TaskMemory memory;
    for (std::size_t i = 0; i < scopeSavedWorkflows; ++i) {
        TaskMemory::Record record;
        record.id = "task-" + std::to_string(i);
        record.current.id = record.id;
        record.current.title = "Saved workflow " + std::to_string(i);
        record.current.summary = "Each deal is copied into the ledger by hand";
        record.current.tools = {"CRM", "Ledger"};
        record.current.trigger = "A deal closes";
        record.current.steps = {"Open the deal", "Copy it into the ledger"};
        for (std::size_t k = 0; k < 5; ++k)
            record.current.evidenceIDs.push_back(state.activities[i * 5 + k].id());
        record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
        record.lastSeen = lastSeen;
        memory.records.push_back(record);
    }
    return memory;
}

// The full state with reviewed entries and saved workflows besides, and the
// frames of a full scope, in a scope folder of their own.
class FullScope {
public:
    FullScope()
    {
        const SavedState& full = benchmarks::fullSavedState();
        latest = full.pendingActivities->back()->timestamp;
        state = full;
        state.reviewedActivities.emplace();
        for (std::size_t i = 0; i < scopeReviewed; ++i)
            state.reviewedActivities->emplace_back(
                benchmarks::observation(2'000'000 + i, 800, latest.seconds - static_cast<double>(i) * 10));
        state.taskMemory = savedWorkflowMemory(state, latest);
        frames = scopeFrameList(latest);
        clock = std::make_shared<ManualClock>(latest + 10);
        store = LocalStore::open(std::nullopt, std::nullopt, folder.path() / "Skeinwell", clock);
        store->loadAndImages();
        store->save(state);
        store->saveAutomaticImages(frames);
    }

    fs::path scope() const { return store->directory(); }

    fixtures::TemporaryFolder folder;
    Date latest;
    SavedState state;
    std::vector<AnalysisImage> frames;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<LocalStore> store;
};

FullScope& fullScope()
{
    static FullScope scope;
    return scope;
}

// Encoding, the temporary file, both syncs and the rename.
void BM_LocalStoreSave(benchmark::State& state)
{
    FullScope& scope = fullScope();
    for (auto _ : state)
        scope.store->save(scope.state);
    state.counters["bytes"] = static_cast<double>(fs::file_size(scope.scope() / LocalStore::stateFileName));
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_LocalStoreSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copies' part of every save: both copies read and verified, nothing
// rewritten while the saved workflows stay the same.
void BM_LocalStoreWorkflowCopiesUnchanged(benchmark::State& state)
{
    FullScope& scope = fullScope();
    for (auto _ : state)
        scope.store->onStorageQueue([&] { scope.store->workflowSnapshots().save(scope.state); });
    state.counters["copyBytes"] = static_cast<double>(fs::file_size(scope.store->savedWorkflowsFile()));
}
BENCHMARK(BM_LocalStoreWorkflowCopiesUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copies written again: the saved workflows changed since the last save.
void BM_LocalStoreWorkflowCopiesRewritten(benchmark::State& state)
{
    FullScope& scope = fullScope();
    std::int64_t revision = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SavedState changed = scope.state;
        changed.taskMemory->records[0].current.title = "Saved workflow " + std::to_string(++revision);
        state.ResumeTiming();
        scope.store->onStorageQueue([&] { scope.store->workflowSnapshots().save(changed); });
    }
}
BENCHMARK(BM_LocalStoreWorkflowCopiesRewritten)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the save: the same bytes written and synced in place.
void BM_PlainWriteAndSyncOfTheState(benchmark::State& state)
{
    FullScope& scope = fullScope();
    const std::string bytes = scope.state.encoded();
    const fs::path file = scope.scope() / "plain-copy";
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        ::fsync(fd);
        ::close(fd);
    }
    fs::remove(file);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PlainWriteAndSyncOfTheState)->Unit(benchmark::kMillisecond)->UseRealTime();

// One capture as the model writes it: the queued write awaited, with the
// full state and the frames unchanged on disk.
void BM_LocalStoreEnqueueCaptureAwaited(benchmark::State& state)
{
    FullScope& scope = fullScope();
    for (auto _ : state)
        scope.store->enqueueCapture(scope.state, scope.frames).wait();
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_LocalStoreEnqueueCaptureAwaited)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading, verifying, reconciling and pruning the whole scope.
void BM_LocalStoreLoadAndImages(benchmark::State& state)
{
    FullScope& scope = fullScope();
    for (auto _ : state) {
        const LoadedScope loaded = scope.store->loadAndImages();
        benchmark::DoNotOptimize(loaded.state.activities.data());
    }
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_LocalStoreLoadAndImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the load: every byte it reads, read plainly.
void BM_PlainReadOfTheScope(benchmark::State& state)
{
    FullScope& scope = fullScope();
    const LocalFiles files;
    std::vector<fs::path> paths = {
        scope.scope() / LocalStore::stateFileName, scope.scope() / LocalStore::automaticManifestName};
    for (const DirectoryEntry& entry : files.list(scope.scope() / LocalStore::automaticFolderName))
        paths.push_back(scope.scope() / LocalStore::automaticFolderName / entry.name);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const fs::path& path : paths)
            bytes += files.readFile(path, LocalStore::maximumStateBytes).bytes.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlainReadOfTheScope)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
