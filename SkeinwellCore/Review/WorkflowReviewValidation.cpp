#include "SkeinwellCore/Review/WorkflowReviewValidation.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

namespace {

constexpr std::string_view incompleteGroupMessage = "A workflow group lacked its task, outcome, distinction or valid "
                                                    "screen references. No report was replaced; try again.";
constexpr std::string_view resultLimitMessage
    = "The workflow result details exceeded the review limit. No report was replaced.";
constexpr std::string_view unretainedCandidateReason
    = "Grouping did not retain this candidate; no supported group was supplied for it.";
constexpr std::string_view overlapNote = "Some extraction candidates contributed to more than one outcome; review the "
                                         "recorded distinctions.";

// What the checks read of one observation, worked out at most once per
// call: the screen text is long and read by many checks.
struct ReviewedEntry {
    const Activity* activity;
    std::optional<std::string_view> role;
    std::optional<std::string> surface;
    std::optional<std::string> screen;      // whitespace-collapsed, precomposed
    std::optional<std::string> lowerScreen; // lower-cased first
};

// The review's observations, keyed by id (the first of a repeated id wins).
class ReviewEvidence {
public:
    explicit ReviewEvidence(ActivityView entries)
    {
        m_entries.reserve(entries.size());
        for (const Activity& entry : entries)
            if (m_index.emplace(entry.id, m_entries.size()).second)
                m_entries.push_back({&entry, {}, {}, {}, {}});
    }

    // Only the cited observations are ever classified.
    ReviewedEntry* find(std::string_view id)
    {
        const auto found = m_index.find(id);
        return found == m_index.end() ? nullptr : &m_entries[found->second];
    }

    // Cited, and every citation names a reviewable observation.
    bool grounded(const std::vector<std::string>& ids)
    {
        return !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            ReviewedEntry* entry = find(id);
            return entry && roleOf(*entry) != EvidencePolicy::excluded;
        });
    }

    // The value shows on one of the cited screens, letter case included.
    bool hasValue(std::string_view value, const std::vector<std::string>& ids)
    {
        return shows(Text::nfc(Text::collapsedWhitespace(value)), ids, false);
    }

    // The label shows on one of the cited screens, in any letter case.
    bool hasLabel(std::string_view label, const std::vector<std::string>& ids)
    {
        return shows(Text::nfc(Text::collapsedWhitespace(Text::lowercased(label))), ids, true);
    }

    // True when every id is the role's own evidence and names an observation
    // that may show the role's tool: one of another product's named surfaces
    // cannot. (The checks that follow need the ids grounded, so an empty
    // list never passes here.)
    bool isFullScope(const std::vector<std::string>& ids, const ToolRole& role)
    {
        if (ids.empty())
            return false;
        const std::string& roleKey = toolKey(role.tool);
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
            if (std::find(role.evidenceIDs.begin(), role.evidenceIDs.end(), id) == role.evidenceIDs.end())
                return false;
            ReviewedEntry* entry = find(id);
            if (!entry)
                return false;
            const std::string& surface = surfaceOf(*entry);
            return !EvidencePolicy::isNamedSurface(surface) || toolKey(surface) == roleKey;
        });
    }

    const std::string& toolKey(const std::string& name)
    {
        auto found = m_toolKeys.find(name);
        if (found == m_toolKeys.end())
            found = m_toolKeys.emplace(name, WorkflowRequirements::toolKey(name)).first;
        return found->second;
    }

