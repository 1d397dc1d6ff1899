#include <benchmark/benchmark.h>

#include "SkeinwellRuntime/Model/TimeOfDayText.hpp"

namespace {

// The status line's time after each capture: one capture a second, so each
// minute's text is asked for sixty times.
void BM_CaptureTimeText(benchmark::State& state)
{
    skeinwell::TimeOfDayText text("en_US", "Europe/Berlin");
    double seconds = 1797310380;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.text(skeinwell::Date::fromUnix(seconds)));
        seconds += 1;
    }
}
BENCHMARK(BM_CaptureTimeText);

} // namespace
