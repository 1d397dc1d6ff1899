#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Files/LocalFiles.hpp"
#include "SkeinwellStorage/CaptureWriter.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "SkeinwellStorage/WorkflowSnapshotStore.hpp"
#include "bench/StorageBenchData.hpp"
#include "bench/ThreadCPU.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace {

using namespace skeinwell;
using benchmarks::threadCPUNanoseconds;
namespace fs = std::filesystem;

double peakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':')
            continue;
        const std::size_t digits = line.find_first_of("0123456789");
        std::uint64_t kilobytes = 0;
        std::from_chars(line.data() + digits, line.data() + line.size(), kilobytes);
        return static_cast<double>(kilobytes) / 1024.0;
    }
    return 0;
}

// Restarts the kernel's count of the highest resident memory, so that a
// measured step's own peak can be read apart from the fixture's.
void resetPeakMemory()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, "5", 1);
    (void)written;
    ::close(fd);
}

// The full state with reviewed entries and saved workflows besides, and the
// frames of a full scope, in a scope folder of their own.
class FullScope {
public:
    FullScope()
    {
        state = benchmarks::fullScopeState(benchmarks::fullSavedState());
        latest = state.pendingActivities->back()->timestamp;
        frames = benchmarks::fullScopeFrames(latest);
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

// The newest observation seen again `seconds` after it was last seen, as
// a capture of id `id`.
Activity newestAgain(const SavedState& state, std::string id, double seconds)
{
    Activity capture = *state.activities.back();
    capture.id = std::move(id);
    capture.timestamp = capture.lastSeen + seconds;
    capture.lastSeen = capture.timestamp;
    return capture;
}

// Captures recorded into the full state by `record`, each written as the
// model writes it and awaited. CPU time is the storage thread's and the
// caller's. asChanges: written as the model writes it, through the capture
// writer; otherwise the whole state's copy.
// recordCPUms: the recording's own CPU per capture, before the write, as
// the model records on the GUI thread; callerCPUms: the caller's own CPU
// per write, the GUI thread's share; storageCPUms: the storage thread's;
// asChanges: how many went as changes.
template <class Record>
void captureAwaited(benchmark::State& state, Record record)
{
    const bool asChanges = state.range(0) == 1;
    FullScope& scope = fullScope();
    SavedState current = scope.state;
    CaptureWriter writer;
    const auto callerNanoseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    };
    // A writer's first write goes whole: it is made before the measured
    // ones, which then are as the model makes them while it captures.
    if (asChanges)
        writer.write(scope.store, current, std::nullopt).wait();
    double recordCPU = 0;
    double callerCPU = 0;
    double storageCPU = 0;
    std::int64_t sentAsChanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double recordBefore = callerNanoseconds();
        record(current);
        recordCPU += callerNanoseconds() - recordBefore;
        state.ResumeTiming();
        const double storageBefore = threadCPUNanoseconds("local-storage");
        const double callerBefore = callerNanoseconds();
        const LocalStoreWrite write = asChanges ? writer.write(scope.store, current, std::nullopt)
                                                : scope.store->enqueueCapture(current, std::nullopt);
        callerCPU += callerNanoseconds() - callerBefore;
        write.wait();
        storageCPU += threadCPUNanoseconds("local-storage") - storageBefore;
        sentAsChanges += writer.lastWentAsChanges() ? 1 : 0;
    }
    state.counters["peakMB"] = peakMegabytes();
    state.counters["recordCPUms"] = recordCPU / 1e6 / static_cast<double>(state.iterations());
    state.counters["callerCPUms"] = callerCPU / 1e6 / static_cast<double>(state.iterations());
    state.counters["storageCPUms"] = storageCPU / 1e6 / static_cast<double>(state.iterations());
    state.counters["asChanges"] = static_cast<double>(sentAsChanges);
}

