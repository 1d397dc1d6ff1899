#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "bench/BusinessMemoryBenchData.hpp"

namespace {

using skeinwell::BusinessFact;
using skeinwell::BusinessMemory;
using skeinwell::Date;
using skeinwell::benchdata::benchMemory;
using skeinwell::benchdata::benchRule;

void BM_BusinessScopedContext(benchmark::State& state)
{
    const BusinessMemory memory = benchMemory();
    const std::vector<std::string> tools = {"Stripe", "Tool3", "Make"};
    for (auto _ : state) {
        const BusinessMemory::Context context = memory.scopedContext("task-1", tools, std::string("scope"));
        benchmark::DoNotOptimize(context.requirementsContext());
    }
}
BENCHMARK(BM_BusinessScopedContext)->Unit(benchmark::kMillisecond);

// Recording into a full memory: the cap path drops one replaced fact.
void BM_BusinessRecordingAtCap(benchmark::State& state)
{
    BusinessMemory memory = benchMemory();
    for (std::size_t i = 0; i < 16; ++i)
        memory.facts->at(i).status = BusinessFact::Status::superseded;
    const BusinessFact fresh = benchRule(10'000, 9'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.recording(fresh));
}
BENCHMARK(BM_BusinessRecordingAtCap)->Unit(benchmark::kMicrosecond);

void BM_BusinessRecognitionContext(benchmark::State& state)
{
    const BusinessMemory memory = benchMemory();
    std::vector<skeinwell::Activity> entries;
    const char* apps[] = {"Stripe", "Google Chrome", "Tool3", "Mailchimp", "Files"};
    for (std::size_t i = 0; i < 2000; ++i) {
        skeinwell::Activity entry;
        entry.id = "o-" + std::to_string(i);
        entry.app = apps[i % 5];
        entry.bundleID = "org.example." + std::to_string(i % 5);
        entry.title = "Window " + std::to_string(i % 7);
        entry.text = "Customer id 42, https://dashboard.stripe.com/charges row " + std::to_string(i);
        entries.push_back(std::move(entry));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(memory.recognitionContext(entries, "scope"));
}
BENCHMARK(BM_BusinessRecognitionContext)->Unit(benchmark::kMillisecond);

void BM_BusinessMemoryEncode(benchmark::State& state)
{
    const BusinessMemory memory = benchMemory();
    const skeinwell::JsonWriter writer;
    for (auto _ : state)
        benchmark::DoNotOptimize(writer.write(memory.toJson()));
}
BENCHMARK(BM_BusinessMemoryEncode)->Unit(benchmark::kMicrosecond);

void BM_BusinessMemoryDecode(benchmark::State& state)
{
    const std::string text = skeinwell::JsonWriter().write(benchMemory().toJson());
    for (auto _ : state) {
        const nlohmann::json parsed = skeinwell::JsonReader::parse(text);
        benchmark::DoNotOptimize(BusinessMemory::fromJson(skeinwell::JsonReader(parsed)));
    }
}
BENCHMARK(BM_BusinessMemoryDecode)->Unit(benchmark::kMicrosecond);

} // namespace
