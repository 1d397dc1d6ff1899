#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

namespace {

using R = WorkflowRequirements;
using Strings = std::vector<std::string>;

std::string canonicalText(const nlohmann::json& value) { return JsonWriter::canonical().write(value); }

// Each text through `rule`, then in ascending byte order, repeats kept.
template <class Rule>
Strings sortedThrough(const Strings& texts, Rule rule)
{
    Strings out;
    out.reserve(texts.size());
    for (const std::string& text : texts)
        out.push_back(rule(text));
    std::sort(out.begin(), out.end());
    return out;
}

// A list of objects ordered by a key of each, ties broken by the object's
// own canonical text so that equal keys never let the input order show.
// Every text is computed once, not per comparison.
nlohmann::json sortedObjects(std::vector<std::pair<std::string, nlohmann::json>> keyed)
{
    struct Entry {
        std::string key;
        std::string text;
        nlohmann::json* object;
    };
    std::vector<Entry> entries;
    entries.reserve(keyed.size());
    for (auto& [key, object] : keyed)
        entries.push_back({std::move(key), canonicalText(object), &object});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.key, a.text) < std::tie(b.key, b.text); });
    nlohmann::json array = nlohmann::json::array();
    for (Entry& entry : entries)
        array.push_back(std::move(*entry.object));
    return array;
}

std::int64_t semanticVersion(std::int64_t snapshotVersion) { return std::clamp<std::int64_t>(snapshotVersion, 2, 4); }

nlohmann::json semanticTools(const std::vector<R::Tool>& tools)
{
    std::vector<std::pair<std::string, nlohmann::json>> keyed;
    keyed.reserve(tools.size());
    for (const R::Tool& tool : tools) {
        std::string name = R::toolKey(tool.name);
        std::string key = name + ":" + tool.role;
        keyed.emplace_back(std::move(key), nlohmann::json{{"name", std::move(name)},
                                                          {"role", tool.role},
                                                          {"fields", sortedThrough(tool.visibleFields, R::normalized)}});
    }
    return sortedObjects(std::move(keyed));
}

// A mapping stored before the literal hash existed is hashed from its stored
// (already safe) values.
std::string literalValueHash(const R::FieldMapping& mapping)
{
    if (mapping.literalValueHash)
        return *mapping.literalValueHash;
    std::string joined = R::compact(mapping.sourceValue);
    joined += '\0';
    joined += R::compact(mapping.destinationValue);
    return R::digest(joined);
}

nlohmann::json semanticMappings(const std::vector<R::FieldMapping>& mappings)
{
    std::vector<std::pair<std::string, nlohmann::json>> keyed;
    keyed.reserve(mappings.size());
    for (const R::FieldMapping& mapping : mappings)
        keyed.emplace_back(std::string(), nlohmann::json{
                                              {"sourceField", R::normalized(mapping.sourceField)},
                                              {"destinationField", R::normalized(mapping.destinationField)},
                                              {"literalValueHash", literalValueHash(mapping)},
                                              {"sourceTools", sortedThrough(mapping.sourceTools, R::toolKey)},
                                              {"destinationTools", sortedThrough(mapping.destinationTools, R::toolKey)},
                                          });
    return sortedObjects(std::move(keyed));
}

nlohmann::json semanticResults(const std::vector<R::RequiredResult>& results, std::int64_t version)
{
    nlohmann::json array = nlohmann::json::array();
    for (const R::RequiredResult& result : results) {
        nlohmann::json inputs = nlohmann::json::array();
        for (const R::RequiredResult::SourceInput& input : result.sourceInputs) {
            nlohmann::json object = {{"tool", R::toolKey(input.tool)}, {"field", R::normalized(input.field)}};
            if (version >= 4 && input.confirmationID)
                object["ownerConfirmed"] = true;
            inputs.push_back(std::move(object));
        }
        Strings mappingIDs = result.sourceMappingIDs;
        std::sort(mappingIDs.begin(), mappingIDs.end());
        array.push_back({
            {"kind", result.kind},
            {"destinationTool", R::toolKey(result.destinationTool)},
            {"field", R::normalized(result.field)},
            {"value", R::compact(result.value)},
            {"requirement", R::normalized(result.requirement)},
            {"sourceMappingIDs", std::move(mappingIDs)},
            {"sourceInputs", std::move(inputs)},
        });
    }
    return array;
}