// A capture of the unchanged window in front, as the model writes it while
// the user is active: the newest observation takes one more sample, no frame
// changes.
void BM_LocalStoreMergedCaptureAwaited(benchmark::State& state)
{
    captureAwaited(state, [](SavedState& current) {
        const Activity repeat = newestAgain(current, "repeat", 1);
        current.recordObservation(repeat, true, false, repeat.timestamp);
    });
}
BENCHMARK(BM_LocalStoreMergedCaptureAwaited)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("asChanges")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// A capture of another window: a new observation, which the history takes
// in place of its oldest and the queue takes at its end. The full queue has
// room for ten more, so each run records eight, keeping what the model keeps
// between captures for recording them.
void BM_LocalStoreNewObservationCaptureAwaited(benchmark::State& state)
{
    int captured = 0;
    SavedState::RecordingBounds bounds;
    captureAwaited(state, [&captured, &bounds](SavedState& current) {
        Activity capture = newestAgain(current, "new-" + std::to_string(++captured), 60);
        capture.title = "Window " + std::to_string(captured);
        current.recordObservation(capture, true, true, capture.timestamp, &bounds);
    });
}
BENCHMARK(BM_LocalStoreNewObservationCaptureAwaited)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("asChanges")
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Bytes this process has handed to write calls so far ("wchar" of
// /proc/self/io): the storage thread's writes among them.
double writtenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    while (std::getline(io, line)) {
        if (!line.starts_with("wchar:"))
            continue;
        std::uint64_t bytes = 0;
        const std::size_t digits = line.find_first_of("0123456789");
        std::from_chars(line.data() + digits, line.data() + line.size(), bytes);
        return static_cast<double>(bytes);
    }
    return 0;
}

// The full scope with room in its queue for a hundred more observations.
class RoomyScope {
public:
    static constexpr std::size_t room = 100;

    RoomyScope()
    {
        state = benchmarks::fullScopeState(benchmarks::fullSavedStateFrom(800'000'000.0, benchmarks::fullQueue - room));
        clock = std::make_shared<ManualClock>(state.pendingActivities->back()->timestamp + 10);
        store = LocalStore::open(std::nullopt, std::nullopt, folder.path() / "Skeinwell", clock);
        store->loadAndImages();
    }

    fixtures::TemporaryFolder folder;
    SavedState state;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<LocalStore> store;
};

