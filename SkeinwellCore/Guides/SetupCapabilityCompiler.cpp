#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"

#include <algorithm>

namespace skeinwell::SetupCapabilityCompiler {

namespace {

constexpr std::int64_t firstSnapshotWithResults = 3;

bool namesMapping(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

std::optional<std::vector<SetupBlueprint::ResultBinding>> resultCoverage(const WorkflowRequirements& requirements,
    std::vector<SetupBlueprint::Page>& pages, const std::vector<SetupBlueprint::RequirementBinding>& mappings)
{
    std::vector<SetupBlueprint::ResultBinding> bindings;
    if (requirements.snapshotVersion < firstSnapshotWithResults)
        return bindings;
    if (requirements.requiredResults.empty())
        return std::nullopt;
    for (const auto& result : requirements.requiredResults) {
        if ((result.kind != "tag" && result.kind != "field") || result.sourceMappingIDs.empty() || mappings.empty())
            return std::nullopt;
        const auto anchor = std::find_if(mappings.begin(), mappings.end(),
            [&result](const auto& binding) { return namesMapping(result.sourceMappingIDs, binding.mappingID); });
        if (anchor == mappings.end())
            return std::nullopt;
        const std::string& destination = anchor->destinationPage;
        const auto page = std::find_if(
            pages.begin(), pages.end(), [&destination](const SetupBlueprint::Page& p) { return p.id == destination; });
        if (page == pages.end())
            return std::nullopt;
        if (std::any_of(mappings.begin(), mappings.end(), [&](const auto& binding) {
                return namesMapping(result.sourceMappingIDs, binding.mappingID) && binding.destinationPage != destination;
            }))
            return std::nullopt;

        const std::string output = result.value.empty() ? result.field : result.field + ": " + result.value;
        page->outputs.push_back(output);
        std::vector<std::string> inputs;
        for (const auto& mapping : requirements.fieldMappings)
            if (namesMapping(result.sourceMappingIDs, mapping.id))
                inputs.push_back(mapping.sourceField);
        std::vector<std::string> sourceInputIDs;
        for (const auto& input : result.sourceInputs) {
            inputs.push_back(input.field);
            sourceInputIDs.push_back(input.id);
        }
        std::sort(inputs.begin(), inputs.end());
        inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
        bindings.push_back({
            .resultID = result.id,
            .destinationPage = destination,
            .instruction = anchor->instruction,
            .inputs = std::move(inputs),
            .outputs = {output},
            .sourceMappingIDs = result.sourceMappingIDs,
            .sourceInputIDs = std::move(sourceInputIDs),
        });
    }
    return bindings;
}

} // namespace skeinwell::SetupCapabilityCompiler
