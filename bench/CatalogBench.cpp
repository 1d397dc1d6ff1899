#include <benchmark/benchmark.h>

#include <string>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Catalog/ModuleCatalogTexts.hpp"

namespace {

// A guide brief as guide research writes it: a few hundred words that name
// the three apps of the workflow.
std::string threeAppBrief()
{
    std::string brief =
        "Workflow: when a Stripe invoice is paid, look up the customer, add a row to the Google Sheets "
        "revenue log and tag the subscriber in Mailchimp with the plan name.\n"
        "Required results: one new row per paid invoice; the tag equals the plan.\n";
    for (int i = 0; i < 12; ++i)
        brief += "Evidence: the owner copied the amount, the e-mail address and the plan from the invoice "
                 "page into the spreadsheet and then opened the audience to add the tag by hand.\n";
    return brief;
}

void BM_ContextForThreeApps(benchmark::State& state)
{
    const std::string brief = threeAppBrief();
    skeinwell::ModuleCatalog::modules(); // decoded once per process, not per request
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::ModuleCatalog::context(brief));
}
BENCHMARK(BM_ContextForThreeApps)->Unit(benchmark::kMicrosecond);

void BM_Definition(benchmark::State& state)
{
    skeinwell::ModuleCatalog::modules();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::ModuleCatalog::definition("Google Sheets", "Search Rows", "Make"));
}
BENCHMARK(BM_Definition);

// The one-time cost of the first access.
void BM_DecodeCatalogue(benchmark::State& state)
{
    using namespace skeinwell;
    for (auto _ : state)
        benchmark::DoNotOptimize(ModuleCatalog::decodeCatalogue(ModuleCatalogTexts::core, ModuleCatalogTexts::extended));
}
BENCHMARK(BM_DecodeCatalogue)->Unit(benchmark::kMillisecond);

} // namespace
