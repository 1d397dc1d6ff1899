#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"

namespace skeinwell {
namespace {

using Step = ResearchedSetup::Step;
using RequiredResult = WorkflowRequirements::RequiredResult;
using SourceInput = RequiredResult::SourceInput;
using CheckOutcome = std::optional<std::string_view>;

// Calls and bindings one origin search may spend on one source input.
constexpr int originSearchBudget = 512;

bool isDestinationToolRole(std::string_view role) { return role == "destination" || role == "both"; }
bool isReferenceToolRole(std::string_view role) { return role == "reference"; }
bool isTagLikeResult(const RequiredResult& result) { return result.kind == "tag" || result.kind == "field"; }

// Names and labels are mentioned ignoring case; values keep it.
bool mentionsLabel(std::string_view needle, std::string_view haystack)
{
    return WorkflowRequirements::contains(needle, haystack, false);
}
bool mentionsValue(std::string_view needle, std::string_view haystack)
{
    return WorkflowRequirements::contains(needle, haystack, true);
}

bool sameCompactForm(std::string_view a, std::string_view b)
{
    return WorkflowRequirements::compact(a) == WorkflowRequirements::compact(b);
}

bool anyWithCompactForm(std::span<const std::string> texts, std::string_view text)
{
    const std::string wanted = WorkflowRequirements::compact(text);
    return std::ranges::any_of(
        texts, [&](const std::string& each) { return WorkflowRequirements::compact(each) == wanted; });
}

bool listsExactly(std::span<const std::string> texts, std::string_view text)
{
    return std::ranges::find(texts, text) != texts.end();
}

// A page's lines followed by its inputs: where an instruction has to stand.
std::vector<std::string> linesThenInputs(const Step& step)
{
    std::vector<std::string> out = step.lines;
    out.insert(out.end(), step.inputs.begin(), step.inputs.end());
    return out;
}

bool carriesInstruction(const Step& page, std::string_view instruction)
{
    const std::vector<std::string> copy = linesThenInputs(page);
    return !copy.empty() && anyWithCompactForm(copy, instruction);
}

// Equal as sets, and `listed` names nothing twice.
bool sameIDsWithoutRepeats(std::span<const std::string> listed, const std::set<std::string>& wanted)
{
    const std::set<std::string> distinct(listed.begin(), listed.end());
    return distinct.size() == listed.size() && distinct == wanted;
}

// A result page line must stand on its own on the page.
bool isShowableResultLine(const std::string& line)
{
    return !Text::trimmed(line).empty() && Text::graphemeCount(line) <= 180 && line.find('\n') == std::string::npos;
}

const std::vector<ResearchedSetup::Binding>& stepBindings(const Step& step)
{
    static const std::vector<ResearchedSetup::Binding> none;
    return step.bindings ? *step.bindings : none;
}

template <typename Binding>
const std::vector<Binding>& bindingsOrNone(const std::optional<std::vector<Binding>>& bindings)
{
    static const std::vector<Binding> none;
    return bindings ? *bindings : none;
}

// One run of the checks over one guide: the derived values are computed once
// and every check reads them.
class GuideRequirementsRun {
public:
    GuideRequirementsRun(const WorkflowRequirements& requirements, const ResearchedSetup& guide)
        : m_requirements(requirements), m_guide(guide), m_nodes(setupNodes(guide))
    {
        m_native = m_nodes.size() == 1 && isNative(guide.platform);
        m_routeText = guide.platform;
        for (const ResearchedSetup::SetupNode& node : m_nodes)
            m_routeText += ' ' + node.action;
        for (const Step& step : guide.steps) {
            const std::optional<std::string> provider = providerTool(step, guide.platform);
            m_stepProviderKeys.push_back(
                provider ? std::optional(WorkflowRequirements::toolKey(*provider)) : std::nullopt);
            m_stepToolKeys.push_back(WorkflowRequirements::toolKey(provider ? *provider : step.app));
        }
        for (const ResearchedSetup::SetupNode& node : m_nodes)
            m_nodeAppKeys.push_back(WorkflowRequirements::toolKey(node.app));
    }

    CheckOutcome run() const
    {
        if (identityDiffers())
            return GuideCheck::requirementsHash;
        if (!m_guide.ready())
            return std::nullopt;
        if (m_requirements.needsClarification)
            return GuideCheck::unresolvedDirection;
        if (CheckOutcome failed = checkRoute())
            return failed;
        if (CheckOutcome failed = checkMappings())
            return failed;
        if (m_requirements.snapshotVersion >= 3)
            return checkResults();
        return std::nullopt;
    }

private:
    bool identityDiffers() const
    {
        const std::string expected = fingerprint(m_requirements);
        if (!m_guide.requirementsHash || *m_guide.requirementsHash != expected)
            return true;
        return m_guide.requirements && fingerprint(*m_guide.requirements) != expected;
    }

