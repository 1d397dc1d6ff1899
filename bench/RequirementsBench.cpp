#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "bench/BusinessMemoryBenchData.hpp"
#include "bench/SuggestionBenchData.hpp"

namespace {

using skeinwell::buildWorkflowRequirements;
using skeinwell::BusinessMemory;
using skeinwell::Opportunity;
using skeinwell::WorkflowRequirements;

// Arg 0: as task memory builds it, without notes, scope or business memory.
// Arg 1: as guide research builds it, with the full business memory.
void BM_BuildWorkflowRequirements(benchmark::State& state)
{
    const Opportunity item = skeinwell::benchdata::largeSuggestion();
    const BusinessMemory memory = skeinwell::benchdata::benchMemory();
    const bool withMemory = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            buildWorkflowRequirements(item, "", withMemory ? "scope" : "", withMemory ? &memory : nullptr));
}
BENCHMARK(BM_BuildWorkflowRequirements)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RequirementsSemanticFingerprint(benchmark::State& state)
{
    const WorkflowRequirements requirements
        = buildWorkflowRequirements(skeinwell::benchdata::largeSuggestion(), "", "");
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::semanticFingerprint(requirements));
}
BENCHMARK(BM_RequirementsSemanticFingerprint)->Unit(benchmark::kMicrosecond);

void BM_RequirementsBrief(benchmark::State& state)
{
    const BusinessMemory memory = skeinwell::benchdata::benchMemory();
    const WorkflowRequirements requirements
        = buildWorkflowRequirements(skeinwell::benchdata::largeSuggestion(), "", "scope", &memory);
    const bool includeProposal = state.range(0) == 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::context(requirements, includeProposal));
}
BENCHMARK(BM_RequirementsBrief)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
