#include "SkeinwellCore/Guides/SetupSection.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {
namespace {

using Step = ResearchedSetup::Step;
using SetupNode = ResearchedSetup::SetupNode;
using SetupSection = ResearchedSetup::SetupSection;

// Steps state what they configure through their target. Older guides carry
// no targets: their filter and retry steps are known by the fixed words their
// first line opens with.
std::string placement(const Step& step)
{
    if (step.target)
        return step.target->kind;
    if (!step.lines.empty()) {
        if (step.lines.front().starts_with("Add a filter on the outgoing connection:"))
            return "filter";
        if (step.lines.front().starts_with("Attach a Retry error handler to "))
            return "retry";
    }
    return "module";
}

// The module a step belongs to. An empty instance still counts as one.
std::string ownerID(const Step& step, std::size_t index)
{
    return step.moduleInstance ? *step.moduleInstance : "legacy-" + Text::decimal(static_cast<std::int64_t>(index));
}

const SetupNode* findNode(const std::vector<SetupNode>& nodes, std::string_view id)
{
    const auto found = std::ranges::find(nodes, id, &SetupNode::id);
    return found == nodes.end() ? nullptr : &*found;
}

std::string nodeApp(const std::vector<SetupNode>& nodes, std::string_view id, std::string_view fallback)
{
    const SetupNode* node = findNode(nodes, id);
    return node ? node->app : std::string(fallback);
}

// The module a filter leads to: stated by the target, or for older guides
// the module set up right after the filter's own.
std::string destination(
    const Step& step, std::string_view place, std::string_view owner, const std::vector<SetupNode>& nodes)
{
    if (step.target)
        return step.target->toModule;
    if (place != "filter")
        return {};
    const auto found = std::ranges::find(nodes, owner, &SetupNode::id);
    if (found == nodes.end() || found + 1 == nodes.end())
        return {};
    return (found + 1)->id;
}

bool mentionsStoreIncompleteExecutions(const Step& step)
{
    return std::ranges::any_of(step.lines,
        [](const std::string& line) { return line.find("Store incomplete executions") != std::string::npos; });
}

// Older Make guides told the user to turn on "Store incomplete executions"
// inside the retry step; the handler and that setting live in different
// places on Make, so the retry page keeps only the handler and the setting
// moves to a settings section of its own.
bool isOldMakeRetry(const Step& step, std::string_view place, std::string_view platform)
{
    return place == "retry" && !step.target && platform == "Make" && mentionsStoreIncompleteExecutions(step);
}

Step rewrittenMakeRetry(Step step)
{
    const std::string& first = step.lines.front();
    static constexpr std::string_view marker = "; set ";
    const std::size_t at = first.rfind(marker);
    const std::string setting = at == std::string::npos ? first : first.substr(at + marker.size());
    step.heading = "Try again if this step fails";
    step.lines = {
        "Close the settings. Right-click the " + step.app + " circle → Add error handler → Retry.",
        "Automatically complete execution: Yes. Set " + setting,
    };
    return step;
}

// A copy of `step` that only tells the user where to click: nothing is
// filled in on that page.
Step instructionStep(Step step, std::string heading, std::vector<std::string> lines)
{
    step.heading = std::move(heading);
    step.lines = std::move(lines);
    step.inputs.clear();
    step.outputs.clear();
    step.bindings = std::vector<ResearchedSetup::Binding>();
    return step;
}

std::string sectionTitle(std::string_view kind, const Step& step)
{
    if (kind == "filter")
        return "Filter";
    if (kind == "retry")
        return "Retry";
    if (kind == "settings")
        return "Settings";
    return step.app;
}

std::string sectionLocation(std::string_view kind, const Step& step, const std::string& ownerName,
    const std::string& destinationName, const std::string& platform)
{
    if (kind == "filter")
        return "On the line: " + ownerName + " → " + destinationName;
    if (kind == "retry")
        return "Right-click " + ownerName + " → Add error handler";
    if (kind == "settings")
        return "Scenario settings in " + platform;
    if (kind == "external")
        return "In " + step.app;
    return "Inside " + ownerName + " · " + step.action;
}

class SectionBuilder {
public:
    SectionBuilder(const ResearchedSetup& guide, const std::vector<SetupNode>& nodes) : m_guide(guide), m_nodes(nodes)
    {
    }

    void add(const Step& step, std::size_t index)
    {
        const std::string place = placement(step);
        const std::string owner = ownerID(step, index);
        std::string target = destination(step, place, owner, m_nodes);
        const std::string kind = place == "filter" && target.empty() ? "module" : place;
        const std::string base = kind + ":" + owner + ":" + target;

        Step shown = step;
        if (isOldMakeRetry(step, place, m_guide.platform)) {
            shown = rewrittenMakeRetry(step);
            m_needsSettingsSection = true;
        }

        if (SetupSection* section = joinableSection(base)) {
            section->steps.push_back(std::move(shown));
            return;
        }
        const std::string id = m_guide.preserveSetupOrder ? base + "#" + Text::decimal(static_cast<std::int64_t>(index)) : base;
        open(id, kind, owner, std::move(target), std::move(shown));
        m_lastBase = base;
    }