    bool validStep(std::int64_t index) const
    {
        return index >= 0 && index < static_cast<std::int64_t>(m_guide.steps.size());
    }
    const Step& step(std::int64_t index) const { return m_guide.steps[static_cast<std::size_t>(index)]; }
    const std::string& stepToolKey(std::int64_t index) const { return m_stepToolKeys[static_cast<std::size_t>(index)]; }

    // Ascending node positions of a tool: the node's own app, or a provider
    // served by one of the node's steps.
    std::vector<std::size_t> positions(std::string_view name) const
    {
        const std::string key = WorkflowRequirements::toolKey(name);
        std::vector<std::size_t> out;
        for (std::size_t position = 0; position < m_nodes.size(); ++position) {
            if (m_nodeAppKeys[position] == key || nodeServesProvider(m_nodes[position].id, key))
                out.push_back(position);
        }
        return out;
    }

    bool nodeServesProvider(std::string_view nodeID, const std::string& key) const
    {
        for (std::size_t i = 0; i < m_guide.steps.size(); ++i) {
            const Step& each = m_guide.steps[i];
            if (each.moduleInstance == nodeID && m_stepProviderKeys[i] == key)
                return true;
        }
        return false;
    }

    CheckOutcome checkRoute() const
    {
        std::size_t anchor = 0;
        bool hasAnchor = false;
        for (const WorkflowRequirements::Tool& tool : m_requirements.tools) {
            if (!isDestinationToolRole(tool.role))
                continue;
            const std::vector<std::size_t> found = positions(tool.name);
            if (found.empty()) {
                if (!m_native || !mentionsLabel(tool.name, m_routeText))
                    return GuideCheck::destinationRoute;
                continue;
            }
            anchor = hasAnchor ? std::max(anchor, found.back()) : found.back();
            hasAnchor = true;
        }

        const auto beforeAnchor
            = [&](std::size_t position) { return position < anchor || (m_native && position == anchor); };
        std::set<std::string> mappingSourceKeys;
        for (const WorkflowRequirements::FieldMapping& mapping : m_requirements.fieldMappings) {
            for (const std::string& tool : mapping.sourceTools)
                mappingSourceKeys.insert(WorkflowRequirements::toolKey(tool));
        }
        std::vector<const WorkflowRequirements::Tool*> references;
        std::vector<const WorkflowRequirements::Tool*> feeding;
        for (const WorkflowRequirements::Tool& tool : m_requirements.tools) {
            if (!isReferenceToolRole(tool.role))
                continue;
            references.push_back(&tool);
            if (mappingSourceKeys.contains(WorkflowRequirements::toolKey(tool.name)))
                feeding.push_back(&tool);
        }

        if (!feeding.empty()) {
            if (!hasAnchor && !m_native)
                return GuideCheck::sourceRoute;
            for (const WorkflowRequirements::Tool* tool : feeding) {
                const std::vector<std::size_t> found = positions(tool->name);
                if (found.empty() || !beforeAnchor(found.front()))
                    return GuideCheck::sourceRoute;
            }
        } else if (m_requirements.fieldMappings.empty() && !references.empty()) {
            if (!hasAnchor && !m_native)
                return GuideCheck::sourceRoute;
            const bool oneBefore = std::ranges::any_of(references, [&](const WorkflowRequirements::Tool* tool) {
                const std::vector<std::size_t> found = positions(tool->name);
                return !found.empty() && beforeAnchor(found.front());
            });
            if (!oneBefore)
                return GuideCheck::sourceRoute;
        }
        return std::nullopt;
    }

    bool anyToolWithKey(std::span<const std::string> tools, const std::string& key) const
    {
        return std::ranges::any_of(
            tools, [&](const std::string& tool) { return WorkflowRequirements::toolKey(tool) == key; });
    }

