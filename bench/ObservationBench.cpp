#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Activity.hpp"
#include "SkeinwellCore/ActivityHistory.hpp"
#include "SkeinwellCore/Json.hpp"
#include "SkeinwellCore/Text.hpp"

namespace {

using skeinwell::Activity;
using skeinwell::Date;

// Recognised text of an ordinary work window, `characters` long, unique per
// `seed` so that no two screens merge.
std::string screenText(std::size_t characters, std::size_t seed)
{
    const std::string line = "Deal 2024-118 \xE2\x80\x93 M\xC3\xBCller GmbH, Stra\xC3\x9F"
                             "e 12, Stage: Proposal, "
                             "Amount 4,200.00 EUR, Owner Jana, next step Tuesday\n";
    std::string text = "Record " + std::to_string(seed) + "\n";
    while (text.size() < characters + 64)
        text += line;
    return skeinwell::Text::graphemePrefix(text, characters);
}

// A captured observation as storage holds it: text, capture fields, two
// controls and three click cues.
Activity observation(std::size_t index, std::size_t characters, double timestamp)
{
    Activity activity(skeinwell::Text::lowercased("3F2504E0-4F89-11D3-9A0C-" + std::to_string(100000000000 + index)),
        Date{timestamp}, "Firefox", "firefox", "Deals \xE2\x80\x93 CRM \xE2\x80\x94 Mozilla Firefox",
        screenText(characters, index));
    activity.visualDigest = std::string(64, 'a');
    activity.ocrConfidence = 0.93f;
    activity.controls = std::vector<skeinwell::ObservationControl>{
        {"popup", "Stage", "Proposal", true, true, Date{timestamp}},
        {"textField", "Customer", {}, {}, true, Date{timestamp}},
    };
    activity.interactions = std::vector<skeinwell::ObservationInteraction>{
        {"mouseClick", Date{timestamp - 2}}, {"mouseClick", Date{timestamp - 1}}, {"mouseClick", Date{timestamp}}};
    return activity;
}

std::vector<Activity> observations(std::size_t count, std::size_t characters)
{
    std::vector<Activity> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(observation(i, characters, 800'000'000.0 + static_cast<double>(i) * 20));
    return list;
}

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
