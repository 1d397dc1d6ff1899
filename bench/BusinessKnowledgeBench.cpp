#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"

namespace {

using skeinwell::BusinessFact;
using skeinwell::BusinessMemory;
using skeinwell::Date;

BusinessFact benchRule(std::size_t index, double at)
{
    const std::string n = std::to_string(index);
    return {
        .id = "fact-" + n,
        .key = "field " + n,
        .kind = BusinessFact::Kind::schemaField,
        .statement = "Tool" + n + " stores field " + n + " and links it to Tool" + std::to_string(index + 1) + ".",
        .tools = {"Tool" + n, "Tool" + std::to_string(index + 1)},
        .source = BusinessFact::Source::ownerConfirmation,
        .sourceReference = "Confirmed in Business knowledge",
        .createdAt = Date{at},
        .lastConfirmedAt = Date{at},
    };
}

// 6,000 characters of notes in short paragraphs about catalogue and own
// tools, and 512 facts with two tools each.
BusinessMemory benchMemory()
{
    const std::string paragraph = "Stripe stores the customer id. It is linked to Mailchimp.\n"
                                  "- Google Sheets has one row per charge.\n"
                                  "Previously we used Webflow for the blog. Tool7 might hold the VAT id.\n\n";
    std::string notes;
    while (skeinwell::Text::graphemeCount(notes + paragraph) <= 6000)
        notes += paragraph;
    std::vector<BusinessFact> facts;
    for (std::size_t i = 0; i < 512; ++i)
        facts.push_back(benchRule(i, static_cast<double>(i)));
    return {.notes = skeinwell::Text::trimmed(notes), .updatedAt = Date{0}, .facts = std::move(facts)};
}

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
