#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/BusinessKnowledge/BusinessNotes.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

namespace {

using R = WorkflowRequirements;
using Strings = std::vector<std::string>;

// Texts joined with U+0000 between neighbours; the NUL stays inside the
// string, so these never go near a C-string call.
std::string nulJoined(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (const std::string_view& part : parts) {
        if (&part != parts.begin())
            joined += '\0';
        joined += part;
    }
    return joined;
}

bool isReferenceRole(std::string_view role) { return role == "reference" || role == "both"; }
bool isDestinationRole(std::string_view role) { return role == "destination" || role == "both"; }

// A tool role of the group that is not a captured file dialog, with the
// forms of its tool name that the rules below compare.
struct KeptRole {
    const ToolRole* role;
    std::string canonicalKey; // toolKey of the canonical name
    std::string safeName;     // safe canonical name
};

class RequirementsBuilder {
public:
    RequirementsBuilder(const Opportunity& item, std::string_view accountScope, const BusinessMemory& memory)
        : m_item(item), m_group(item.workflow ? &*item.workflow : nullptr), m_spellings(item),
          m_accountScope(accountScope), m_memory(memory)
    {
        if (m_group && m_group->toolRoles)
            for (const ToolRole& role : *m_group->toolRoles)
                if (!ManualWorkflowPresentation::isDialog(role.tool)) {
                    const std::string canonical = m_spellings.canonical(role.tool);
                    m_keptRoles.push_back({&role, R::toolKey(canonical), safeCanonical(role.tool)});
                }
    }

    WorkflowRequirements build()
    {
        WorkflowRequirements r;
        // Only results make the scoped context count: without them the
        // version is 2 and the older notes-only context is used.
        const bool hasResults = m_group && m_group->requiredResults;
        if (hasResults)
            m_scoped = m_memory.scopedContext(m_item.id, m_item.tools, std::string(m_accountScope));
        r.snapshotVersion = !hasResults ? 2 : m_scoped.confirmedFacts.empty() ? 3 : 4;
        r.accountScope = m_accountScope.empty() ? std::string() : R::digest(m_accountScope);
        r.taskID = m_item.id;
        r.task = R::safe(m_group                ? m_group->task
                         : m_item.hypothesis ? m_item.hypothesis->pattern
                                             : m_item.summary);
        r.outcome = m_group ? R::safe(m_group->outcome) : std::string();
        r.manualWork = R::safe(m_item.summary);
        r.earlierProposalTrigger = R::safe(m_item.trigger);
        r.tools = tools();
        r.fieldMappings = fieldMappings();
        r.requiredResults = requiredResults(r.snapshotVersion, r.fieldMappings);
        if (m_group && m_group->unresolvedResults)
            r.unresolvedResults = safeUnique(*m_group->unresolvedResults);
        Strings doubts = {m_item.question, m_item.caveat};
        if (m_item.hypothesis)
            doubts.insert(doubts.end(), m_item.hypothesis->assumptions.begin(), m_item.hypothesis->assumptions.end());
        r.uncertainties = safeUnique(doubts);
        const std::string context = userContext(
            r.snapshotVersion == 2 ? m_memory.context(m_item.id, m_item.tools) : m_scoped.requirementsContext());
        r.userContext = R::safe(context);
        r.userContextHash = R::digest(R::compact(context));
        r.needsClarification = m_item.asksForClarification();
        return r;
    }

private:
    // Tool names repeat across roles, results and inputs; each is made safe once.
    const std::string& safeCanonical(const std::string& name) const
    {
        auto [slot, inserted] = m_safeCanonical.try_emplace(name);
        if (inserted)
            slot->second = R::safe(m_spellings.canonical(name));
        return slot->second;
    }

    static Strings safeUnique(const Strings& texts)
    {
        Strings safe;
        safe.reserve(texts.size());
        for (const std::string& text : texts)
            safe.push_back(R::safe(text));
        return R::unique(safe);
    }

