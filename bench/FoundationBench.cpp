#include <benchmark/benchmark.h>

#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace {

// A realistic screen of recognised text: mixed-case words, digits,
// punctuation and a few non-ASCII characters, 3500 characters long.
std::string screenText()
{
    const std::string line = "Invoice 2024-118 \xE2\x80\x93 M\xC3\xBCller GmbH, Stra\xC3\x9F" "e 12, due 14.01.  Status: Open\n";
    std::string text;
    while (skeinwell::Text::graphemeCount(text) < 3500)
        text += line;
    return skeinwell::Text::graphemePrefix(text, 3500);
}

void BM_GraphemePrefix(benchmark::State& state)
{
    const std::string text = screenText() + screenText();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Text::graphemePrefix(text, 3500));
}
BENCHMARK(BM_GraphemePrefix);

void BM_MatchingForm(benchmark::State& state)
{
    const std::string text = screenText();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Text::matchingForm(text));
}
BENCHMARK(BM_MatchingForm);

void BM_LiteralSearch(benchmark::State& state)
{
    const std::string text = skeinwell::Text::matchingForm(screenText()) + "1password";
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Text::findOnGraphemeBoundaries(text, "1password"));
}
BENCHMARK(BM_LiteralSearch);

// A reused capture pass takes a fresh observation id.
void BM_UuidUpper(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::Random::uuidUpper());
}
BENCHMARK(BM_UuidUpper);

} // namespace
