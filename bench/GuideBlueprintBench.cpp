#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/GuideResearch/TaggingRecipe.hpp"
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace {

using namespace skeinwell;

ToolRole blueprintBenchRole(std::string tool, std::string role, std::string evidence)
{
    ToolRole fragment = fixtures::toolRole(std::move(tool), std::move(role));
    fragment.evidenceIDs = {std::move(evidence)};
    return fragment;
}

// A suggestion confirmed for the tagging recipe, tagging `answers` Tally
// answers on the Mailchimp contact.
Opportunity taggingBenchSuggestion(int answers)
{
    Opportunity item = fixtures::groupedSuggestion({"Tally", "Mailchimp"},
        {blueprintBenchRole("Tally", "reference", "e1"), blueprintBenchRole("Mailchimp", "destination", "e2")});
    item.title = "Tag signups by their answers";
    item.summary = "Onboarding answers are copied into Mailchimp tags by hand";
    item.trigger = "A new Tally form response";
    item.workflow->task = "Tag new signups";
    item.workflow->outcome = "Contact tagged";
    for (int i = 0; i < answers; ++i) {
        const std::string value = "Choice " + Text::decimal(i);
        FieldRelationship relationship =
            fixtures::fieldRelationship("Answer " + std::string(1, char('A' + i)), value, "Tags", value);
        relationship.sourceEvidenceIDs = {"e1"};
        relationship.destinationEvidenceIDs = {"e2"};
        item.workflow->fieldRelationships.push_back(relationship);
    }
    item.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    return item;
}

// The whole recipe with eight qualifying mappings: snapshot, blueprint,
// compile with the requirements check and the guide validation, fingerprint.
void BM_TaggingRecipeEightMappings(benchmark::State& state)
{
    const Opportunity item = taggingBenchSuggestion(8);
    if (!SetupCapabilityCompiler::compile(item, "", "", "gpt-bench", nullptr, Date{0}))
        state.SkipWithError("the recipe does not apply");
    for (auto _ : state)
        benchmark::DoNotOptimize(SetupCapabilityCompiler::compile(item, "", "", "gpt-bench", nullptr, Date{0}));
}
BENCHMARK(BM_TaggingRecipeEightMappings)->Unit(benchmark::kMicrosecond);

// The guide queue asks every candidate: 200 suggestions without the recipe id.
void BM_TaggingRecipeRefusals(benchmark::State& state)
{
    std::vector<Opportunity> items(200, taggingBenchSuggestion(8));
    for (Opportunity& item : items)
        item.confirmedSetupRecipe.reset();
    for (auto _ : state)
        for (const Opportunity& item : items)
            benchmark::DoNotOptimize(SetupCapabilityCompiler::compile(item, "", "", "gpt-bench", nullptr, Date{0}));
}
BENCHMARK(BM_TaggingRecipeRefusals)->Unit(benchmark::kMicrosecond);

// The guide request's schema: 40 sources, 8 mappings and 12 results pinned,
// written as the request body writes it.
void BM_BlueprintSchemaPinned(benchmark::State& state)
{
    std::vector<std::string> urls;
    for (int i = 0; i < 40; ++i)
        urls.push_back("https://apps.make.com/app-" + Text::decimal(i));
    const SetupBlueprint::SourceTable sources = SetupBlueprint::sourceTable(urls);
    WorkflowRequirements requirements;
    requirements.snapshotVersion = 3;
    requirements.fieldMappings.resize(8);
    for (std::size_t i = 0; i < requirements.fieldMappings.size(); ++i)
        requirements.fieldMappings[i].id = "mapping-" + Text::decimal(static_cast<std::int64_t>(i));
    requirements.requiredResults.resize(12);
    for (std::size_t i = 0; i < requirements.requiredResults.size(); ++i)
        requirements.requiredResults[i].id = "result-" + Text::decimal(static_cast<std::int64_t>(i));
    for (auto _ : state) {
        const nlohmann::json schema = SetupBlueprint::bindingRequirements(requirements, SetupBlueprint::schema(sources));
        benchmark::DoNotOptimize(JsonWriter::canonical().write(schema));
    }
}
BENCHMARK(BM_BlueprintSchemaPinned)->Unit(benchmark::kMicrosecond);

} // namespace