    static void sortByToolAndRole(std::vector<R::Tool>& tools)
    {
        std::vector<std::pair<std::string, R::Tool>> keyed;
        keyed.reserve(tools.size());
        for (R::Tool& tool : tools)
            keyed.emplace_back(R::toolKey(tool.name) + ":" + tool.role, std::move(tool));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        tools.clear();
        for (auto& [key, tool] : keyed)
            tools.push_back(std::move(tool));
    }

    std::vector<R::Tool> tools() const
    {
        std::map<std::string, R::Tool> table;
        for (const KeptRole& kept : m_keptRoles) {
            std::string role = R::normalized(kept.role->role);
            R::Tool& tool = table[R::toolKey(kept.safeName) + ":" + role];
            Strings fields = std::move(tool.visibleFields);
            for (const std::string& field : kept.role->visibleFields)
                fields.push_back(R::safe(field));
            tool = {kept.safeName, std::move(role), R::unique(fields)};
        }
        if (table.empty())
            for (const std::string& name : m_item.tools)
                if (!ManualWorkflowPresentation::isDialog(name))
                    table[R::toolKey(name)] = {R::safe(name), "uncertain", {}};
        std::vector<R::Tool> out;
        out.reserve(table.size());
        for (auto& [key, tool] : table)
            out.push_back(std::move(tool));
        sortByToolAndRole(out);
        return out;
    }