private:
    bool shows(const std::string& needle, const std::vector<std::string>& ids, bool ignoringCase)
    {
        if (needle.empty() || !grounded(ids))
            return false;
        return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
            return screenOf(*find(id), ignoringCase).find(needle) != std::string::npos;
        });
    }

    const std::string& screenOf(ReviewedEntry& entry, bool lowered)
    {
        std::optional<std::string>& cached = lowered ? entry.lowerScreen : entry.screen;
        if (!cached) {
            std::string screen = entry.activity->text + "\n" + ObservationContext::exclusionText(*entry.activity);
            if (lowered)
                screen = Text::lowercased(screen);
            cached = Text::nfc(Text::collapsedWhitespace(screen));
        }
        return *cached;
    }

    std::string_view roleOf(ReviewedEntry& entry)
    {
        if (!entry.role)
            entry.role = EvidencePolicy::role(*entry.activity);
        return *entry.role;
    }

    const std::string& surfaceOf(ReviewedEntry& entry)
    {
        if (!entry.surface)
            entry.surface = EvidencePolicy::surface(*entry.activity, roleOf(entry));
        return *entry.surface;
    }

    std::vector<ReviewedEntry> m_entries;
    std::unordered_map<std::string_view, std::size_t> m_index;
    std::map<std::string, std::string, std::less<>> m_toolKeys;
};

bool suppliesSources(const ToolRole& role) { return role.role == "reference" || role.role == "both"; }
bool receivesResults(const ToolRole& role) { return role.role == "destination" || role.role == "both"; }

