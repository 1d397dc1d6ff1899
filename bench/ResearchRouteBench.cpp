#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "tests/Support/CapabilityPlanFixtures.hpp"

namespace {

using namespace skeinwell;

// The research stage's schema as a request carries it: built and written
// canonically, with the plan's module list from the real catalogue.
void BM_ResearchRouteSchemaWritten(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string text = JsonWriter::canonical().write(SetupRoute::schema());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ResearchRouteSchemaWritten);

// A buildable route of 12 modules and 12 facts (half of them unsupported)
// against 60 cited sources: facts pruned, then every check.
void BM_ResearchRouteRevalidation(benchmark::State& state)
{
    SetupRoute route = fixtures::stripeSubscriberRoute();
    std::set<std::string> sources = fixtures::stripeSubscriberSources();
    for (int i = 0; sources.size() < 60; ++i)
        sources.insert("https://help.make.com/page-" + Text::decimal(i));
    route.modules.clear();
    for (int i = 0; i < 12; ++i)
        route.modules.push_back(fixtures::routeModule(i % 2 == 0 ? "Stripe" : "Mailchimp", "Action " + Text::decimal(i),
            i % 2 == 0 ? fixtures::makeStripePage : fixtures::makeMailchimpPage));
    route.documentationFacts.emplace();
    for (int i = 0; i < 12; ++i)
        route.documentationFacts->push_back({i % 2 == 0 ? "Stripe" : "Webflow",
            "Statement " + Text::decimal(i) + " read in the documentation.", fixtures::makeStripePage});
    const std::vector<std::string> tools = {"Stripe", "Mailchimp"};
    for (auto _ : state) {
        const SetupRoute checked = route.revalidatingDocumentation(sources, tools);
        benchmark::DoNotOptimize(checked.documentationFacts->size());
    }
}
BENCHMARK(BM_ResearchRouteRevalidation);

// The typed plan at its limits on the real catalogue: eight invocations,
// twenty arguments, one observed rule and one result, compiled through the
// blueprint compiler with the requirements check and the guide checks.
void BM_TypedPlanCompile(benchmark::State& state)
{
    SetupCapabilityPlan plan = fixtures::stripeSubscriberPlan();
    for (int i = 0; i < 2; ++i) {
        plan.modules.push_back({"webflow:listItems",
            {fixtures::literalArgument("select", "automatic"), fixtures::accountArgument("site_id"),
                fixtures::literalArgument("limit", "10"), fixtures::literalArgument("collection_id", "posts")}});
        plan.modules.push_back({"stripe:retrieveInvoice", {fixtures::accountArgument("parameters.__IMTCONN__"),
            fixtures::literalArgument("mapper.invoice", "in_" + Text::decimal(i))}});
    }
    const WorkflowRequirements requirements = fixtures::stripeSubscriberRequirements();
    for (auto _ : state) {
        const ResearchedSetup guide = SetupCapabilityCompiler::compile(plan, requirements, "m", Date{0});
        benchmark::DoNotOptimize(guide.steps.size());
    }
    state.counters["pages"] = static_cast<double>(
        SetupCapabilityCompiler::compile(plan, requirements, "m", Date{0}).steps.size());
}
BENCHMARK(BM_TypedPlanCompile);

} // namespace
