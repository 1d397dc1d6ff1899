#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "bench/RealisticObservations.hpp"

namespace {

using skeinwell::Activity;
using skeinwell::Date;

using skeinwell::benchmarks::observation;
using skeinwell::benchmarks::observations;
using skeinwell::benchmarks::screenText;

void BM_BuildObservationFrom3500Characters(benchmark::State& state)
{
    const std::string text = screenText(3500, 1);
    const std::vector<std::uint8_t> key(32, 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(Activity("id", Date{1}, "Firefox", "firefox", "Deals \xE2\x80\x93 CRM", text, key));
}
BENCHMARK(BM_BuildObservationFrom3500Characters);

// One recorded capture: the new screen differs from the last entry, so it
// costs two fingerprints, an append and a prune of 2000 entries.
void BM_AppendToFullHistory(benchmark::State& state)
{
    const std::vector<Activity> full = observations(2000, 3000);
    const Activity next = observation(5000, 3000, full.back().timestamp.seconds + 10);
    std::vector<Activity> history;
    for (auto _ : state) {
        // Copying the full history in and freeing the last one stay untimed.
        state.PauseTiming();
        history = full;
        state.ResumeTiming();
        skeinwell::ActivityHistory::append(next, history);
        benchmark::DoNotOptimize(history.data());
    }
}
BENCHMARK(BM_AppendToFullHistory)->Unit(benchmark::kMicrosecond);

// 32,000 pending entries of 800 characters: about as large as entries with
// controls and cues can be on average while the list stays within its byte
// estimate (8000 bytes an entry).
void BM_ValidatePending(benchmark::State& state)
{
    const std::vector<Activity> pending = observations(32'000, 800);
    for (auto _ : state)
        skeinwell::PendingActivityHistory::validate(pending);
}
BENCHMARK(BM_ValidatePending)->Unit(benchmark::kMillisecond);

nlohmann::json stateDocument(const std::vector<Activity>& history, const std::vector<Activity>& pending)
{
    nlohmann::json document = nlohmann::json::object();
    nlohmann::json& saved = document["activities"] = nlohmann::json::array();
    for (const Activity& activity : history)
        saved.push_back(activity.toJson());
    nlohmann::json& waiting = document["pending"] = nlohmann::json::array();
    for (const Activity& activity : pending)
        waiting.push_back(activity.toJson());
    return document;
}

// The state document is rewritten on every capture: 2000 saved and 32,000
// pending observations.
void BM_EncodeHistoryAndPending(benchmark::State& state)
{
    const std::vector<Activity> history = observations(2000, 3000);
    const std::vector<Activity> pending = observations(32'000, 800);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = skeinwell::JsonWriter().write(stateDocument(history, pending));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeHistoryAndPending)->Unit(benchmark::kMillisecond);

void BM_DecodeHistoryAndPending(benchmark::State& state)
{
    const std::string text
        = skeinwell::JsonWriter().write(stateDocument(observations(2000, 3000), observations(32'000, 800)));
    for (auto _ : state) {
        const nlohmann::json parsed = skeinwell::JsonReader::parse(text);
        const skeinwell::JsonReader reader(parsed);
        const auto history = reader.objects("activities", Activity::fromJson);
        const auto pending = reader.objects("pending", Activity::fromJson);
        benchmark::DoNotOptimize(history.data());
        benchmark::DoNotOptimize(pending.data());
    }
}
BENCHMARK(BM_DecodeHistoryAndPending)->Unit(benchmark::kMillisecond);

} // namespace

// Observation text for the model: visits of a few screens each, mostly deltas.
namespace visits {

using skeinwell::Activity;
using skeinwell::Date;

struct Window {
    const char* app;
    const char* bundleID;
    const char* title;
    const char* line;
};

// Five windows the user moves between; each visit shows a few screens of the
// same window, so most records after the first of a visit are deltas.
constexpr Window windows[] = {
    {"Firefox", "firefox", "Deals \xE2\x80\x93 CRM \xE2\x80\x94 Mozilla Firefox",
        "Deal 2024-118 \xE2\x80\x93 M\xC3\xBC"
        "ller GmbH, Stage: Proposal, Amount 4,200.00 EUR, Owner Jana"},
    {"Thunderbird", "thunderbird", "Inbox - Thunderbird",
        "From: orders@example.com Subject: Order confirmation https://shop.example.com/orders/118"},
    {"LibreOffice Calc", "libreoffice-calc", "Orders.ods - LibreOffice Calc",
        "118 | M\xC3\xBCller GmbH | 4,200.00 | open | 2026-03-04 | invoice pending"},
    {"Slack", "slack", "sales - Acme - Slack", "Jana: can someone send the quote for deal 118 today?"},
    {"Files", "org.gnome.Nautilus", "Documents", "Quote-118.pdf  Invoice-117.pdf  Contract-Mueller.odt"},
};

// About 3000 characters of screen text; `revision` changes one line in the
// middle and appends status lines, as a screen being edited does.
std::string screen(const Window& window, std::size_t visit, std::size_t revision)
{
    std::string text = std::string(window.title) + " visit " + std::to_string(visit) + "\n";
    for (std::size_t line = 0; text.size() < 3000; ++line) {
        text += window.line;
        text += line == 12 ? " edited " + std::to_string(revision) : " row " + std::to_string(line);
        text += '\n';
    }
    for (std::size_t i = 0; i < revision; ++i)
        text += "Status: saved change " + std::to_string(i) + "\n";
    return text;
}

std::vector<Activity> observations(std::size_t count)
{
    std::vector<Activity> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t visit = i / 4;
        const Window& window = windows[visit % std::size(windows)];
        Activity activity;
        activity.id = "3f2504e0-4f89-11d3-9a0c-" + std::to_string(100000000000 + i);
        activity.timestamp = Date{800'000'000.0 + static_cast<double>(i) * 15};
        activity.lastSeen = activity.timestamp + 10;
        activity.app = window.app;
        activity.bundleID = window.bundleID;
        activity.title = window.title;
        activity.text = screen(window, visit, i % 4);
        activity.controls = std::vector<skeinwell::ObservationControl>{
            {"popup", "Stage", "Proposal", true, true, activity.timestamp},
        };
        activity.interactions = std::vector<skeinwell::ObservationInteraction>{{"mouseClick", activity.timestamp + 1}};
        list.push_back(std::move(activity));
    }
    return list;
}

void BM_ObservationCompressionText(benchmark::State& state)
{
    const std::vector<Activity> entries = observations(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = skeinwell::ObservationCompression::text(entries);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObservationCompressionText)->Arg(68)->Arg(2000)->Unit(benchmark::kMillisecond);

// The review sheet's plan and the background scheduler's: a 24,000-byte
// budget over the whole list.
void BM_AnalysisPlan(benchmark::State& state)
{
    const std::vector<Activity> entries = observations(static_cast<std::size_t>(state.range(0)));
    std::size_t batches = 0;
    for (auto _ : state) {
        const skeinwell::AnalysisPlan plan(entries, 24'000, "Only the order confirmations matter.");
        batches = plan.batches.size();
        benchmark::DoNotOptimize(plan.batches.data());
    }
    state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_AnalysisPlan)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