std::vector<std::string> sortedUniqueTexts(std::vector<std::string> ids)
{
    std::sort(ids.begin(), ids.end()); // byte order of UTF-8 is code-point order
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool longerThan(std::string_view text, std::size_t limit) { return Text::graphemeCount(text) > limit; }

bool exceedsLimits(const std::vector<WorkflowResult>& results)
{
    if (results.size() > WorkflowGroup::maximumRequiredResults)
        return true;
    return std::any_of(results.begin(), results.end(), [](const WorkflowResult& result) {
        constexpr std::size_t name = WorkflowResult::maximumNameLength;
        if (longerThan(result.destinationTool, name) || longerThan(result.field, name) || longerThan(result.value, name)
            || longerThan(result.requirement, WorkflowResult::maximumRequirementLength)
            || result.evidenceIDs.size() > WorkflowResult::maximumEvidenceIDs)
            return true;
        if (!result.sourceInputs)
            return false;
        if (result.sourceInputs->size() > WorkflowResult::maximumSourceInputs)
            return true;
        return std::any_of(result.sourceInputs->begin(), result.sourceInputs->end(), [](const WorkflowResult::Input& in) {
            return longerThan(in.tool, name) || longerThan(in.field, name)
                || in.evidenceIDs.size() > WorkflowResult::maximumEvidenceIDs;
        });
    });
}

// The checks of one group against the screens it cites, counting what they
// remove.
class GroupValidation {
public:
    GroupValidation(ReviewEvidence& evidence, std::size_t& removedMappings, std::size_t& removedResults)
        : m_evidence(evidence), m_removedMappings(removedMappings), m_removedResults(removedResults)
    {
    }

    void validate(WorkflowGroup& group, ActivityView entries)
    {
        if (group.task.empty() || group.outcome.empty() || group.groupingReason.empty()
            || group.distinctFromOtherGroups.empty() || !m_evidence.grounded(group.evidenceIDs))
            throw AnalysisError(std::string(incompleteGroupMessage));

        std::vector<ToolRole> roles;
        for (const ToolRole& role : group.toolRoles.value_or(std::vector<ToolRole>{}))
            if (std::optional<ToolRole> grounded = role.grounded(entries))
                roles.push_back(std::move(*grounded));
        group.toolRoles = roles;
        m_roles = &*group.toolRoles;

        std::vector<std::string> evidence = group.evidenceIDs;
        for (const ToolRole& role : roles)
            evidence.insert(evidence.end(), role.evidenceIDs.begin(), role.evidenceIDs.end());
        group.evidenceIDs = sortedUniqueTexts(std::move(evidence));

        keepSupportedRelationships(group);
        if (group.requiredResults)
            keepSupportedResults(group);
    }

private:
    void keepSupportedRelationships(WorkflowGroup& group)
    {
        const bool byRoles = group.requiredResults.has_value();
        std::vector<FieldRelationship> kept;
        for (FieldRelationship& relationship : group.fieldRelationships) {
            if (byRoles ? supportedByRoles(relationship) : supportedByScreens(relationship))
                kept.push_back(std::move(relationship));
            else
                ++m_removedMappings;
        }
        group.fieldRelationships = std::move(kept);
    }

    // Groups written before tool roles existed are checked on their screens alone.
    bool supportedByScreens(const FieldRelationship& relationship)
    {
        return m_evidence.hasValue(relationship.sourceValue, relationship.sourceEvidenceIDs)
            && m_evidence.hasValue(relationship.destinationValue, relationship.destinationEvidenceIDs);
    }

    bool supportedByRoles(const FieldRelationship& relationship)
    {
        const std::vector<std::string>& source = relationship.sourceEvidenceIDs;
        const std::vector<std::string>& destination = relationship.destinationEvidenceIDs;
        const bool sourceShown = std::any_of(m_roles->begin(), m_roles->end(), [&](const ToolRole& role) {
            return suppliesSources(role) && m_evidence.isFullScope(source, role)
                && m_evidence.hasLabel(relationship.sourceField, source)
                && m_evidence.hasValue(relationship.sourceValue, source);
        });
        return sourceShown && std::any_of(m_roles->begin(), m_roles->end(), [&](const ToolRole& role) {
            return receivesResults(role) && m_evidence.isFullScope(destination, role)
                && m_evidence.hasValue(relationship.destinationValue, destination);
        });
    }

    void keepSupportedResults(WorkflowGroup& group)
    {
        if (exceedsLimits(*group.requiredResults))
            throw AnalysisError(std::string(resultLimitMessage));
        std::vector<WorkflowResult> kept;
        std::vector<std::string> unresolved = group.unresolvedResults.value_or(std::vector<std::string>{});
        for (WorkflowResult& result : *group.requiredResults) {
            if (isSupported(result)) {
                keepSupportedInputs(result);
                kept.push_back(std::move(result));
            } else {
                ++m_removedResults;
                unresolved.push_back(result.field);
            }
        }
        group.requiredResults = std::move(kept);
        group.unresolvedResults = sortedUniqueTexts(std::move(unresolved));
    }

    bool isSupported(const WorkflowResult& result)
    {
        const bool knownKind = std::find(std::begin(WorkflowResult::kinds), std::end(WorkflowResult::kinds), result.kind)
            != std::end(WorkflowResult::kinds);
        return knownKind && !Text::isWhitespaceOnly(result.field) && !Text::isWhitespaceOnly(result.requirement)
            && m_evidence.grounded(result.evidenceIDs)
            && std::any_of(m_roles->begin(), m_roles->end(), [&](const ToolRole& role) { return supports(role, result); });
    }

    bool supports(const ToolRole& role, const WorkflowResult& result)
    {
        return receivesResults(role)
            && m_evidence.toolKey(role.tool) == m_evidence.toolKey(result.destinationTool)
            && m_evidence.isFullScope(result.evidenceIDs, role) && m_evidence.grounded(result.evidenceIDs)
            && (result.value.empty() || m_evidence.hasValue(result.value, result.evidenceIDs));
    }

    void keepSupportedInputs(WorkflowResult& result)
    {
        if (!result.sourceInputs)
            return;
        std::erase_if(*result.sourceInputs, [&](const WorkflowResult::Input& input) {
            return std::none_of(m_roles->begin(), m_roles->end(), [&](const ToolRole& role) {
                return suppliesSources(role) && m_evidence.toolKey(role.tool) == m_evidence.toolKey(input.tool)
                    && m_evidence.isFullScope(input.evidenceIDs, role)
                    && m_evidence.hasLabel(input.field, input.evidenceIDs);
            });
        });
    }

    ReviewEvidence& m_evidence;
    std::size_t& m_removedMappings;
    std::size_t& m_removedResults;
    const std::vector<ToolRole>* m_roles = nullptr;
};

std::set<std::string> fragmentSet(
    std::span<const Opportunity> candidates, const std::optional<std::set<std::string>>& fragmentIDs)
{
    if (fragmentIDs)
        return *fragmentIDs;
    std::set<std::string> ids;
    for (const Opportunity& candidate : candidates)
        ids.insert(candidate.id);
    return ids;
}

// Every fragment is accounted for: in a group, among the answer's own
// discarded candidates, or discarded here.
std::vector<WorkflowReview::DiscardedCandidate> accountedDiscards(const std::vector<WorkflowReview::DiscardedCandidate>& answered,
    const std::set<std::string>& fragments, const std::set<std::string>& grouped)
{
    std::vector<WorkflowReview::DiscardedCandidate> discarded;
    std::set<std::string_view> mentioned;
    for (const WorkflowReview::DiscardedCandidate& candidate : answered)
        if (fragments.contains(candidate.candidateID) && !grouped.contains(candidate.candidateID)) {
            discarded.push_back(candidate);
            mentioned.insert(candidate.candidateID);
        }
    for (const std::string& id : fragments)
        if (!grouped.contains(id) && !mentioned.contains(id))
            discarded.push_back({.candidateID = id, .reason = std::string(unretainedCandidateReason)});
    return discarded;
}

} // namespace