// What a new observation costs on disk: state.range(1) captures of other
// windows recorded into the full scope (history at its count limit, so each
// drops the oldest entry; queue and queued ids each take it), each written
// as the model writes it (asJournal 1) or whole, as every new observation
// was written before the journal took them (asJournal 0).
// bytesPerObservation: bytes handed to write calls per capture (the
// document's temporary file, the journal, the workflow copies' reads are
// not writes); storedBytes: the observation's own stored size;
// overStored: the difference; foldShare: what the fold that retires the
// journal adds per observation, spread over the observations the journal's
// bound holds (the document's bytes times a step's share of the bound).
void BM_LocalStoreNewObservationsWritten(benchmark::State& state)
{
    const bool journalled = state.range(0) == 1;
    const auto count = static_cast<std::size_t>(state.range(1));
    static RoomyScope scope;
    double written = 0;
    double stored = 0;
    double stepBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SavedState current = scope.state;
        scope.store->save(current);
        CaptureWriter writer;
        writer.write(scope.store, current, std::nullopt).wait();
        state.ResumeTiming();
        const double before = writtenBytes();
        for (std::size_t i = 0; i < count; ++i) {
            Activity capture = newestAgain(current, "new-" + std::to_string(i), 30);
            capture.title = "Window " + std::to_string(i);
            const Activity recorded = current.recordObservation(capture, true, false, capture.timestamp);
            stored += static_cast<double>(SharedActivity(recorded).storedJson().size());
            if (journalled)
                writer.write(scope.store, current, std::nullopt).wait();
            else
                scope.store->save(current);
        }
        written += writtenBytes() - before;
        state.PauseTiming();
        const fs::path journal = scope.store->directory() / LocalStore::journalFileName;
        stepBytes = fs::exists(journal) && fs::file_size(journal) > StateJournal::growthOffset
            ? static_cast<double>(fs::file_size(journal) - StateJournal::growthOffset) / static_cast<double>(count)
            : 0;
        state.ResumeTiming();
    }
    const double observations = static_cast<double>(count) * static_cast<double>(state.iterations());
    const auto document = static_cast<double>(fs::file_size(scope.store->file()));
    state.counters["bytesPerObservation"] = written / observations;
    state.counters["storedBytes"] = stored / observations;
    state.counters["overStored"] = (written - stored) / observations;
    state.counters["documentBytes"] = document;
    state.counters["foldShare"]
        = document * stepBytes / static_cast<double>(LocalStore::journalGrowthBound(static_cast<std::uint64_t>(document)));
}
BENCHMARK(BM_LocalStoreNewObservationsWritten)
    ->Args({0, 5})
    ->Args({1, RoomyScope::room})
    ->ArgNames({"asJournal", "observations"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A load of the full scope whose journal holds as many new observations as
// its bound allows (history-only captures, so the queue keeps its room),
// against a plain read of the same files: the document, the journal, the
// manifest and every frame. timesPlainRead: the load's wall time over the
// plain read's; journalMB: the journal's size.
void BM_LocalStoreLoadWithAFullJournal(benchmark::State& state)
{
    static RoomyScope scope;
    static const bool filled = [] {
        SavedState current = scope.state;
        scope.store->save(current);
        scope.store->saveAutomaticImages(benchmarks::fullScopeFrames(current.pendingActivities->back()->timestamp));
        CaptureWriter writer;
        const fs::path journal = scope.store->directory() / LocalStore::journalFileName;
        const std::string document = scope.store->file();
        const auto documentBytes = fs::file_size(document);
        for (std::size_t i = 0;; ++i) {
            Activity capture = newestAgain(current, "journalled-" + std::to_string(i), 30);
            capture.title = "Window " + std::to_string(i);
            current.recordObservation(capture, false, false, capture.timestamp);
            writer.write(scope.store, current, std::nullopt).wait();
            if (!fs::exists(journal) || fs::file_size(document) != documentBytes)
                return false;
            if (fs::file_size(journal) - StateJournal::growthOffset + 20'000 > LocalStore::journalGrowthBound(documentBytes))
                return true;
        }
    }();
    if (!filled) {
        state.SkipWithError("the journal was folded before it filled");
        return;
    }
    const LocalFiles files;
    std::vector<fs::path> paths = {scope.store->file(), scope.store->directory() / LocalStore::journalFileName,
        scope.store->directory() / LocalStore::automaticManifestName};
    for (const DirectoryEntry& entry : files.list(scope.store->directory() / LocalStore::automaticFolderName))
        paths.push_back(scope.store->directory() / LocalStore::automaticFolderName / entry.name);
    double loadSeconds = 0;
    double plainSeconds = 0;
    const auto seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    for (auto _ : state) {
        const double start = seconds();
        {
            const LoadedScope loaded = scope.store->loadAndImages();
            benchmark::DoNotOptimize(loaded.state.activities.data());
            if (loaded.journalNotice)
                state.SkipWithError(loaded.journalNotice->c_str());
        }
        loadSeconds += seconds() - start;
        state.PauseTiming();
        const double plainStart = seconds();
        for (const fs::path& path : paths)
            benchmark::DoNotOptimize(files.readFile(path, LocalStore::maximumStateBytes).bytes.size());
        plainSeconds += seconds() - plainStart;
        state.ResumeTiming();
    }
    state.counters["plainReadMs"] = plainSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["timesPlainRead"] = loadSeconds / plainSeconds;
    state.counters["journalMB"]
        = static_cast<double>(fs::file_size(scope.store->directory() / LocalStore::journalFileName)) / 1048576.0;
}
BENCHMARK(BM_LocalStoreLoadWithAFullJournal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Reading, verifying, reconciling and pruning the whole scope.
// loadPeakMB: the most memory the load itself held above what the process
// held before it, to compare with the state document's size (stateMB).
// CPU is the whole process's: the storage thread's and its helpers'.
// storageCPUms: the storage thread's own CPU per load, the load's critical
// path (the helpers work while it waits for them).
void BM_LocalStoreLoadAndImages(benchmark::State& state)
{
    FullScope& scope = fullScope();
    double loadPeak = 0;
    double storageCPU = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = statusMegabytes("VmRSS");
        resetPeakMemory();
        const double storageBefore = threadCPUNanoseconds("local-storage");
        state.ResumeTiming();
        {
            const LoadedScope loaded = scope.store->loadAndImages();
            benchmark::DoNotOptimize(loaded.state.activities.data());
        }
        state.PauseTiming();
        storageCPU += threadCPUNanoseconds("local-storage") - storageBefore;
        loadPeak = std::max(loadPeak, statusMegabytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.counters["peakMB"] = peakMegabytes();
    state.counters["loadPeakMB"] = loadPeak;
    state.counters["storageCPUms"] = storageCPU / 1e6 / static_cast<double>(state.iterations());
    state.counters["stateMB"]
        = static_cast<double>(fs::file_size(scope.scope() / LocalStore::stateFileName)) / 1048576.0;
}
BENCHMARK(BM_LocalStoreLoadAndImages)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What first-load printed for one load in a process of its own, or nothing
// when it could not run.
struct FirstLoad {
    double wallNanoseconds = 0;
    double storageCPUNanoseconds = 0;
    double minorFaults = 0;
};

std::optional<FirstLoad> firstLoadOfAProcess(const fs::path& root, Date now)
{
    int output[2];
    if (::pipe(output) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string program = SKEINWELL_FIRST_LOAD_PROGRAM;
    std::string rootArgument = root.string();
    char seconds[64];
    const auto end = std::to_chars(seconds, seconds + sizeof seconds - 1, now.seconds, std::chars_format::fixed).ptr;
    *end = '\0';
    char* arguments[] = {program.data(), rootArgument.data(), seconds, nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(output[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    FirstLoad load;
    const char* at = text.data();
    const char* last = text.data() + text.size();
    for (double* field : {&load.wallNanoseconds, &load.storageCPUNanoseconds, &load.minorFaults}) {
        while (at < last && *at == ' ')
            ++at;
        const auto read = std::from_chars(at, last, *field);
        if (read.ec != std::errc())
            return std::nullopt;
        at = read.ptr;
    }
    return load;
}

// The load as the application's start meets it: the first in a process,
// whose memory is all fresh (page faults, the allocator growing its arenas),
// in a process started for each iteration. The time is the load's wall time
// inside that process; storageCPUms its storage thread's CPU (opening the
// store and the load); minorFaults the process's page faults during the load.
void BM_LocalStoreFirstLoadOfAProcess(benchmark::State& state)
{
    FullScope& scope = fullScope();
    double storageCPU = 0;
    double faults = 0;
    for (auto _ : state) {
        const std::optional<FirstLoad> load = firstLoadOfAProcess(scope.folder.path() / "Skeinwell", scope.clock->now());
        if (!load) {
            state.SkipWithError("first-load did not run");
            return;
        }
        state.SetIterationTime(load->wallNanoseconds / 1e9);
        storageCPU += load->storageCPUNanoseconds;
        faults += load->minorFaults;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["storageCPUms"] = storageCPU / 1e6 / iterations;
    state.counters["minorFaults"] = faults / iterations;
}
BENCHMARK(BM_LocalStoreFirstLoadOfAProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The first save after a load: a loaded history carries no encoded bytes,
// so this save encodes every entry once (on the storage queue).
void BM_LocalStoreFirstSaveAfterLoad(benchmark::State& state)
{
    FullScope& scope = fullScope();
    std::optional<LoadedScope> loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.reset();
        loaded = scope.store->loadAndImages();
        state.ResumeTiming();
        scope.store->save(loaded->state);
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(scope.scope() / LocalStore::stateFileName));
}
BENCHMARK(BM_LocalStoreFirstSaveAfterLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the load: every byte it reads, read plainly.
void BM_PlainReadOfTheScope(benchmark::State& state)
{
    FullScope& scope = fullScope();
    const LocalFiles files;
    std::vector<fs::path> paths
        = {scope.scope() / LocalStore::stateFileName, scope.scope() / LocalStore::automaticManifestName};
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
