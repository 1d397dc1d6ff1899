#include <benchmark/benchmark.h>

#include <exception>

#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/SerialQueue.hpp"

namespace {

// What a GUI-thread call into the store costs beyond its file work.
void BM_SerialQueueSyncRoundTrip(benchmark::State& state)
{
    skeinwell::SerialQueue queue("bench-store", 0, [](std::exception_ptr) {});
    int value = 0;
    for (auto _ : state)
        value = queue.sync([value] { return value + 1; });
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_SerialQueueSyncRoundTrip);

// Posting and running closures that own a value, the shape of every
// progress report and result hand-off.
void BM_PostThroughput(benchmark::State& state)
{
    skeinwell::ManualClock clock;
    skeinwell::ManualExecutor executor(clock);
    long sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            executor.post([&sum, i] { sum += i; });
        executor.runUntilIdle();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_PostThroughput);

} // namespace
