#include "SkeinwellCore/Review/AutomaticSuggestions.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"

namespace skeinwell::AutomaticSuggestions {
namespace {

using ManualWorkflowPresentation::ToolSpellings;

std::string toolRoleLine(const ToolSpellings& spellings, const ToolRole& role)
{
    return WorkflowRequirements::toolKey(spellings.canonical(role.tool)) + ':' + role.role;
}

bool hasToolRoles(const WorkflowGroup& group) { return group.toolRoles && !group.toolRoles->empty(); }

// The role lines of the suggestion's roles, leaving out file dialogs that
// were captured in place of a tool.
std::set<std::string> workingRoleLines(const Opportunity& suggestion)
{
    std::set<std::string> lines;
    if (!hasToolRoles(*suggestion.workflow))
        return lines;
    const ToolSpellings spellings(suggestion);
    for (const ToolRole& role : *suggestion.workflow->toolRoles)
        if (!ManualWorkflowPresentation::isDialog(role.tool))
            lines.insert(toolRoleLine(spellings, role));
    return lines;
}

std::set<std::string> fieldRules(const WorkflowGroup& group)
{
    std::set<std::string> rules;
    for (const FieldRelationship& relationship : group.fieldRelationships)
        rules.insert(fieldRule(relationship));
    return rules;
}

std::size_t sharedCount(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::size_t count = 0;
    for (const std::string& id : a)
        count += b.contains(id) ? 1 : 0;
    return count;
}

std::set<std::string> idSet(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

bool hasReadyGuide(const Opportunity& suggestion)
{
    return suggestion.researchedSetup && suggestion.researchedSetup->ready();
}

bool citesAny(const Opportunity& suggestion, const std::set<std::string>& ids)
{
    return std::any_of(suggestion.evidenceIDs.begin(), suggestion.evidenceIDs.end(),
        [&](const std::string& id) { return ids.contains(id); });
}

bool citesOutside(const Opportunity& suggestion, const std::set<std::string>& ids)
{
    return std::any_of(suggestion.evidenceIDs.begin(), suggestion.evidenceIDs.end(),
        [&](const std::string& id) { return !ids.contains(id); });
}

std::vector<std::string> retainedIDs(const std::vector<std::string>& ids, const std::set<std::string>& retaining)
{
    std::vector<std::string> kept;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(kept),
        [&](const std::string& id) { return retaining.contains(id); });
    return kept;
}

// Task memory's earlier version of a new suggestion: the first kept one with
// the same key or, when appending, the only guided one of the same observed
// work.
const Opportunity* earlierVersion(const std::vector<Opportunity>& kept, const std::vector<std::string>& keptKeys,
    const Opportunity& suggestion, const std::string& suggestionKey, bool append)
{
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (keptKeys[i] == suggestionKey)
            return &kept[i];
    if (!append)
        return nullptr;
    const Opportunity* match = nullptr;
    for (const Opportunity& candidate : kept) {
        if (!hasReadyGuide(candidate) || !sameObservedWork(candidate, suggestion))
            continue;
        if (match)
            return nullptr;
        match = &candidate;
    }
    return match;
}

} // namespace

std::string fieldRule(const FieldRelationship& relationship)
{
    return WorkflowRequirements::normalized(relationship.sourceField) + '|'
        + WorkflowRequirements::compact(relationship.sourceValue) + '|'
        + WorkflowRequirements::normalized(relationship.destinationField) + '|'
        + WorkflowRequirements::compact(relationship.destinationValue);
}

std::string key(const Opportunity& suggestion)
{
    const std::optional<WorkflowGroup>& group = suggestion.workflow;
    const std::optional<WorkflowHypothesis>& hypothesis = suggestion.hypothesis;
    std::string text = WorkflowRequirements::normalized(group ? group->task
            : hypothesis                                      ? hypothesis->pattern
                                                              : suggestion.summary);
    text += '\n';
    text += WorkflowRequirements::normalized(group ? group->outcome : hypothesis ? hypothesis->benefit : "");

    const ToolSpellings spellings(suggestion);
    std::vector<std::string> toolLines;
    if (group && hasToolRoles(*group))
        for (const ToolRole& role : *group->toolRoles)
            toolLines.push_back(toolRoleLine(spellings, role));
    else
        for (const std::string& tool : suggestion.tools)
            toolLines.push_back(WorkflowRequirements::toolKey(spellings.canonical(tool)));
    std::sort(toolLines.begin(), toolLines.end());

    std::vector<std::string> ruleLines;
    if (group)
        for (const FieldRelationship& relationship : group->fieldRelationships)
            ruleLines.push_back(fieldRule(relationship));
    std::sort(ruleLines.begin(), ruleLines.end());

    for (const std::vector<std::string>* lines : {&toolLines, &ruleLines})
        for (const std::string& line : *lines) {
            text += '\n';
            text += line;
        }
    return sha256Hex(text);
}

bool sameObservedWork(const Opportunity& a, const Opportunity& b)
{
    if (a.asksForClarification() || b.asksForClarification() || !a.workflow || !b.workflow)
        return false;

    const std::set<std::string> candidatesA = idSet(a.workflow->candidateIDs);
    const std::size_t sharedCandidates = sharedCount(candidatesA, idSet(b.workflow->candidateIDs));
    // At least 0.8 of a's candidates, compared in integers so that exactly
    // four in five passes.
    if (sharedCandidates < 2 || sharedCandidates * 5 < candidatesA.size() * 4)
        return false;

    if (sharedCount(idSet(a.evidenceIDs), idSet(b.evidenceIDs)) < 2)
        return false;

    const std::set<std::string> rolesA = workingRoleLines(a);
    if (rolesA.empty() || rolesA != workingRoleLines(b))
        return false;

    const std::set<std::string> rulesA = fieldRules(*a.workflow);
    const std::set<std::string> rulesB = fieldRules(*b.workflow);
    return std::includes(rulesA.begin(), rulesA.end(), rulesB.begin(), rulesB.end());
}

AnalysisResult publish(const AnalysisResult& result, const std::optional<AnalysisResult>& previous,
    const std::set<std::string>& retaining, bool append, const std::optional<std::set<std::string>>& reviewedIDs)
{
    std::vector<Opportunity> kept;
    if (previous)
        std::copy_if(previous->opportunities.begin(), previous->opportunities.end(), std::back_inserter(kept),
            [&](const Opportunity& suggestion) { return citesAny(suggestion, retaining); });
    std::vector<std::string> keptKeys;
    keptKeys.reserve(kept.size());
    for (const Opportunity& suggestion : kept)
        keptKeys.push_back(key(suggestion));

    std::vector<Opportunity> carried;
    std::vector<std::string> carriedKeys;
    if (append)
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (hasReadyGuide(kept[i]) || !reviewedIDs || citesOutside(kept[i], *reviewedIDs)) {
                carried.push_back(kept[i]);
                carriedKeys.push_back(keptKeys[i]);
            }

    for (const Opportunity& proposed : result.opportunities) {
        Opportunity suggestion = proposed;
        suggestion.evidenceIDs = retainedIDs(suggestion.evidenceIDs, retaining);
        const std::string suggestionKey = key(suggestion);

        Opportunity published;
        if (const Opportunity* earlier = earlierVersion(kept, keptKeys, suggestion, suggestionKey, append)) {
            published = *earlier;
            std::set<std::string> evidence(suggestion.evidenceIDs.begin(), suggestion.evidenceIDs.end());
            for (const std::string& id : retainedIDs(earlier->evidenceIDs, retaining))
                evidence.insert(id);
            published.evidenceIDs.assign(evidence.begin(), evidence.end());
            if (!hasReadyGuide(published)) {
                published.workflow = suggestion.workflow;
                published.hypothesis = suggestion.hypothesis;
            }
        } else {
            published = std::move(suggestion);
            published.id = std::string(idPrefix) + suggestionKey;
        }

        std::string publishedKey = key(published);
        std::size_t slot = 0;
        while (slot < carried.size() && carried[slot].id != published.id && carriedKeys[slot] != publishedKey)
            ++slot;
        if (slot < carried.size()) {
            carried[slot] = std::move(published);
            carriedKeys[slot] = std::move(publishedKey);
        } else {
            carried.push_back(std::move(published));
            carriedKeys.push_back(std::move(publishedKey));
        }
    }

    return AnalysisResult{
        .summary = result.summary, .opportunities = std::move(carried), .diagnostics = result.diagnostics};
}

} // namespace skeinwell::AutomaticSuggestions