    // The tools that own one side of a relationship: the side's candidate
    // roles that share evidence with it, or, when none does, the candidates
    // if they all name one tool.
    Strings owners(const Strings& evidenceIDs, bool (*isCandidate)(std::string_view)) const
    {
        const std::set<std::string_view> evidence(evidenceIDs.begin(), evidenceIDs.end());
        std::vector<const KeptRole*> candidates;
        std::vector<const KeptRole*> matching;
        for (const KeptRole& kept : m_keptRoles) {
            if (!isCandidate(kept.role->role))
                continue;
            candidates.push_back(&kept);
            const Strings& ids = kept.role->evidenceIDs;
            if (std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return evidence.contains(id); }))
                matching.push_back(&kept);
        }
        if (matching.empty()) {
            const bool oneTool = !candidates.empty()
                && std::all_of(candidates.begin(), candidates.end(),
                               [&](const KeptRole* c) { return c->canonicalKey == candidates.front()->canonicalKey; });
            if (oneTool)
                matching = std::move(candidates);
        }
        Strings names;
        names.reserve(matching.size());
        for (const KeptRole* kept : matching)
            names.push_back(kept->safeName);
        return R::unique(names);
    }

    static Strings sortedToolKeys(const Strings& tools)
    {
        Strings keys;
        keys.reserve(tools.size());
        for (const std::string& tool : tools)
            keys.push_back(R::toolKey(tool));
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    std::vector<R::FieldMapping> fieldMappings() const
    {
        std::map<std::string, R::FieldMapping> table;
        if (!m_group)
            return {};
        for (const FieldRelationship& relationship : m_group->fieldRelationships) {
            Strings sourceOwners = owners(relationship.sourceEvidenceIDs, isReferenceRole);
            Strings destinationOwners = owners(relationship.destinationEvidenceIDs, isDestinationRole);
            // The identity and the literal hash are taken of the texts as
            // seen, before redaction: two values that redact alike are still
            // two mappings.
            const std::string sourceValue = R::compact(relationship.sourceValue);
            const std::string destinationValue = R::compact(relationship.destinationValue);
            const nlohmann::json identity = {
                {"sourceField", R::normalized(relationship.sourceField)},
                {"sourceValue", sourceValue},
                {"destinationField", R::normalized(relationship.destinationField)},
                {"destinationValue", destinationValue},
                {"sourceTools", sortedToolKeys(sourceOwners)},
                {"destinationTools", sortedToolKeys(destinationOwners)},
            };
            std::string id = R::digest(JsonWriter::canonical().write(identity));
            R::FieldMapping mapping{
                .id = id,
                .sourceField = R::safe(relationship.sourceField),
                .sourceValue = R::safe(relationship.sourceValue),
                .destinationField = R::safe(relationship.destinationField),
                .destinationValue = R::safe(relationship.destinationValue),
                .relationship = R::safe(relationship.proposedRule),
                .sourceTools = std::move(sourceOwners),
                .destinationTools = std::move(destinationOwners),
                .literalValueHash = R::digest(nulJoined({sourceValue, destinationValue})),
            };
            table.insert_or_assign(std::move(id), std::move(mapping));
        }
        std::vector<R::FieldMapping> out;
        out.reserve(table.size());
        for (auto& [id, mapping] : table)
            out.push_back(std::move(mapping));
        return out;
    }

    // The forms of a mapping that results are matched against.
    struct MappingForms {
        const R::FieldMapping* mapping;
        Strings destinationToolKeys;
        std::string destinationValue; // compact
        std::string destinationField; // normalized
        std::string sourceMeaning;
    };

    static std::vector<MappingForms> mappingForms(const std::vector<R::FieldMapping>& mappings)
    {
        std::vector<MappingForms> forms;
        forms.reserve(mappings.size());
        for (const R::FieldMapping& mapping : mappings)
            forms.push_back({&mapping, sortedToolKeys(mapping.destinationTools), R::compact(mapping.destinationValue),
                             R::normalized(mapping.destinationField), R::fieldMeaning(mapping.sourceField)});
        return forms;
    }

    // Ids of the mappings that deliver the result, ascending (the mappings
    // are walked in id order). A tag result also takes a mapping into a
    // tags field whose source field means the same as the result's field.
    static Strings sourceMappingIDs(const R::RequiredResult& result, const std::vector<MappingForms>& forms)
    {
        const std::string toolKey = R::toolKey(result.destinationTool);
        const std::string value = R::compact(result.value);
        const std::string field = R::normalized(result.field);
        std::optional<std::string> meaning;
        Strings ids;
        for (const MappingForms& m : forms) {
            if (std::find(m.destinationToolKeys.begin(), m.destinationToolKeys.end(), toolKey)
                    == m.destinationToolKeys.end()
                || m.destinationValue != value)
                continue;
            bool sameField = m.destinationField == field;
            if (!sameField && result.kind == "tag" && (m.destinationField == "tag" || m.destinationField == "tags")) {
                if (!meaning)
                    meaning = R::fieldMeaning(result.field);
                sameField = m.sourceMeaning == *meaning;
            }
            if (sameField)
                ids.push_back(m.mapping->id);
        }
        return ids;
    }

    static std::string inputID(std::string_view tool, std::string_view field)
    {
        return R::digest(nulJoined({R::toolKey(tool), R::normalized(field)}));
    }

    std::vector<R::RequiredResult::SourceInput> evidenceInputs(const WorkflowResult& result) const
    {
        std::vector<R::RequiredResult::SourceInput> inputs;
        if (!result.sourceInputs)
            return inputs;
        for (const WorkflowResult::Input& input : *result.sourceInputs) {
            std::string tool = safeCanonical(input.tool);
            std::string field = R::safe(input.field);
            std::string id = inputID(tool, field);
            inputs.push_back({std::move(id), std::move(tool), std::move(field), R::unique(input.evidenceIDs), std::nullopt});
        }
        std::stable_sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return inputs;
    }

    // The one source the owner confirmed for a result that the evidence
    // left without one; none when the answers disagree.
    std::optional<R::RequiredResult::SourceInput> ownerConfirmedInput(const R::RequiredResult& result) const
    {
        const std::string toolKey = R::toolKey(result.destinationTool);
        const std::string meaning = R::fieldMeaning(result.field);
        const BusinessFact* first = nullptr;
        std::set<std::string> sources;
        for (const BusinessFact& fact : m_scoped.confirmedFacts) {
            if (!fact.isOwnerConfirmed() || fact.kind != BusinessFact::Kind::workflowAnswer
                || fact.source != BusinessFact::Source::workflowAnswer || fact.workflowID != m_item.id
                || fact.accountScope != m_accountScope || !fact.inputBinding)
                continue;
            const BusinessFact::InputBinding& b = *fact.inputBinding;
            if (b.resultID != result.id || R::toolKey(b.destinationTool) != toolKey
                || R::fieldMeaning(b.destinationField) != meaning || R::fieldMeaning(b.sourceField) != meaning)
                continue;
            const std::string sourceKey = R::toolKey(b.sourceTool);
            const bool observedSource = std::any_of(m_keptRoles.begin(), m_keptRoles.end(), [&](const KeptRole& kept) {
                return isReferenceRole(kept.role->role) && kept.canonicalKey == sourceKey;
            });
            if (!observedSource)
                continue;
            if (!first)
                first = &fact;
            sources.insert(nulJoined({sourceKey, R::fieldMeaning(b.sourceField)}));
        }
        if (sources.size() != 1)
            return std::nullopt;
        const BusinessFact::InputBinding& b = *first->inputBinding;
        std::string tool = R::safe(b.sourceTool);
        std::string field = R::safe(b.sourceField);
        std::string id = inputID(tool, field);
        return R::RequiredResult::SourceInput{std::move(id), std::move(tool), std::move(field), {}, first->id};
    }

    std::vector<R::RequiredResult> requiredResults(std::int64_t version, const std::vector<R::FieldMapping>& mappings) const
    {
        if (!m_group || !m_group->requiredResults)
            return {};
        const std::vector<MappingForms> forms = mappingForms(mappings);
        std::map<std::string, R::RequiredResult> table;
        for (const WorkflowResult& given : *m_group->requiredResults) {
            R::RequiredResult result;
            result.kind = given.kind;
            result.destinationTool = safeCanonical(given.destinationTool);
            result.field = R::safe(given.field);
            result.value = R::safe(given.value);
            result.requirement = R::safe(given.requirement);
            result.id = R::digest(nulJoined({result.kind, R::toolKey(result.destinationTool), R::normalized(result.field),
                                             R::compact(result.value), R::normalized(result.requirement)}));
            result.sourceMappingIDs = sourceMappingIDs(result, forms);
            result.sourceInputs = evidenceInputs(given);
            if (version == 4 && result.sourceMappingIDs.empty() && result.sourceInputs.empty()
                && (result.kind == "tag" || result.kind == "field"))
                if (std::optional<R::RequiredResult::SourceInput> confirmed = ownerConfirmedInput(result))
                    result.sourceInputs.push_back(std::move(*confirmed));
            Strings evidence;
            if (const auto earlier = table.find(result.id); earlier != table.end())
                evidence = std::move(earlier->second.evidenceIDs);
            evidence.insert(evidence.end(), given.evidenceIDs.begin(), given.evidenceIDs.end());
            result.evidenceIDs = R::unique(evidence);
            std::string id = result.id;
            table.insert_or_assign(std::move(id), std::move(result));
        }
        std::vector<R::RequiredResult> out;
        out.reserve(table.size());
        for (auto& [id, result] : table)
            out.push_back(std::move(result));
        return out;
    }

    // The context text without the lines that only say which workflow an
    // answer belongs to.
    static std::string userContext(std::string_view text)
    {
        std::string joined;
        bool first = true;
        for (std::string_view line : BusinessNotes::linesAtLineBreaks(text)) {
            if (line.starts_with(BusinessNotes::workflowContextPrefix))
                continue;
            if (!first)
                joined += '\n';
            first = false;
            joined += line;
        }
        return joined;
    }

    const Opportunity& m_item;
    const WorkflowGroup* m_group;
    const ManualWorkflowPresentation::ToolSpellings m_spellings;
    const std::string_view m_accountScope;
    const BusinessMemory& m_memory;
    std::vector<KeptRole> m_keptRoles;
    BusinessMemory::Context m_scoped;
    mutable std::map<std::string, std::string> m_safeCanonical;
};

} // namespace

WorkflowRequirements buildWorkflowRequirements(const Opportunity& item, std::string_view memory,
    std::string_view accountScope, const BusinessMemory* businessMemory)
{
    // The stand-in's update time is never read; a fixed value keeps the
    // build free of the clock.
    const BusinessMemory notesOnly{.notes = std::string(memory), .updatedAt = Date{0}, .facts = std::nullopt};
    return RequirementsBuilder(item, accountScope, businessMemory ? *businessMemory : notesOnly).build();
}

} // namespace skeinwell