    CheckOutcome checkMappings() const
    {
        const auto& bindings = bindingsOrNone(m_guide.requirementBindings);
        const auto& mappings = m_requirements.fieldMappings;
        std::set<std::string> boundIDs;
        std::set<std::string> mappingIDs;
        for (const WorkflowRequirementBinding& binding : bindings)
            boundIDs.insert(binding.mappingID);
        for (const WorkflowRequirements::FieldMapping& mapping : mappings)
            mappingIDs.insert(mapping.id);
        if (bindings.size() != mappings.size() || boundIDs != mappingIDs)
            return GuideCheck::mappingCoverage;

        for (const WorkflowRequirements::FieldMapping& mapping : mappings) {
            const auto binding = std::ranges::find(bindings, mapping.id, &WorkflowRequirementBinding::mappingID);
            if (binding == bindings.end() || !validStep(binding->fromStep) || !validStep(binding->toStep)
                || binding->toStep < binding->fromStep)
                return GuideCheck::mappingOrder;

            if (!anyToolWithKey(mapping.sourceTools, stepToolKey(binding->fromStep)))
                return GuideCheck::mappingApp;
            const bool samePage = binding->fromStep == binding->toStep;
            const bool destinationPlaced = std::ranges::any_of(mapping.destinationTools, [&](const std::string& tool) {
                return WorkflowRequirements::toolKey(tool) == stepToolKey(binding->toStep)
                    || (m_native && samePage && mentionsLabel(tool, m_routeText));
            });
            if (!destinationPlaced)
                return GuideCheck::mappingApp;

            const Step& source = step(binding->fromStep);
            const std::string sourceCopy = Text::joined(source.outputs, "\n") + "\n" + Text::joined(source.inputs, "\n")
                + "\n" + Text::joined(source.lines, "\n");
            if (!mentionsLabel(mapping.sourceField, sourceCopy))
                return GuideCheck::mappingInstruction;
            if (!carriesInstruction(step(binding->toStep), binding->instruction))
                return GuideCheck::mappingInstruction;
            const std::string& instruction = binding->instruction;
            if (!mentionsLabel(mapping.sourceField, instruction)
                || !mentionsLabel(mapping.destinationField, instruction)
                || !mentionsValue(mapping.sourceValue, instruction)
                || !mentionsValue(mapping.destinationValue, instruction))
                return GuideCheck::mappingInstruction;
        }
        return std::nullopt;
    }

    CheckOutcome checkResults() const
    {
        if (!m_requirements.unresolvedResults.empty())
            return GuideCheck::resultUnresolved;
        const auto& bindings = bindingsOrNone(m_guide.resultBindings);
        const auto& results = m_requirements.requiredResults;
        std::set<std::string> boundIDs;
        std::set<std::string> resultIDs;
        for (const WorkflowResultBinding& binding : bindings)
            boundIDs.insert(binding.resultID);
        for (const RequiredResult& result : results)
            resultIDs.insert(result.id);
        if (results.empty() || results.size() != bindings.size() || resultIDs != boundIDs)
            return GuideCheck::resultCoverage;

        for (const RequiredResult& result : results) {
            const auto binding = std::ranges::find(bindings, result.id, &WorkflowResultBinding::resultID);
            if (binding == bindings.end() || !validStep(binding->toStep))
                return GuideCheck::resultPage;
            if (CheckOutcome failed = checkResult(result, *binding))
                return failed;
        }
        return std::nullopt;
    }

    CheckOutcome checkResult(const RequiredResult& result, const WorkflowResultBinding& binding) const
    {
        const Step& page = step(binding.toStep);
        if (stepToolKey(binding.toStep) != WorkflowRequirements::toolKey(result.destinationTool)
            && !(m_native && mentionsLabel(result.destinationTool, m_routeText)))
            return GuideCheck::resultDestination;
        if (!pageCarriesResult(result, binding, page))
            return GuideCheck::resultInstruction;

        const std::set<std::string> mappingIDs(result.sourceMappingIDs.begin(), result.sourceMappingIDs.end());
        if (!sameIDsWithoutRepeats(binding.sourceMappingIDs, mappingIDs))
            return GuideCheck::resultProvenance;
        const bool hasSources = !result.sourceMappingIDs.empty() || !result.sourceInputs.empty();
        if (isTagLikeResult(result) && !hasSources)
            return GuideCheck::resultUnknownSource;
        const bool hasReferenceTool = std::ranges::any_of(m_requirements.tools,
            [](const WorkflowRequirements::Tool& tool) { return isReferenceToolRole(tool.role); });
        if (hasReferenceTool && !hasSources)
            return GuideCheck::resultMissingInputs;
        const bool meaningsMustAgree = isTagLikeResult(result) && result.sourceMappingIDs.empty();
        if (meaningsMustAgree && !hasInputOfSameMeaning(result))
            return GuideCheck::resultInputMeaning;

        std::vector<const WorkflowRequirementBinding*> mapped;
        for (const WorkflowRequirementBinding& each : bindingsOrNone(m_guide.requirementBindings)) {
            if (mappingIDs.contains(each.mappingID))
                mapped.push_back(&each);
        }

        std::set<std::string> inputIDs;
        for (const SourceInput& input : result.sourceInputs)
            inputIDs.insert(input.id);
        if (!sameIDsWithoutRepeats(binding.sourceInputIDs, inputIDs))
            return GuideCheck::resultInputProvenance;
        for (const SourceInput& input : result.sourceInputs) {
            if (!traced(input, binding, meaningsMustAgree))
                return GuideCheck::resultInputSource;
        }

        if (std::ranges::any_of(
                mapped, [&](const WorkflowRequirementBinding* each) { return each->toStep != binding.toStep; }))
            return GuideCheck::resultInputs;
        for (const std::string& input : binding.inputs) {
            if (!inputAccountedFor(input, result, page, mapped))
                return GuideCheck::resultInputs;
        }
        if (!result.sourceMappingIDs.empty() && binding.inputs.empty())
            return GuideCheck::resultInputs;
        return std::nullopt;
    }

