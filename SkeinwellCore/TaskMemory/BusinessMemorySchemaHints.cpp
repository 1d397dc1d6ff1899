// Tentative hints about the fields of the owner's source tools, learned from
// the labels the observations a review cited show on screen.
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"

namespace skeinwell {

namespace {

constexpr std::size_t maximumHintsPerCall = 16;
constexpr std::size_t maximumHintLabelCharacters = 60;
constexpr std::size_t maximumHintToolCharacters = 100;
constexpr std::size_t maximumHintEvidenceIDs = 8;
constexpr std::string_view hintKeyPrefix = "observed-field-";
constexpr std::string_view hintSourceReference = "Observed source field label";
constexpr std::string_view editableControlRoles[] = {"textField", "textArea", "comboBox", "popup"};

// A letter, then only letters, combining marks, spaces, underscores and
// hyphens: a label, not a value or a sentence.
const Regex& hintLabelShape()
{
    static const Regex pattern("^[\\p{L}][\\p{L}\\p{M} _-]*$");
    return pattern;
}

// A field the review says a workflow reads from a source tool.
struct HintFieldCandidate {
    const std::string* tool;
    const std::string* field;
    const std::vector<std::string>* evidenceIDs;
};

bool isHintSourceRole(const ToolRole& role) { return role.role == "reference" || role.role == "both"; }

bool citesAnyOf(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return std::any_of(
        a.begin(), a.end(), [&](const std::string& id) { return std::find(b.begin(), b.end(), id) != b.end(); });
}

// The inputs of the required results first, then the source side of each
// field relationship whose screens one source tool alone cites.
std::vector<HintFieldCandidate> hintHintFieldCandidates(
    const WorkflowGroup& group, const std::vector<const ToolRole*>& sourceRoles)
{
    std::vector<HintFieldCandidate> candidates;
    if (group.requiredResults)
        for (const WorkflowResult& result : *group.requiredResults)
            if (result.sourceInputs)
                for (const WorkflowResult::Input& input : *result.sourceInputs)
                    candidates.push_back({&input.tool, &input.field, &input.evidenceIDs});
    for (const FieldRelationship& relationship : group.fieldRelationships) {
        const ToolRole* first = nullptr;
        std::set<std::string> keys;
        for (const ToolRole* role : sourceRoles)
            if (citesAnyOf(role->evidenceIDs, relationship.sourceEvidenceIDs)) {
                first = first ? first : role;
                keys.insert(WorkflowRequirements::toolKey(role->tool));
            }
        if (keys.size() == 1)
            candidates.push_back({&first->tool, &relationship.sourceField, &relationship.sourceEvidenceIDs});
    }
    return candidates;
}

bool isEditableControlRole(std::string_view role)
{
    return std::find(std::begin(editableControlRoles), std::end(editableControlRoles), role)
        != std::end(editableControlRoles);
}

// One call's learning: the working memory and the keys made so far, with
// what the checks work out about labels and observations kept for the call
// (each label's expression compiled once, each observation's controls
// sanitised once), since reviews cite the same screens for many fields.
class SchemaHintLearner {
public:
    SchemaHintLearner(const BusinessMemory& memory, ActivityView entries, const std::string& accountScope,
        const BusinessMemory::FactIDSource& newFactID)
        : m_working(memory), m_accountScope(accountScope), m_newFactID(newFactID)
    {
        for (const Activity& entry : entries)
            m_byID.try_emplace(entry.id, &entry);
    }

    void learnFrom(const Opportunity& suggestion)
    {
        const WorkflowGroup& group = *suggestion.workflow;
        std::vector<const ToolRole*> sourceRoles;
        if (group.toolRoles)
            for (const ToolRole& role : *group.toolRoles)
                if (isHintSourceRole(role))
                    sourceRoles.push_back(&role);
        const ManualWorkflowPresentation::ToolSpellings spellings(suggestion);
        for (const HintFieldCandidate& candidate : hintHintFieldCandidates(group, sourceRoles))
            consider(candidate, spellings, sourceRoles);
    }

    BusinessMemory result() && { return std::move(m_working); }

private:
    // The checks run cheapest first: lengths, shape and redaction before any
    // lookup, the search of screen text last.
    void consider(const HintFieldCandidate& candidate, const ManualWorkflowPresentation::ToolSpellings& spellings,
        const std::vector<const ToolRole*>& sourceRoles)
    {
        const std::string label = Text::trimmed(*candidate.field);
        const std::string tool = spellings.canonical(*candidate.tool);
        if (m_keys.size() >= maximumHintsPerCall || label.empty()
            || Text::graphemeCount(label) > maximumHintLabelCharacters
            || Text::graphemeCount(tool) > maximumHintToolCharacters)
            return;
        if (!hintLabelShape().fullMatch(label) || Privacy::redact(label) != label || Privacy::redact(tool) != tool)
            return;
        const std::string toolKey = WorkflowRequirements::toolKey(tool);
        const auto matched = std::find_if(sourceRoles.begin(), sourceRoles.end(),
            [&](const ToolRole* role) { return WorkflowRequirements::toolKey(role->tool) == toolKey; });
        if (matched == sourceRoles.end())
            return;
        const std::vector<std::string>& evidence = *candidate.evidenceIDs;
        const std::vector<std::string>& cited = (*matched)->evidenceIDs;
        if (evidence.empty() || std::any_of(evidence.begin(), evidence.end(), [&](const std::string& id) {
                return std::find(cited.begin(), cited.end(), id) == cited.end();
            }))
            return;
        const std::set<std::string> distinctIDs(evidence.begin(), evidence.end());
        std::vector<const Activity*> found;
        for (const std::string& id : distinctIDs)
            if (const auto entry = m_byID.find(id); entry != m_byID.end())
                found.push_back(entry->second);
        if (found.size() != distinctIDs.size())
            return;
        const std::string normalizedLabel = BusinessFact::normalized(label);
        std::string key = std::string(hintKeyPrefix) + BusinessFact::digest(toolKey + '\0' + normalizedLabel);
        // A key made already refuses the candidate whatever the screens
        // show, so it is asked before searching them.
        if (m_keys.contains(key))
            return;
        if (std::none_of(found.begin(), found.end(),
                [&](const Activity* observation) { return hasSourceLabel(label, normalizedLabel, *observation); }))
            return;
        m_keys.insert(key);
        record(std::move(key), tool, label, distinctIDs, found);
    }

