#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"
#include "bench/BusinessMemoryBenchData.hpp"
#include "bench/RealisticObservations.hpp"

namespace {

using skeinwell::Activity;
using skeinwell::AnalysisResult;
using skeinwell::Opportunity;

// Source field labels of the kind reviews report. The screens of
// `benchmarks::observations` show "Stage" as a popup and "Customer" as a text
// field, and "Amount" and "Owner" only in the middle of a line; the rest
// appear nowhere, so their candidates search every cited screen in vain.
const std::vector<std::string> benchLabels
    = {"Customer name", "Order number", "Invoice date", "Billing address", "Stage", "Amount", "Owner", "Customer",
        "Currency", "Payment status", "Discount code", "Shipping method", "Region", "Account manager"};

// Suggestion `s` reads Stripe and Google Sheets on its own 150 screens and
// writes HubSpot: 12 results with 4 source inputs each (4 screens per
// input) and 10 relationships whose source screens only Stripe cites.
Opportunity hintBenchSuggestion(std::size_t s, const std::vector<Activity>& screens)
{
    const std::size_t base = s * 150;
    const auto screenID = [&](std::size_t offset) { return screens.at(base + offset).id; };
    Opportunity item;
    item.id = "suggestion-" + std::to_string(s);
    item.tools = {"Stripe", "Google Sheets", "HubSpot"};
    skeinwell::WorkflowGroup group;
    group.toolRoles.emplace();
    const auto role = [&](std::string tool, std::string kind, std::size_t from, std::size_t count) {
        skeinwell::ToolRole fragment;
        fragment.tool = std::move(tool);
        fragment.role = std::move(kind);
        for (std::size_t i = 0; i < count; ++i)
            fragment.evidenceIDs.push_back(screenID(from + i));
        group.toolRoles->push_back(std::move(fragment));
    };
    role("Stripe", "reference", 0, 75);
    role("Google Sheets", "reference", 75, 75);
    role("HubSpot", "destination", 0, 10);
    group.requiredResults.emplace();
    for (std::size_t r = 0; r < 12; ++r) {
        skeinwell::WorkflowResult result;
        result.kind = "field";
        result.destinationTool = "HubSpot";
        result.field = "Field " + std::to_string(r);
        result.sourceInputs.emplace();
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t n = r * 4 + k;
            const bool stripe = k % 2 == 0;
            skeinwell::WorkflowResult::Input input{
                stripe ? "Stripe" : "Google Sheets", benchLabels[n % benchLabels.size()], {}};
            for (std::size_t j = 0; j < 4; ++j)
                input.evidenceIDs.push_back(screenID((stripe ? 0 : 75) + (n * 4 + j) % 75));
            result.sourceInputs->push_back(std::move(input));
        }
        group.requiredResults->push_back(std::move(result));
    }
    for (std::size_t i = 0; i < 10; ++i) {
        skeinwell::FieldRelationship relationship;
        relationship.sourceField = benchLabels[(i + 5) % benchLabels.size()];
        relationship.sourceEvidenceIDs = {screenID(i * 7 % 75), screenID((i * 7 + 1) % 75)};
        group.fieldRelationships.push_back(std::move(relationship));
    }
    item.workflow = std::move(group);
    return item;
}

// What the review pipeline runs on the main thread after every accepted
// review.
void BM_BusinessLearningSchemaHints(benchmark::State& state)
{
    const std::vector<Activity> screens = skeinwell::benchmarks::observations(2000, 3500);
    AnalysisResult result;
    for (std::size_t s = 0; s < 12; ++s)
        result.opportunities.push_back(hintBenchSuggestion(s, screens));
    const skeinwell::BusinessMemory memory = skeinwell::benchdata::benchMemory();
    std::size_t learned = 0;
    for (auto _ : state) {
        const skeinwell::BusinessMemory after = skeinwell::learningSchemaHints(memory, result, screens, "scope");
        learned = after.facts->size() - memory.facts->size();
        benchmark::DoNotOptimize(after);
    }
    state.counters["hints"] = static_cast<double>(learned);
}
BENCHMARK(BM_BusinessLearningSchemaHints)->Unit(benchmark::kMillisecond);

} // namespace
