#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonStream.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "SkeinwellStorage/KeptWorkflowTimeline.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "bench/RealisticObservations.hpp"
#include "bench/StorageBenchData.hpp"

namespace {

using skeinwell::Activity;
using skeinwell::Date;
using skeinwell::SavedState;

const SavedState& fullState() { return skeinwell::benchmarks::fullSavedState(); }

Date latestTime() { return fullState().pendingActivities->back()->timestamp; }

void BM_CopySavedState(benchmark::State& state)
{
    const SavedState& full = fullState();
    for (auto _ : state) {
        SavedState copy = full;
        benchmark::DoNotOptimize(copy.activities.data());
    }
}
BENCHMARK(BM_CopySavedState)->Unit(benchmark::kMicrosecond);

// Every write after the first: the entries' bytes are already there.
void BM_EncodeSavedState(benchmark::State& state)
{
    const SavedState& full = fullState();
    std::string out;
    out.reserve(full.encoded().size());
    for (auto _ : state) {
        out.clear();
        full.encode([&out](std::string_view piece) { out += piece; });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeSavedState)->Unit(benchmark::kMillisecond);

// The floor for the write above: copying the same number of bytes.
void BM_CopyEncodedSavedStateBytes(benchmark::State& state)
{
    const std::string bytes = fullState().encoded();
    std::string out(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CopyEncodedSavedStateBytes)->Unit(benchmark::kMillisecond);

// The write after a capture: one new entry encodes for the first time.
void BM_EncodeSavedStateAfterRecording(benchmark::State& state)
{
    std::string out;
    std::size_t index = 100'000;
    for (auto _ : state) {
        state.PauseTiming();
        SavedState recorded = fullState();
        const Activity next = skeinwell::benchmarks::observation(index, 800, latestTime().seconds + 5 + index);
        ++index;
        recorded.recordObservation(next, true, false, next.timestamp);
        out.clear();
        state.ResumeTiming();
        recorded.encode([&out](std::string_view piece) { out += piece; });
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodeSavedStateAfterRecording)->Unit(benchmark::kMillisecond);

void BM_DecodeSavedState(benchmark::State& state)
{
    const std::string text = fullState().encoded();
    for (auto _ : state) {
        const nlohmann::json parsed = skeinwell::JsonReader::parse(text);
        const SavedState read = SavedState::fromJson(skeinwell::JsonReader(parsed), latestTime());
        benchmark::DoNotOptimize(read.activities.data());
    }
}
BENCHMARK(BM_DecodeSavedState)->Unit(benchmark::kMillisecond);

// The same document read as the store reads it: streamed, each entry keeping
// its stored bytes.
void BM_DecodeSavedStateStreamed(benchmark::State& state)
{
    const std::string text = fullState().encoded();
    for (auto _ : state) {
        state.PauseTiming();
        std::string read; // as the store reads a file: with room past the end
        read.reserve(text.size() + skeinwell::JsonStream::padding);
        read = text;
        state.ResumeTiming();
        const SavedState decoded = SavedState::decode(std::move(read), latestTime());
        benchmark::DoNotOptimize(decoded.activities.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSavedStateStreamed)->Unit(benchmark::kMillisecond);

enum class Arrival { inOrder, sameScreen, outOfOrder };

// One capture recorded into a full state (a copy made outside the measure).
void BM_RecordObservation(benchmark::State& state)
{
    const auto arrival = static_cast<Arrival>(state.range(0));
    const SavedState& full = fullState();
    Activity next;
    switch (arrival) {
    case Arrival::inOrder: next = skeinwell::benchmarks::observation(200'000, 800, latestTime().seconds + 5); break;
    case Arrival::sameScreen:
        next = *full.activities.back();
        next.id = "repeat";
        next.timestamp = next.lastSeen + 5;
        next.lastSeen = next.timestamp;
        break;
    case Arrival::outOfOrder:
        next = skeinwell::benchmarks::observation(
            200'000, 800, (*full.pendingActivities)[skeinwell::benchmarks::fullQueue / 2]->timestamp.seconds + 1);
        break;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SavedState working = full;
        state.ResumeTiming();
        benchmark::DoNotOptimize(working.recordObservation(next, true, false, next.timestamp));
    }
}
BENCHMARK(BM_RecordObservation)
    ->Arg(static_cast<int>(Arrival::inOrder))
    ->Arg(static_cast<int>(Arrival::sameScreen))
    ->Arg(static_cast<int>(Arrival::outOfOrder))
    ->ArgName("arrival")
    ->Unit(benchmark::kMillisecond);

// Capture after capture of an unchanged window merged into one full state,
// as the model records them, keeping the queue's total between them, and
// the history's bound too or not.
void BM_RecordMergedCaptures(benchmark::State& state)
{
    const bool historyBoundKept = state.range(0) == 1;
    SavedState working = fullState();
    Activity next = *working.activities.back();
    next.id = "repeat";
    SavedState::RecordingBounds bounds;
    for (auto _ : state) {
        if (!historyBoundKept)
            bounds.historySince.reset();
        next.timestamp = working.activities.back()->lastSeen + 5;
        next.lastSeen = next.timestamp;
        benchmark::DoNotOptimize(working.recordObservation(next, true, false, next.timestamp, &bounds));
    }
}
BENCHMARK(BM_RecordMergedCaptures)->Arg(0)->Arg(1)->ArgName("historyBoundKept")->Unit(benchmark::kMicrosecond);

// What every load and maintenance pass does with the queue.
void BM_ReconcilePendingActivities(benchmark::State& state)
{
    const SavedState& full = fullState();
    for (auto _ : state) {
        state.PauseTiming();
        SavedState working = full;
        state.ResumeTiming();
        working.reconcilePendingActivities("payroll\nbank", latestTime());
        benchmark::DoNotOptimize(working.pendingActivities->data());
    }
}
BENCHMARK(BM_ReconcilePendingActivities)->Unit(benchmark::kMillisecond);

// The same without terms of the user's: the load's pass judges each entry
// once under the built-in terms (judgedBefore:0, fresh entries every time),
// and every later pass over the same entries reads those verdicts
// (judgedBefore:1), where a pass that judges again costs as much as the
// load's.
void BM_ReconcilePendingActivitiesWithoutTerms(benchmark::State& state)
{
    const SavedState& full = fullState();
    const bool judgedBefore = state.range(0) != 0;
    SavedState judged = full;
    judged.reconcilePendingActivities("", latestTime());
    for (auto _ : state) {
        state.PauseTiming();
        SavedState working = judgedBefore ? judged : full;
        if (!judgedBefore) {
            working.pendingActivities = sharedActivities(activityValues(*full.pendingActivities));
            working.reviewedActivities
                = sharedActivities(activityValues(full.reviewedActivities.value_or(SavedState::Observations())));
        }
        state.ResumeTiming();
        working.reconcilePendingActivities("", latestTime());
        benchmark::DoNotOptimize(working.pendingActivities->data());
    }
}
BENCHMARK(BM_ReconcilePendingActivitiesWithoutTerms)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("judgedBefore")
    ->Unit(benchmark::kMillisecond);

// Every load and every review: estimates from up to 34,000 kept
// observations for a result of five suggestions; with the full scope's
// reviewed list and saved workflows, whose estimates are refreshed too.
void BM_RefreshWorkflowTiming(benchmark::State& state)
{
    SavedState withResult = state.range(0) == 1 ? skeinwell::benchmarks::fullScopeState(fullState()) : fullState();
    withResult.result = skeinwell::benchmarks::fiveJobResult(withResult);
    withResult.removedWorkflowObservationIDs = std::vector<std::string>{(*withResult.pendingActivities)[7].id()};
    for (auto _ : state) {
        state.PauseTiming();
        SavedState working = withResult;
        state.ResumeTiming();
        working.refreshWorkflowTiming(true);
        benchmark::DoNotOptimize(working.result->opportunities.data());
    }
}
BENCHMARK(BM_RefreshWorkflowTiming)->Arg(0)->Arg(1)->ArgName("fullScope")->Unit(benchmark::kMillisecond);

// Start-up's rules refresh the estimates twice, around their changes to task
// memory, on the full scope; with `sharedTimeline` both read the
// observations through one timeline, as start-up does.
void BM_StartUpTimingRefreshes(benchmark::State& state)
{
    SavedState withResult = skeinwell::benchmarks::fullScopeState(fullState());
    withResult.result = skeinwell::benchmarks::fiveJobResult(withResult);
    for (auto _ : state) {
        state.PauseTiming();
        SavedState working = withResult;
        state.ResumeTiming();
        if (state.range(0) == 1) {
            const skeinwell::WorkflowTiming::Timeline timeline = working.workflowTimeline();
            working.refreshWorkflowTiming(timeline);
            working.refreshWorkflowTiming(timeline);
        } else {
            working.refreshWorkflowTiming(true);
            working.refreshWorkflowTiming(true);
        }
        benchmark::DoNotOptimize(working.result->opportunities.data());
    }
}
BENCHMARK(BM_StartUpTimingRefreshes)->Arg(0)->Arg(1)->ArgName("sharedTimeline")->Unit(benchmark::kMillisecond);

// The running app's refresh of the estimates every 30 seconds, after a
// capture merged into the newest observation or, with `newObservation`,
// recorded a new one (which drops the history's oldest), on the full scope:
// what the GUI thread hands over and the worker's refresh. Without
// `keptTimeline` the lists are copied and a timeline made of them, as
// before the timeline was kept.
void BM_TimingRefreshAfterACapture(benchmark::State& state)
{
    SavedState working = skeinwell::benchmarks::fullScopeState(fullState());
    working.result = skeinwell::benchmarks::fiveJobResult(working);
    skeinwell::KeptWorkflowTimeline kept;
    kept.apply(kept.changesTo(working));
    int captures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Activity again = *working.activities.back();
        again.id = "capture-" + std::to_string(captures++);
        again.timestamp = again.lastSeen + 1;
        again.lastSeen = again.timestamp;
        // The full scope's queue is at its limit, so new observations go to
        // the history alone.
        const bool newObservation = state.range(1) == 1;
        working.recordObservation(again, !newObservation, newObservation, again.timestamp);
        state.ResumeTiming();
        SavedState read;
        read.removedWorkflowObservationIDs = working.removedWorkflowObservationIDs;
        read.result = working.result;
        read.taskMemory = working.taskMemory;
        if (state.range(0) == 1) {
            kept.apply(kept.changesTo(working));
            read.refreshWorkflowTiming(kept.timeline());
        } else {
            read.activities = working.activities;
            read.pendingActivities = working.pendingActivities;
            read.reviewedActivities = working.reviewedActivities;
            read.refreshWorkflowTiming(true);
        }
        benchmark::DoNotOptimize(read.result->opportunities.data());
    }
}
BENCHMARK(BM_TimingRefreshAfterACapture)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"keptTimeline", "newObservation"})
    ->Unit(benchmark::kMillisecond);

} // namespace