WorkflowReview validated(const WorkflowReview& answer, std::span<const Opportunity> candidates,
    const std::optional<std::set<std::string>>& fragmentIDs, ActivityView entries)
{
    const std::set<std::string> fragments = fragmentSet(candidates, fragmentIDs);
    WorkflowReview review{.summary = answer.summary, .groups = answer.groups, .discardedCandidates = {}};

    std::set<std::string> grouped;
    bool overlapping = false;
    for (std::size_t i = 0; i < review.groups.size(); ++i) {
        WorkflowGroup& group = review.groups[i];
        group.id = "workflow-" + Text::decimal(static_cast<std::int64_t>(i + 1));
        std::erase_if(group.candidateIDs, [&](const std::string& id) { return !fragments.contains(id); });
        group.candidateIDs = sortedUniqueTexts(std::move(group.candidateIDs));
        for (const std::string& id : group.candidateIDs)
            overlapping |= !grouped.insert(id).second;
    }
    review.discardedCandidates = accountedDiscards(answer.discardedCandidates, fragments, grouped);

    ReviewEvidence evidence(entries);
    std::size_t removedMappings = 0;
    std::size_t removedResults = 0;
    GroupValidation validation(evidence, removedMappings, removedResults);
    for (WorkflowGroup& group : review.groups)
        validation.validate(group, entries);

    // The model's own words may repeat what a screen showed, and they go on
    // into the design requests and the saved result.
    for (WorkflowGroup& group : review.groups) {
        for (std::string* text : {&group.task, &group.outcome, &group.groupingReason, &group.distinctFromOtherGroups})
            *text = Privacy::redact(*text);
        if (group.toolRoles)
            for (ToolRole& role : *group.toolRoles)
                role.observation = Privacy::redact(role.observation);
    }
    std::string& summary = review.summary = Privacy::redact(review.summary);
    if (removedMappings > 0)
        summary.append(" Removed ")
            .append(Text::decimal(static_cast<std::int64_t>(removedMappings)))
            .append(" field mappings whose values or references were not supported by their cited screens; "
                    "workflow evidence is checked separately.");
    if (removedResults > 0)
        summary.append(" Removed ")
            .append(Text::decimal(static_cast<std::int64_t>(removedResults)))
            .append(" destination results without supported values, tools or screen references.");
    if (overlapping)
        summary.append(" ").append(overlapNote);
    return review;
}

} // namespace skeinwell