nlohmann::json legacyTools(const std::vector<R::Tool>& tools)
{
    nlohmann::json array = nlohmann::json::array();
    for (const R::Tool& tool : tools)
        array.push_back({{"name", R::legacyToolKey(tool.name)},
                         {"role", tool.role},
                         {"fields", sortedThrough(tool.visibleFields, R::normalized)}});
    return array;
}

nlohmann::json legacyMappings(const std::vector<R::FieldMapping>& mappings)
{
    nlohmann::json array = nlohmann::json::array();
    for (const R::FieldMapping& mapping : mappings)
        array.push_back({
            {"id", mapping.id},
            {"sourceField", R::normalized(mapping.sourceField)},
            {"sourceValue", R::compact(mapping.sourceValue)},
            {"destinationField", R::normalized(mapping.destinationField)},
            {"destinationValue", R::compact(mapping.destinationValue)},
            {"relationship", R::normalized(mapping.relationship)},
            {"sourceTools", sortedThrough(mapping.sourceTools, R::legacyToolKey)},
            {"destinationTools", sortedThrough(mapping.destinationTools, R::legacyToolKey)},
        });
    return array;
}

} // namespace

std::string semanticFingerprint(const WorkflowRequirements& requirements)
{
    const std::int64_t version = semanticVersion(requirements.snapshotVersion);
    nlohmann::json object = {
        {"version", version},
        {"accountScope", requirements.accountScope},
        {"task", R::normalized(requirements.task)},
        {"outcome", R::normalized(requirements.outcome)},
        {"tools", semanticTools(requirements.tools)},
        {"mappings", semanticMappings(requirements.fieldMappings)},
        {"userContextHash", requirements.userContextHash},
        {"needsClarification", requirements.needsClarification},
    };
    if (version >= 3) {
        object["unresolvedResults"] = sortedThrough(requirements.unresolvedResults, R::normalized);
        object["requiredResults"] = semanticResults(requirements.requiredResults, version);
    }
    return R::digest(canonicalText(object));
}

std::string legacyFingerprint(const WorkflowRequirements& requirements)
{
    const nlohmann::json object = {
        {"version", 1},
        {"accountScope", requirements.accountScope},
        {"task", R::normalized(requirements.task)},
        {"outcome", R::normalized(requirements.outcome)},
        {"manualWork", R::normalized(requirements.manualWork)},
        {"earlierProposalTrigger", R::normalized(requirements.earlierProposalTrigger)},
        {"tools", legacyTools(requirements.tools)},
        {"mappings", legacyMappings(requirements.fieldMappings)},
        {"uncertainties", sortedThrough(requirements.uncertainties, R::normalized)},
        {"userContext", R::compact(requirements.userContext)},
        {"userContextHash", requirements.userContextHash},
        {"needsClarification", requirements.needsClarification},
    };
    return R::digest(canonicalText(object));
}

std::string fingerprint(const WorkflowRequirements& requirements)
{
    return requirements.snapshotVersion >= 2 ? semanticFingerprint(requirements) : legacyFingerprint(requirements);
}

std::string context(const WorkflowRequirements& requirements, bool includeProposal)
{
    nlohmann::json snapshot = requirements.toJson();
    if (!includeProposal)
        snapshot.erase("earlierProposalTrigger");
    std::string brief(RequirementsBrief::header);
    brief += canonicalText(snapshot);
    if (includeProposal)
        brief += RequirementsBrief::advisory;
    brief += RequirementsBrief::hashLabel;
    brief += fingerprint(requirements);
    return brief;
}

std::string researchContext(const WorkflowRequirements& requirements) { return context(requirements, true); }

} // namespace skeinwell
