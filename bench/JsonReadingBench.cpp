#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "bench/StorageBenchData.hpp"

namespace {

using namespace skeinwell;

// The full state document as the store writes it: the input every way of
// reading it is measured on.
const std::string& fullDocument()
{
    static const std::string text = benchmarks::fullSavedState().encoded();
    return text;
}

void reportBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fullDocument().size()));
}

// The strict reader's input today: the whole document as one tree.
void BM_JsonTreeParseOfTheState(benchmark::State& state)
{
    const std::string& text = fullDocument();
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree.size());
    }
    reportBytes(state);
}
BENCHMARK(BM_JsonTreeParseOfTheState)->Unit(benchmark::kMillisecond)->UseRealTime();

// nlohmann's event interface with nothing built: the floor of a streaming
// reader on that parser.
struct CountingSax : nlohmann::json_sax<nlohmann::json> {
    std::size_t events = 0;
    bool null() override { return ++events, true; }
    bool boolean(bool) override { return ++events, true; }
    bool number_integer(number_integer_t) override { return ++events, true; }
    bool number_unsigned(number_unsigned_t) override { return ++events, true; }
    bool number_float(number_float_t, const string_t&) override { return ++events, true; }
    bool string(string_t&) override { return ++events, true; }
    bool binary(binary_t&) override { return ++events, true; }
    bool start_object(std::size_t) override { return ++events, true; }
    bool key(string_t&) override { return ++events, true; }
    bool end_object() override { return ++events, true; }
    bool start_array(std::size_t) override { return ++events, true; }
    bool end_array() override { return ++events, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_JsonSaxScanOfTheState(benchmark::State& state)
{
    const std::string& text = fullDocument();
    for (auto _ : state) {
        CountingSax sax;
        nlohmann::json::sax_parse(text, &sax);
        benchmark::DoNotOptimize(sax.events);
    }
    reportBytes(state);
}
BENCHMARK(BM_JsonSaxScanOfTheState)->Unit(benchmark::kMillisecond)->UseRealTime();

// simdjson's validating parse into its compact tape (every value checked).
void BM_SimdjsonDomParseOfTheState(benchmark::State& state)
{
    const simdjson::padded_string text(fullDocument());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    reportBytes(state);
}
BENCHMARK(BM_SimdjsonDomParseOfTheState)->Unit(benchmark::kMillisecond)->UseRealTime();

// simdjson on demand: the top level walked and each observation's bytes
// taken whole, nothing inside them validated.
void BM_SimdjsonOnDemandObservationSlices(benchmark::State& state)
{
    const simdjson::padded_string text(fullDocument());
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::size_t sliced = 0;
        simdjson::ondemand::document document = parser.iterate(text);
        for (auto field : document.get_object()) {
            const std::string_view key = field.unescaped_key();
            simdjson::ondemand::value value = field.value();
            if (!key.ends_with("ctivities")) {
                benchmark::DoNotOptimize(value.raw_json_token());
                continue;
            }
            for (auto element : value.get_array()) {
                simdjson::ondemand::object object = element.get_object();
                sliced += std::string_view(object.raw_json()).size();
            }
        }
        benchmark::DoNotOptimize(sliced);
    }
    reportBytes(state);
}
BENCHMARK(BM_SimdjsonOnDemandObservationSlices)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
