#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"

#include <algorithm>
#include <vector>

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {

namespace {

using ScrubbedIDs = std::unordered_set<std::string>;

// Removes the ids in `ids` from `list`, keeping the order of the rest; true
// when anything was removed.
bool removeCitedIDs(std::vector<std::string>& list, const ScrubbedIDs& ids)
{
    return std::erase_if(list, [&ids](const std::string& id) { return ids.contains(id); }) > 0;
}

void scrubToolRole(ToolRole& role, const ScrubbedIDs& ids)
{
    removeCitedIDs(role.evidenceIDs, ids);
    if (removeCitedIDs(role.changeEvidenceIDs, ids) && role.changeEvidenceIDs.size() < 2)
        role.changeObserved = false;
}

void scrubWorkflowGroup(WorkflowGroup& group, const ScrubbedIDs& ids)
{
    removeCitedIDs(group.evidenceIDs, ids);
    for (FieldRelationship& relationship : group.fieldRelationships) {
        removeCitedIDs(relationship.sourceEvidenceIDs, ids);
        removeCitedIDs(relationship.destinationEvidenceIDs, ids);
    }
    if (group.requiredResults)
        for (WorkflowResult& result : *group.requiredResults) {
            removeCitedIDs(result.evidenceIDs, ids);
            if (result.sourceInputs)
                for (WorkflowResult::Input& input : *result.sourceInputs)
                    removeCitedIDs(input.evidenceIDs, ids);
        }
    if (group.toolRoles)
        for (ToolRole& role : *group.toolRoles)
            scrubToolRole(role, ids);
}

} // namespace

void removeObservationReferences(Opportunity& suggestion, const std::unordered_set<std::string>& ids)
{
    if (ids.empty())
        return;
    removeCitedIDs(suggestion.evidenceIDs, ids);
    if (suggestion.hypothesis)
        for (ObservedWorkflowStep& step : suggestion.hypothesis->observedSteps)
            removeCitedIDs(step.evidenceIDs, ids);
    if (suggestion.workflow)
        scrubWorkflowGroup(*suggestion.workflow, ids);
    if (suggestion.episodes)
        std::erase_if(*suggestion.episodes, [&ids](const EvidenceEpisode& episode) {
            return ids.contains(episode.sourceID) || ids.contains(episode.destinationID);
        });
    if (suggestion.manualTiming
        && std::ranges::any_of(
            suggestion.manualTiming->evidenceIDs, [&ids](const std::string& id) { return ids.contains(id); }))
        suggestion.manualTiming.reset();
}

void removeObservationReferences(TaskMemory& memory, const std::unordered_set<std::string>& ids)
{
    if (ids.empty())
        return;
    const auto scrubVersions = [&ids](Opportunity& current, std::optional<Opportunity>& pending) {
        removeObservationReferences(current, ids);
        if (pending)
            removeObservationReferences(*pending, ids);
    };
    for (TaskMemory::Record& record : memory.records) {
        scrubVersions(record.current, record.pending);
        if (record.history)
            for (TaskMemory::ArchivedRevision& revision : *record.history)
                scrubVersions(revision.current, revision.pending);
    }
}

} // namespace skeinwell