    bool needsSettingsSection() const { return m_needsSettingsSection; }
    std::vector<SetupSection> take() { return std::move(m_sections); }

private:
    // With a kept setup order only consecutive steps of the same base share a
    // section; otherwise every step of a base joins the first such section.
    SetupSection* joinableSection(const std::string& base)
    {
        if (m_guide.preserveSetupOrder)
            return !m_sections.empty() && m_lastBase == base ? &m_sections.back() : nullptr;
        const auto found = std::ranges::find(m_sections, base, &SetupSection::id);
        return found == m_sections.end() ? nullptr : &*found;
    }

    void open(std::string id, const std::string& kind, const std::string& owner, std::string target, Step step)
    {
        const std::string ownerName = nodeApp(m_nodes, owner, step.app);
        const std::string destinationName = nodeApp(m_nodes, target, "next module");
        m_sections.push_back({
            .id = std::move(id),
            .kind = kind,
            .owner = owner,
            .destination = std::move(target),
            .title = sectionTitle(kind, step),
            .location = sectionLocation(kind, step, ownerName, destinationName, m_guide.platform),
            .steps = {std::move(step)},
        });
    }

    const ResearchedSetup& m_guide;
    const std::vector<SetupNode>& m_nodes;
    std::vector<SetupSection> m_sections;
    std::string m_lastBase;
    bool m_needsSettingsSection = false;
};

// Older Make guides open a filter section with its settings; the filter is
// reached by clicking the connection line, so that click comes first.
void insertMakeFilterInstructions(std::vector<SetupSection>& sections, const std::vector<SetupNode>& nodes)
{
    for (SetupSection& section : sections) {
        if (section.kind != "filter" || section.steps.front().target)
            continue;
        const std::string source = nodeApp(nodes, section.owner, "source");
        const std::string receiver = nodeApp(nodes, section.destination, "destination");
        section.steps.insert(section.steps.begin(),
            instructionStep(section.steps.front(), "Choose which records can continue",
                {
                    "Close the module settings. Click the line between " + source + " and " + receiver + ".",
                    "The filter settings open. Choose which records can continue to the next step.",
                }));
    }
}

void appendMakeScenarioSettings(std::vector<SetupSection>& sections, const std::vector<Step>& steps)
{
    if (std::ranges::any_of(sections, [](const SetupSection& section) { return section.kind == "settings"; }))
        return;
    const auto retry = std::ranges::find_if(steps, [](const Step& step) { return placement(step) == "retry"; });
    if (retry == steps.end())
        return;
    sections.push_back({
        .id = "settings:legacy-retry",
        .kind = "settings",
        .owner = "",
        .destination = "",
        .title = "Settings",
        .location = "Scenario settings in Make",
        .steps = {instructionStep(*retry, "Let Make save a task for retry",
            {
                "Close the module settings. Open Scenario settings using the gear in Make’s bottom toolbar.",
                "Set Store incomplete executions to Yes, then save.",
            })},
    });
}

// Each module's own pages, then the filters leading into it, module by
// module; then settings, then retry handlers; whatever is left keeps its
// opening order at the end.
std::vector<SetupSection> inWorkOrder(std::vector<SetupSection> sections, const std::vector<SetupNode>& nodes)
{
    std::vector<SetupSection> ordered;
    std::vector<bool> taken(sections.size(), false);
    const auto takeWhere = [&](auto&& belongs) {
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (!taken[i] && belongs(sections[i])) {
                taken[i] = true;
                ordered.push_back(std::move(sections[i]));
            }
        }
    };
    for (const SetupNode& node : nodes) {
        takeWhere(
            [&](const SetupSection& s) { return (s.kind == "module" || s.kind == "external") && s.owner == node.id; });
        takeWhere([&](const SetupSection& s) { return s.kind == "filter" && s.destination == node.id; });
    }
    takeWhere([](const SetupSection& s) { return s.kind == "settings"; });
    takeWhere([](const SetupSection& s) { return s.kind == "retry"; });
    takeWhere([](const SetupSection&) { return true; });
    return ordered;
}

} // namespace

std::vector<SetupNode> setupNodes(const ResearchedSetup& guide)
{
    std::vector<SetupNode> nodes;
    for (std::size_t i = 0; i < guide.steps.size(); ++i) {
        const Step& step = guide.steps[i];
        if (placement(step) != "module")
            continue;
        std::string id = ownerID(step, i);
        if (!findNode(nodes, id))
            nodes.push_back({std::move(id), step.app, step.action});
    }
    return nodes;
}

std::vector<SetupSection> setupSections(const ResearchedSetup& guide)
{
    const std::vector<SetupNode> nodes = setupNodes(guide);
    SectionBuilder builder(guide, nodes);
    for (std::size_t i = 0; i < guide.steps.size(); ++i)
        builder.add(guide.steps[i], i);
    std::vector<SetupSection> sections = builder.take();
    // A kept setup order is already the order of work.
    if (guide.preserveSetupOrder)
        return sections;
    if (guide.platform == "Make")
        insertMakeFilterInstructions(sections, nodes);
    if (builder.needsSettingsSection())
        appendMakeScenarioSettings(sections, guide.steps);
    return inWorkOrder(std::move(sections), nodes);
}

} // namespace skeinwell
