#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "tests/Support/GuideFixtures.hpp"

namespace {

using skeinwell::ResearchedSetup;
using skeinwell::WorkflowRequirementBinding;
using skeinwell::WorkflowRequirements;
using skeinwell::WorkflowResultBinding;
using skeinwell::fixtures::SnapshotAndGuide;
namespace Text = skeinwell::Text;

std::string numbered(std::string_view prefix, std::size_t n)
{
    return std::string(prefix) + Text::decimal(static_cast<std::int64_t>(n));
}

// A ready Make guide of 14 pages: a Tally and an Airtable page feed twelve
// Mailchimp pages, each producing one required result from four source
// inputs, the first eight also carrying one field mapping each.
SnapshotAndGuide largeHonouredGuide()
{
    constexpr std::size_t mappingCount = 8;
    constexpr std::size_t resultCount = 12;
    constexpr std::size_t inputsPerResult = 4;
    SnapshotAndGuide made;
    WorkflowRequirements& requirements = made.requirements;
    requirements.snapshotVersion = 3;
    requirements.tools = {{"Tally", "reference", {}}, {"Airtable", "reference", {}}, {"Mailchimp", "destination", {}}};

    ResearchedSetup& guide = made.guide;
    guide.platform = "Make";
    ResearchedSetup::Step form;
    form.app = "Tally";
    form.action = "Watch new responses";
    form.lines = {"Choose the signup form."};
    form.moduleInstance = "tally-1";
    ResearchedSetup::Step table = form;
    table.app = "Airtable";
    table.action = "Search records";
    table.lines = {"Choose the customers table."};
    table.moduleInstance = "airtable-1";
    guide.steps = {form, table};
    guide.requirementBindings.emplace();
    guide.resultBindings.emplace();

    for (std::size_t r = 0; r < resultCount; ++r) {
        const std::int64_t pageIndex = static_cast<std::int64_t>(r) + 2;
        ResearchedSetup::Step page;
        page.app = "Mailchimp";
        page.action = numbered("Update member ", r);
        page.moduleInstance = numbered("mailchimp-", r);
        page.bindings.emplace();
        WorkflowRequirements::RequiredResult result;
        result.id = numbered("r", r);
        result.kind = "content";
        result.destinationTool = "Mailchimp";
        result.field = numbered("Result ", r);
        result.value = numbered("done-", r);
        result.requirement = numbered("record result ", r);
        WorkflowResultBinding binding{result.id, pageIndex,
            numbered("Record result ", r) + ": set " + result.field + " to " + result.value + ".", {},
            {result.field + ": " + result.value}, {}, {}};
        page.lines = {binding.instruction};
        page.outputs = binding.outputs;
        for (std::size_t i = 0; i < inputsPerResult; ++i) {
            const std::string field = numbered("Input ", r) + "-" + Text::decimal(static_cast<std::int64_t>(i));
            const std::int64_t origin = static_cast<std::int64_t>(i % 2);
            guide.steps[static_cast<std::size_t>(origin)].outputs.push_back(field);
            page.inputs.push_back(field);
            page.bindings->push_back({field, origin, field});
            const std::string id = result.id + "-" + Text::decimal(static_cast<std::int64_t>(i));
            result.sourceInputs.push_back({id, origin == 0 ? "Tally" : "Airtable", field, {"e1"}, std::nullopt});
            binding.inputs.push_back(field);
            binding.sourceInputIDs.push_back(id);
        }
        if (r < mappingCount) {
            const std::string id = numbered("m", r);
            const std::string value = numbered("value-", r);
            WorkflowRequirements::FieldMapping mapping = skeinwell::fixtures::fieldMapping(
                id, {numbered("Source ", r), value}, {numbered("Target ", r), value}, "Tally", "Mailchimp");
            const std::string instruction = "Map " + mapping.sourceField + " to " + mapping.destinationField + " ("
                + value + " becomes " + value + ").";
            guide.steps[0].outputs.push_back(mapping.sourceField);
            page.lines.push_back(instruction);
            guide.requirementBindings->push_back(WorkflowRequirementBinding{id, 0, pageIndex, instruction});
            requirements.fieldMappings.push_back(mapping);
            result.sourceMappingIDs = {id};
            binding.sourceMappingIDs = {id};
        }
        guide.steps.push_back(page);
        requirements.requiredResults.push_back(result);
        guide.resultBindings->push_back(binding);
    }
    made.seal();
    return made;
}

void BM_ValidateLargeGuide(benchmark::State& state)
{
    const SnapshotAndGuide made = largeHonouredGuide();
    if (skeinwell::failedGuideCheck(made.requirements, made.guide)) {
        state.SkipWithError("the large guide does not pass its checks");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::failedGuideCheck(made.requirements, made.guide));
}
BENCHMARK(BM_ValidateLargeGuide)->Unit(benchmark::kMicrosecond);

// The origin of the one source input lies behind more relay pages than the
// search may visit: the whole budget is spent before the guide is refused.
void BM_ValidateGuideSpendingTheOriginBudget(benchmark::State& state)
{
    SnapshotAndGuide made = skeinwell::fixtures::honouredGuide(3);
    skeinwell::fixtures::insertRelayPages(made, 300);
    made.seal();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::failedGuideCheck(made.requirements, made.guide));
}
BENCHMARK(BM_ValidateGuideSpendingTheOriginBudget)->Unit(benchmark::kMicrosecond);

void BM_PublicationOfLargeGuide(benchmark::State& state)
{
    const SnapshotAndGuide made = largeHonouredGuide();
    for (auto _ : state)
        benchmark::DoNotOptimize(skeinwell::GuidePublication::canPublish(made.guide));
}
BENCHMARK(BM_PublicationOfLargeGuide)->Unit(benchmark::kMicrosecond);

} // namespace