    bool pageCarriesResult(const RequiredResult& result, const WorkflowResultBinding& binding, const Step& page) const
    {
        if (!carriesInstruction(page, binding.instruction))
            return false;
        const auto namesResult = [&result](std::string_view text) {
            return mentionsLabel(result.field, text) && (result.value.empty() || mentionsValue(result.value, text));
        };
        if (!namesResult(binding.instruction))
            return false;
        if (!isTagLikeResult(result)) {
            if (!std::ranges::all_of(page.lines, isShowableResultLine))
                return false;
            if (!mentionsLabel(result.requirement, Text::joined(page.lines, " ")))
                return false;
        }
        if (binding.outputs.empty() || page.outputs.empty())
            return false;
        if (!std::ranges::all_of(
                binding.outputs, [&](const std::string& output) { return anyWithCompactForm(page.outputs, output); }))
            return false;
        return std::ranges::any_of(binding.outputs, namesResult);
    }

    static bool hasInputOfSameMeaning(const RequiredResult& result)
    {
        const std::string meaning = WorkflowRequirements::fieldMeaning(result.field);
        if (meaning.empty())
            return false;
        return std::ranges::any_of(result.sourceInputs,
            [&](const SourceInput& input) { return WorkflowRequirements::fieldMeaning(input.field) == meaning; });
    }

    bool inputAccountedFor(const std::string& input, const RequiredResult& result, const Step& page,
        std::span<const WorkflowRequirementBinding* const> mapped) const
    {
        if (anyWithCompactForm(page.inputs, input))
            return true;
        for (const WorkflowRequirementBinding* each : mapped) {
            if (validStep(each->fromStep) && anyWithCompactForm(step(each->fromStep).outputs, input))
                return true;
        }
        if (std::ranges::any_of(
                result.sourceInputs, [&](const SourceInput& source) { return mentionsLabel(source.field, input); }))
            return true;
        return std::ranges::any_of(stepBindings(page),
            [&](const ResearchedSetup::Binding& wire) { return sameCompactForm(wire.output, input); });
    }

    // One source input is traced when a page before the result page produces
    // it and a chain of page bindings carries it to the result page.
    bool traced(const SourceInput& input, const WorkflowResultBinding& binding, bool meaningsMustAgree) const
    {
        const std::int64_t resultStep = binding.toStep;
        const std::string toolKey = WorkflowRequirements::toolKey(input.tool);
        bool originExists = false;
        for (std::int64_t k = 0; k < resultStep || (m_native && k == resultStep); ++k) {
            if (stepToolKey(k) == toolKey && std::ranges::any_of(step(k).outputs, [&](const std::string& output) {
                    return mentionsLabel(input.field, output);
                })) {
                originExists = true;
                break;
            }
        }
        if (!originExists)
            return false;
        if (m_native && std::ranges::any_of(binding.inputs, [&](const std::string& each) {
                return mentionsLabel(input.field, each);
            }))
            return true;

        OriginSearch search{*this, input, toolKey, meaningsMustAgree, originSearchBudget, {}};
        const Step& page = step(resultStep);
        for (const ResearchedSetup::Binding& wire : stepBindings(page)) {
            if (wire.fromStep < 0 || wire.fromStep >= resultStep || !listsExactly(page.inputs, wire.input))
                continue;
            if (!anyWithCompactForm(binding.inputs, wire.input) && !anyWithCompactForm(binding.inputs, wire.output))
                continue;
            if (search.reachesOrigin(wire.fromStep, wire.output, {}))
                return true;
        }
        return false;
    }

