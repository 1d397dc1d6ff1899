#include "SkeinwellCore/Review/ManualWorkflowPresentation.hpp"

#include <algorithm>
#include <set>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell::ManualWorkflowPresentation {
namespace {

constexpr std::string_view contextRole = "context";

bool isReferenceRole(std::string_view role) { return role == "reference"; }

bool isDestinationRole(std::string_view role) { return role == "destination" || role == "both"; }

bool isDirectionRole(std::string_view role) { return isReferenceRole(role) || isDestinationRole(role); }

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return Text::lowercased(a) == Text::lowercased(b); }

bool startsWithDialogPhrase(std::string_view part)
{
    for (std::string_view phrase : dialogPhrases)
        if (part == phrase || (part.starts_with(phrase) && part.size() > phrase.size() && part[phrase.size()] == ' '))
            return true;
    return false;
}

// The names without dialogs, each in the suggestion's spelling, without
// empty names and without later repeats of a name (ignoring case); the
// first spelling and the order are kept.
std::vector<std::string> uniqueMapTools(const std::vector<std::string>& names, const ToolSpellings& spellings)
{
    std::vector<std::string> out;
    std::set<std::string> seenLowered;
    for (const std::string& name : names) {
        if (isDialog(name))
            continue;
        std::string tool = spellings.canonical(name);
        if (tool.empty() || !seenLowered.insert(Text::lowercased(tool)).second)
            continue;
        out.push_back(std::move(tool));
    }
    return out;
}

std::vector<std::string> toolsOf(const std::vector<const ToolRole*>& roles, bool (*keep)(std::string_view))
{
    std::vector<std::string> tools;
    for (const ToolRole* role : roles)
        if (keep(role->role))
            tools.push_back(role->tool);
    return tools;
}

WorkflowMapStep userStep(const Opportunity& item)
{
    return {.apps = {std::string(userNode)}, .action = item.manualAction.value_or("")};
}

} // namespace

bool isDialog(std::string_view title)
{
    const std::string text = Text::trimmed(Text::lowercased(title));
    constexpr std::string_view partSeparator = " / ";
    std::string_view rest = text;
    while (true) {
        const std::size_t at = rest.find(partSeparator);
        if (startsWithDialogPhrase(rest.substr(0, at)))
            return true;
        if (at == std::string_view::npos)
            return false;
        rest.remove_prefix(at + partSeparator.size());
    }
}

ToolSpellings::ToolSpellings(const Opportunity& item)
{
    std::vector<std::pair<std::size_t, Spelling>> counted;
    counted.reserve(item.tools.size());
    for (const std::string& tool : item.tools)
        counted.push_back({Text::graphemeCount(tool), Spelling{tool, Text::lowercased(tool)}});
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    longestFirst_.reserve(counted.size());
    for (auto& [count, spelling] : counted)
        longestFirst_.push_back(std::move(spelling));
}

std::string ToolSpellings::canonical(std::string_view name) const
{
    std::string trimmed = Text::trimmed(name);
    const std::string lowered = Text::lowercased(trimmed);
    for (const Spelling& spelling : longestFirst_) {
        if (spelling.lowered == lowered)
            return spelling.tool;
        // An empty tool names nothing: otherwise it would swallow any name
        // that starts with a separator, such as ": draft".
        if (spelling.lowered.empty() || !lowered.starts_with(spelling.lowered))
            continue;
        const std::string_view after = std::string_view(lowered).substr(spelling.lowered.size());
        for (std::string_view separator : nameSeparators)
            if (after.starts_with(separator))
                return spelling.tool;
    }
    return trimmed;
}

std::string canonicalTool(std::string_view name, const Opportunity& item)
{
    return ToolSpellings(item).canonical(name);
}

std::vector<WorkflowMapStep> map(const Opportunity& item)
{
    const ToolSpellings spellings(item);
    std::vector<const ToolRole*> working;
    std::vector<const ToolRole*> context;
    if (item.workflow && item.workflow->toolRoles)
        for (const ToolRole& role : *item.workflow->toolRoles) {
            if (isDialog(role.tool))
                continue;
            (role.role == contextRole ? context : working).push_back(&role);
        }

    std::set<std::string> contextOnlyKeys;
    for (const ToolRole* role : context)
        contextOnlyKeys.insert(WorkflowRequirements::toolKey(spellings.canonical(role->tool)));
    for (const ToolRole* role : working)
        contextOnlyKeys.erase(WorkflowRequirements::toolKey(spellings.canonical(role->tool)));

    const std::vector<std::string> sources = uniqueMapTools(toolsOf(working, isReferenceRole), spellings);
    const std::vector<std::string> destinations = uniqueMapTools(toolsOf(working, isDestinationRole), spellings);
    std::vector<std::string> pureSources;
    for (const std::string& source : sources)
        if (std::none_of(destinations.begin(), destinations.end(),
                [&](const std::string& destination) { return sameNameIgnoringCase(source, destination); }))
            pureSources.push_back(source);

    const bool directed = !item.asksForClarification() && !pureSources.empty() && !destinations.empty()
        && std::all_of(
            working.begin(), working.end(), [](const ToolRole* role) { return isDirectionRole(role->role); });
    if (directed) {
        std::vector<WorkflowMapStep> steps{{.apps = std::move(pureSources), .action = ""}, userStep(item)};
        for (const std::string& destination : destinations)
            steps.push_back({.apps = {destination}, .action = ""});
        return steps;
    }

    std::vector<std::string> involved;
    if (item.hypothesis)
        for (const ObservedWorkflowStep& step : item.hypothesis->observedSteps)
            involved.push_back(step.tool);
    for (const ToolRole* role : working)
        involved.push_back(role->tool);
    std::vector<WorkflowMapStep> steps{userStep(item)};
    for (const std::string& tool : uniqueMapTools(involved, spellings))
        if (!contextOnlyKeys.contains(WorkflowRequirements::toolKey(tool)))
            steps.push_back({.apps = {tool}, .action = ""});
    return steps;
}

bool hasDirection(const Opportunity& item)
{
    const std::vector<WorkflowMapStep> steps = map(item);
    return steps.empty() || steps.front().apps != std::vector<std::string>{std::string(userNode)};
}

} // namespace skeinwell::ManualWorkflowPresentation