    void record(std::string key, const std::string& tool, const std::string& label,
        const std::set<std::string>& distinctIDs, const std::vector<const Activity*>& found)
    {
        // A set iterates in byte order, which for UTF-8 is code-point order.
        std::vector<std::string> evidence(distinctIDs.begin(), distinctIDs.end());
        evidence.resize(std::min(evidence.size(), maximumHintEvidenceIDs));
        const auto [earliest, latest] = std::minmax_element(found.begin(), found.end(),
            [](const Activity* a, const Activity* b) { return a->timestamp < b->timestamp; });
        try {
            const BusinessFact hint{
                .id = m_newFactID ? m_newFactID() : Random::uuidLower(),
                .key = std::move(key),
                .kind = BusinessFact::Kind::observationHint,
                .statement = tool + " has a field labelled \u201C" + label + "\u201D.",
                .tools = {tool},
                .workflowID = std::nullopt,
                .accountScope = m_accountScope,
                .source = BusinessFact::Source::observedSchema,
                .sourceReference = std::string(hintSourceReference),
                .evidenceIDs = std::move(evidence),
                .createdAt = (*earliest)->timestamp,
                .lastConfirmedAt = (*latest)->timestamp,
                .status = BusinessFact::Status::tentative,
            };
            m_working = m_working.recording(hint, m_newFactID);
        } catch (const std::exception&) {
            // A hint the memory refuses (or that gets no id) is simply not
            // learned; the key stays counted.
        }
    }

    // Whether the observation shows `label` as a field: a screen line
    // "Label:" (or with a full-width colon) in any letter case, or an
    // editable control labelled so whose value is not just its label again.
    bool hasSourceLabel(const std::string& label, const std::string& normalizedLabel, const Activity& observation)
    {
        if (labelLinePattern(label).search(observation.text))
            return true;
        if (!observation.controls)
            return false;
        const std::vector<ObservationControl>& sanitized = sanitizedControlsOf(observation);
        const bool labelled = std::any_of(sanitized.begin(), sanitized.end(), [&](const ObservationControl& control) {
            if (!isEditableControlRole(control.role))
                return false;
            const std::string controlLabel = BusinessFact::normalized(control.label.value_or(""));
            return controlLabel == normalizedLabel
                && BusinessFact::normalized(control.value.value_or("")) != controlLabel;
        });
        return labelled && keepsControls(observation);
    }

    // "Label:" at the start of a line, ignoring case; the label is screen or
    // model text, so every metacharacter of it is escaped.
    const Regex& labelLinePattern(const std::string& label)
    {
        auto [slot, inserted] = m_labelLines.try_emplace(label, nullptr);
        if (inserted)
            slot->second
                = std::make_unique<Regex>("(?m)^\\s*" + Regex::escape(label) + "\\s*[:\uFF1A]", Regex::caseInsensitive);
        return *slot->second;
    }

    // The observation's controls are its stored ones sanitised, or none at
    // all when the observation is withheld from review. Telling that reads
    // the whole screen text, so it is asked only once a control would count,
    // and both answers are kept for the call.
    const std::vector<ObservationControl>& sanitizedControlsOf(const Activity& observation)
    {
        ObservationControls& known = m_controls[&observation];
        if (!known.sanitized)
            known.sanitized = ObservationContext::sanitizedControls(*observation.controls);
        return *known.sanitized;
    }

    bool keepsControls(const Activity& observation)
    {
        ObservationControls& known = m_controls[&observation];
        if (!known.kept)
            known.kept = !ObservationContext::controls(observation).empty();
        return *known.kept;
    }

    struct ObservationControls {
        std::optional<std::vector<ObservationControl>> sanitized;
        std::optional<bool> kept;
    };

    BusinessMemory m_working;
    const std::string& m_accountScope;
    const BusinessMemory::FactIDSource& m_newFactID;
    std::unordered_map<std::string_view, const Activity*> m_byID;
    std::set<std::string> m_keys;
    std::map<std::string, std::unique_ptr<Regex>> m_labelLines;
    std::unordered_map<const Activity*, ObservationControls> m_controls;
};

} // namespace

BusinessMemory learningSchemaHints(const BusinessMemory& memory, const AnalysisResult& result, ActivityView entries,
    const std::string& accountScope, const BusinessMemory::FactIDSource& newFactID)
{
    if (accountScope.empty())
        return memory;
    SchemaHintLearner learner(memory, entries, accountScope, newFactID);
    for (const Opportunity& suggestion : result.opportunities)
        if (suggestion.workflow)
            learner.learnFrom(suggestion);
    return std::move(learner).result();
}

} // namespace skeinwell
