#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Review/AutomaticSuggestions.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace {

// A large suggestion as reconciliation meets it: six tools named with their
// parts in 12 tool roles, 10 field relationships and 12 grouped fragments.
skeinwell::Opportunity largeSuggestion()
{
    skeinwell::Opportunity suggestion;
    suggestion.tools = {"Google", "Google Sheets", "Mailchimp", "Stripe", "Notion", "Gmail"};
    suggestion.evidenceIDs = {"obs-1", "obs-2", "obs-3", "obs-4"};
    skeinwell::WorkflowGroup group;
    group.task = "Reconcile paid invoices with the revenue log and tag customers";
    group.outcome = "Every paid invoice has a row and a tagged subscriber";
    const char* roles[] = {"reference", "destination", "both", "context"};
    group.toolRoles.emplace();
    for (int i = 0; i < 12; ++i) {
        skeinwell::ToolRole role;
        role.tool = suggestion.tools[i % 6] + " \xE2\x80\x94 View " + std::to_string(i);
        role.role = roles[i % 4];
        group.toolRoles->push_back(role);
        group.candidateIDs.push_back("batch-1-fragment-" + std::to_string(i + 1));
    }
    for (int i = 0; i < 10; ++i) {
        skeinwell::FieldRelationship relationship;
        relationship.sourceField = "Invoice  Field " + std::to_string(i);
        relationship.sourceValue = "Value " + std::to_string(i) + " of the paid invoice";
        relationship.destinationField = "Sheet Column " + std::to_string(i);
        relationship.destinationValue = "Value " + std::to_string(i) + " of the paid invoice";
        group.fieldRelationships.push_back(relationship);
    }
    suggestion.workflow = group;
    return suggestion;
}

void BM_SuggestionKey(benchmark::State& state)
{
    const skeinwell::Opportunity suggestion = largeSuggestion();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::AutomaticSuggestions::key(suggestion));
}
BENCHMARK(BM_SuggestionKey)->Unit(benchmark::kMicrosecond);

void BM_SameObservedWork(benchmark::State& state)
{
    const skeinwell::Opportunity a = largeSuggestion();
    const skeinwell::Opportunity b = largeSuggestion();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::AutomaticSuggestions::sameObservedWork(a, b));
}
BENCHMARK(BM_SameObservedWork)->Unit(benchmark::kMicrosecond);

} // namespace