    // The search from a page's output back along the page bindings to a page
    // of the input's own tool. Each source input gets a fresh budget and a
    // fresh memory of answers; answers are remembered without regard to the
    // pages visited on the way, and the verdict of stored guides rests on
    // exactly this bookkeeping.
    struct OriginSearch {
        const GuideRequirementsRun& run;
        const SourceInput& input;
        const std::string& toolKey;
        bool meaningsMustAgree;
        int budget;
        std::map<std::pair<std::int64_t, std::string>, bool> answers;

        bool reachesOrigin(std::int64_t index, const std::string& text, const std::set<std::int64_t>& visited)
        {
            if (!run.validStep(index) || visited.contains(index))
                return false;
            const auto key = std::make_pair(index, text);
            if (const auto known = answers.find(key); known != answers.end())
                return known->second;
            if (budget < 1)
                return false;
            --budget;
            const bool answer = searchFrom(index, text, visited);
            answers.emplace(key, answer);
            return answer;
        }

        bool searchFrom(std::int64_t index, const std::string& text, const std::set<std::int64_t>& visited)
        {
            const Step& page = run.step(index);
            if (!listsExactly(page.outputs, text))
                return false;
            if (meaningsMustAgree
                && WorkflowRequirements::fieldMeaning(text) != WorkflowRequirements::fieldMeaning(input.field))
                return false;
            if (run.stepToolKey(index) == toolKey && mentionsLabel(input.field, text))
                return true;

            std::set<std::int64_t> further = visited;
            further.insert(index);
            const auto& steps = run.m_guide.steps;
            const bool hasModule = page.moduleInstance && !page.moduleInstance->empty();
            for (std::int64_t j = 0; j < static_cast<std::int64_t>(steps.size()); ++j) {
                if (j != index
                    && !(hasModule && steps[static_cast<std::size_t>(j)].moduleInstance == page.moduleInstance))
                    continue;
                const Step& candidate = run.step(j);
                for (const ResearchedSetup::Binding& wire : stepBindings(candidate)) {
                    if (budget < 1)
                        continue;
                    --budget;
                    if (wire.fromStep < 0 || wire.fromStep >= j || !listsExactly(candidate.inputs, wire.input))
                        continue;
                    if (reachesOrigin(wire.fromStep, wire.output, further))
                        return true;
                }
            }
            return false;
        }
    };

    const WorkflowRequirements& m_requirements;
    const ResearchedSetup& m_guide;
    std::vector<ResearchedSetup::SetupNode> m_nodes;
    std::vector<std::string> m_nodeAppKeys;
    std::vector<std::optional<std::string>> m_stepProviderKeys;
    std::vector<std::string> m_stepToolKeys;
    bool m_native = false;
    std::string m_routeText;
};

} // namespace

std::string GuideCheck::message(std::string_view code)
{
    return "The guide needs a correction before it can be shown. Check: " + std::string(code) + ".";
}

bool isNative(std::string_view platform)
{
    const std::string folded = Text::lowercased(platform);
    return folded.find("native") != std::string::npos || folded.find("integration") != std::string::npos;
}

std::optional<std::string> providerTool(const ResearchedSetup::Step& step, std::string_view platform)
{
    WorkflowRequirements::ProviderStepFacts facts{
        .app = step.app,
        .providerApp = step.providerApp ? std::optional<std::string_view>(*step.providerApp) : std::nullopt,
        .targetKind = step.target ? std::optional<std::string_view>(step.target->kind) : std::nullopt,
        .sourceURLs = step.sourceURLs,
        .lines = step.lines,
        .inputs = step.inputs,
        .outputs = step.outputs,
    };
    return WorkflowRequirements::providerTool(facts, platform);
}

std::optional<std::string_view> failedGuideCheck(const WorkflowRequirements& requirements, const ResearchedSetup& guide)
{
    return GuideRequirementsRun(requirements, guide).run();
}

void validate(const WorkflowRequirements& requirements, const ResearchedSetup& guide)
{
    if (const std::optional<std::string_view> failed = failedGuideCheck(requirements, guide))
        throw AnalysisError(GuideCheck::message(*failed));
}

} // namespace skeinwell
