#include "SkeinwellCore/TaskMemory/TaskVersions.hpp"

#include <algorithm>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/TaskMatching.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell {
namespace TaskVersions {
namespace {

using R = WorkflowRequirements;
using TextSet = std::set<std::string>;

using TaskMatching::composedCompact;
using TaskMatching::composedNormalized;

bool isComposed(const FieldRelationship& relationship)
{
    for (const std::string* text : {&relationship.sourceField, &relationship.sourceValue,
             &relationship.destinationField, &relationship.destinationValue})
        if (Text::nfc(*text) != *text)
            return false;
    return true;
}

// The snapshot's mapping ids are digests of the relationships' texts as
// written, and stored guides are bound to them, so they stay as they are;
// for comparing two versions, the snapshot is built from composed
// relationships instead, so an accent encoded another way is no new mapping.
WorkflowRequirements snapshotOfSuggestion(const Opportunity& suggestion)
{
    if (!suggestion.workflow || std::ranges::all_of(suggestion.workflow->fieldRelationships, isComposed))
        return buildWorkflowRequirements(suggestion, "", "", nullptr);
    Opportunity composed = suggestion;
    for (FieldRelationship& relationship : composed.workflow->fieldRelationships)
        for (std::string* text : {&relationship.sourceField, &relationship.sourceValue,
                 &relationship.destinationField, &relationship.destinationValue})
            *text = Text::nfc(*text);
    return buildWorkflowRequirements(composed, "", "", nullptr);
}

std::string resultSignature(const R::RequiredResult& result)
{
    std::vector<std::string> inputs;
    inputs.reserve(result.sourceInputs.size());
    for (const R::RequiredResult::SourceInput& input : result.sourceInputs)
        inputs.push_back(R::toolKey(input.tool) + ':' + composedNormalized(input.field));
    std::sort(inputs.begin(), inputs.end());

    // Tags and fields are fully said by their field and value; the model's
    // wording of the requirement would only add noise.
    const bool saidByValue = result.kind == "tag" || result.kind == "field";
    std::string signature = result.kind + '|' + R::toolKey(result.destinationTool) + '|' + R::normalized(result.field)
        + '|' + R::compact(result.value) + '|' + (saidByValue ? std::string() : R::normalized(result.requirement))
        + '|';
    return Text::nfc(signature + Text::joined(inputs, ","));
}

// "tool key:field" of every visible field of the roles that did more than
// give context; file dialogs count here.
TextSet fieldSignatures(const Opportunity& suggestion)
{
    TextSet signatures;
    if (!suggestion.workflow || !suggestion.workflow->toolRoles)
        return signatures;
    const ManualWorkflowPresentation::ToolSpellings spellings(suggestion);
    for (const ToolRole& role : *suggestion.workflow->toolRoles) {
        if (role.role == "context" || role.visibleFields.empty())
            continue;
        const std::string tool = R::toolKey(spellings.canonical(role.tool));
        for (const std::string& field : role.visibleFields)
            signatures.insert(tool + ':' + composedNormalized(field));
    }
    return signatures;
}

TextSet mappingIDs(const WorkflowRequirements& snapshot)
{
    TextSet ids;
    for (const R::FieldMapping& mapping : snapshot.fieldMappings)
        ids.insert(mapping.id);
    return ids;
}

bool addsTo(const TextSet& existing, const TextSet& candidate)
{
    return !std::includes(existing.begin(), existing.end(), candidate.begin(), candidate.end());
}

bool carriesRequiredResults(const Opportunity& suggestion)
{
    return suggestion.workflow && suggestion.workflow->requiredResults.has_value();
}

const std::string& outcomeOf(const Opportunity& suggestion)
{
    static const std::string none;
    return suggestion.workflow ? suggestion.workflow->outcome : none;
}

// Whether a required result of the candidate sets the destination field of
// `relationship` to its value.
bool resultsSetValue(const std::vector<WorkflowResult>& results, const FieldRelationship& relationship)
{
    const std::string field = composedNormalized(relationship.destinationField);
    const std::string value = composedCompact(relationship.destinationValue);
    return std::any_of(results.begin(), results.end(), [&](const WorkflowResult& result) {
        return composedNormalized(result.field) == field && composedCompact(result.value) == value;
    });
}

bool mapsSameFields(const std::vector<FieldRelationship>& relationships, const FieldRelationship& relationship)
{
    const std::string source = composedNormalized(relationship.sourceField);
    const std::string destination = composedNormalized(relationship.destinationField);
    return std::any_of(relationships.begin(), relationships.end(), [&](const FieldRelationship& other) {
        return composedNormalized(other.sourceField) == source
            && composedNormalized(other.destinationField) == destination;
    });
}

} // namespace

std::set<std::string> results(const Opportunity& suggestion, const WorkflowRequirements& snapshot)
{
    TextSet signatures;
    for (const R::RequiredResult& result : snapshot.requiredResults)
        signatures.insert(resultSignature(result));
    if (suggestion.workflow && suggestion.workflow->unresolvedResults)
        for (const std::string& unresolved : *suggestion.workflow->unresolvedResults)
            signatures.insert("unresolved:" + composedNormalized(unresolved));
    return signatures;
}

std::set<std::string> results(const Opportunity& suggestion)
{
    return results(suggestion, snapshotOfSuggestion(suggestion));
}

bool hasNewInformation(const Opportunity& existing, const Opportunity& candidate)
{
    if (addsTo(TaskMatching::rules(existing), TaskMatching::rules(candidate)))
        return true;
    // Each snapshot is built once and serves both the results and the
    // mappings.
    const WorkflowRequirements existingSnapshot = snapshotOfSuggestion(existing);
    const WorkflowRequirements candidateSnapshot = snapshotOfSuggestion(candidate);
    if (addsTo(results(existing, existingSnapshot), results(candidate, candidateSnapshot)))
        return true;
    if (!carriesRequiredResults(existing) && carriesRequiredResults(candidate))
        return true;
    if (addsTo(fieldSignatures(existing), fieldSignatures(candidate)))
        return true;
    if (addsTo(mappingIDs(existingSnapshot), mappingIDs(candidateSnapshot)))
        return true;
    if (existing.asksForClarification() && !candidate.asksForClarification())
        return true;
    const std::string& candidateOutcome = outcomeOf(candidate);
    return !candidateOutcome.empty() && !TaskMatching::similar(outcomeOf(existing), candidateOutcome);
}

void preserveEstablishedFacts(const Opportunity& existing, Opportunity& candidate)
{
    if (!existing.workflow || !candidate.workflow)
        return;
    const WorkflowGroup& established = *existing.workflow;
    WorkflowGroup& group = *candidate.workflow;
    const TextSet candidateRules = TaskMatching::rules(candidate);

    group.task = established.task;
    if (TaskMatching::similar(established.outcome, group.outcome))
        group.outcome = established.outcome;

    std::vector<FieldRelationship> kept;
    for (const FieldRelationship& relationship : established.fieldRelationships) {
        if (group.requiredResults && !resultsSetValue(*group.requiredResults, relationship))
            continue;
        if (candidateRules.contains(TaskMatching::rule(relationship)))
            continue;
        if (mapsSameFields(group.fieldRelationships, relationship))
            continue;
        kept.push_back(relationship);
    }
    group.fieldRelationships.insert(group.fieldRelationships.end(), kept.begin(), kept.end());

    if (!group.requiredResults) {
        group.requiredResults = established.requiredResults;
        group.unresolvedResults = established.unresolvedResults;
    }
}

} // namespace TaskVersions
} // namespace skeinwell
