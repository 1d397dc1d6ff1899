#include "SkeinwellCore/Guides/SetupRecommendationRules.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/JsonSchema.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideRequirementsCheck.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell::RecommendationRules {

namespace {

constexpr std::array<std::string_view, 3> cardPlatformWords = {"make", "zapier", "n8n"};
constexpr std::array<std::string_view, 14> actionStopWords = {"a", "an", "the", "to", "in", "on", "of", "for", "and",
    "with", "subscriber", "contact", "email", "detail"};

bool isCardPlatformWord(std::string_view lowered)
{
    return std::find(cardPlatformWords.begin(), cardPlatformWords.end(), lowered) != cardPlatformWords.end();
}

// Not blank, at most `characters` user-perceived characters, one line.
bool shortText(std::string_view text, std::size_t characters)
{
    return !Text::trimmed(text).empty() && Text::graphemeCount(text) <= characters
        && text.find('\n') == std::string_view::npos;
}

bool wellFormedStep(const WorkflowMapStep& step, const std::set<std::string>& allowedApps)
{
    if (step.apps.empty() || step.apps.size() > 4 || !shortText(step.action, 100))
        return false;
    std::set<std::string> seen;
    for (const std::string& app : step.apps) {
        std::string lowered = Text::lowercased(app);
        if (!shortText(app, 80) || !allowedApps.contains(lowered) || !seen.insert(std::move(lowered)).second)
            return false;
    }
    return true;
}

// The card names no automation platform the route does not run on, and
// shows the platform it does run on.
bool keepsPlatform(const SetupRecommendation& card, const SetupRoute& route)
{
    const std::string routePlatform = Text::lowercased(route.platform);
    std::set<std::string> shown;
    for (const WorkflowMapStep& step : card.workflow)
        for (const std::string& app : step.apps)
            shown.insert(Text::lowercased(app));
    for (const std::string& app : shown) {
        if (!isCardPlatformWord(app) || app == routePlatform)
            continue;
        if (std::none_of(route.modules.begin(), route.modules.end(),
                [&app](const SetupRoute::Module& module) { return Text::lowercased(module.app) == app; }))
            return false;
    }
    return !isCardPlatformWord(routePlatform) || shown.contains(routePlatform);
}

bool hasToolKey(const std::vector<WorkflowMapStep>& steps, const std::string& key)
{
    return std::any_of(steps.begin(), steps.end(), [&key](const WorkflowMapStep& step) {
        return std::any_of(step.apps.begin(), step.apps.end(),
            [&key](const std::string& app) { return WorkflowRequirements::toolKey(app) == key; });
    });
}

// The app a module is shown as: the real provider behind a generic webhook
// or HTTP step of that module, else the module's own app.
std::string shownApp(const ResearchedSetup& guide, const ResearchedSetup::SetupNode& node)
{
    for (const ResearchedSetup::Step& step : guide.steps)
        if (step.moduleInstance == node.id)
            if (std::optional<std::string> tool = providerTool(step, guide.platform))
                return std::move(*tool);
    return node.app;
}

// A native integration of one step also delivers to the destination tools
// its own text names.
void addNativeDestinations(std::vector<WorkflowMapStep>& steps, const ResearchedSetup& guide,
    const std::vector<ResearchedSetup::SetupNode>& nodes, const std::vector<std::string>& tools)
{
    std::string text = guide.platform;
    for (const ResearchedSetup::SetupNode& node : nodes)
        text += " " + node.action;
    std::vector<std::string> candidates;
    if (guide.requirements)
        for (const WorkflowRequirements::Tool& tool : guide.requirements->tools)
            if (tool.role == "destination" || tool.role == "both")
                candidates.push_back(tool.name);
    if (candidates.empty())
        candidates = tools;
    for (const std::string& candidate : candidates)
        if (!hasToolKey(steps, WorkflowRequirements::toolKey(candidate))
            && WorkflowRequirements::contains(candidate, text, false))
            steps.push_back({{candidate}, "Receive the output"});
}

// Whether the card's first step is one app with tool key `key` and says
// what happens there.
bool startsWithApp(const SetupRecommendation& card, const std::string& key)
{
    if (card.workflow.empty() || card.workflow.front().apps.size() != 1 || card.workflow.front().action.empty())
        return false;
    return WorkflowRequirements::toolKey(card.workflow.front().apps.front()) == key;
}

bool overlaps(const std::set<std::string>& first, const std::set<std::string>& second)
{
    return std::any_of(first.begin(), first.end(), [&second](const std::string& word) { return second.contains(word); });
}

} // namespace

nlohmann::json schema()
{
    using namespace JsonSchema;
    const nlohmann::json step = object({{"apps", strings()}, {"action", string()}});
    return object({
        {"title", string()},
        {"workflow", array(step)},
        {"benefit", string()},
        {"outputNote", string()},
        {"sourceURLs", strings()},
    });
}

bool officialCited(std::string_view url, const std::set<std::string>& sources)
{
    return SetupResearch::official(url) && !sources.empty() && sources.contains(std::string(url));
}

std::optional<std::string_view> failedCheck(const SetupRecommendation& card, const std::set<std::string>& sources,
    const std::vector<std::string>& tools, const SetupRoute& route)
{
    std::set<std::string> allowedApps;
    for (const SetupRoute::Module& module : route.modules)
        allowedApps.insert(Text::lowercased(module.app));
    for (const std::string& tool : tools)
        allowedApps.insert(Text::lowercased(tool));
    allowedApps.insert(Text::lowercased(route.platform));

    const bool wellFormed = shortText(card.title, 90) && shortText(card.benefit, 160)
        && (card.outputNote.empty() || shortText(card.outputNote, 180)) && !card.workflow.empty()
        && card.workflow.size() <= 8
        && std::all_of(card.workflow.begin(), card.workflow.end(),
            [&](const WorkflowMapStep& step) { return wellFormedStep(step, allowedApps); })
        && !card.sourceURLs.empty()
        && std::all_of(card.sourceURLs.begin(), card.sourceURLs.end(),
            [&](const std::string& url) { return officialCited(url, sources); });
    if (!wellFormed)
        return RouteCheck::recommendationFormatOrSource;
    if (!keepsPlatform(card, route))
        return RouteCheck::recommendationPlatform;
    return std::nullopt;
}

void validate(const SetupRecommendation& card, const std::set<std::string>& sources,
    const std::vector<std::string>& tools, const SetupRoute& route)
{
    if (const auto failed = failedCheck(card, sources, tools, route))
        throw routeRejected(*failed);
}

std::vector<WorkflowMapStep> workflow(const ResearchedSetup& guide, const std::vector<std::string>& tools)
{
    const std::vector<ResearchedSetup::SetupNode> nodes = setupNodes(guide);
    std::vector<WorkflowMapStep> steps;
    for (const ResearchedSetup::SetupNode& node : nodes) {
        std::string app = shownApp(guide, node);
        if (!steps.empty() && steps.back().apps.size() == 1
            && WorkflowRequirements::toolKey(steps.back().apps.front()) == WorkflowRequirements::toolKey(app)) {
            // A run of one app's modules reads as what it ends with, except
            // the first: the map starts with the event that starts the
            // workflow, and the lookups after it feed the later steps.
            if (steps.size() > 1)
                steps.back().action = node.action;
        } else {
            steps.push_back({{std::move(app)}, node.action});
        }
    }
    const std::string platformKey = WorkflowRequirements::toolKey(guide.platform);
    if (isCardPlatformWord(platformKey) && !steps.empty() && !hasToolKey(steps, platformKey)) {
        steps.insert(steps.begin() + 1, WorkflowMapStep{{guide.platform}, "Run the workflow"});
        return steps;
    }
    if (steps.size() == 1 && isNative(guide.platform))
        addNativeDestinations(steps, guide, nodes, tools);
    return steps;
}

SetupRecommendation following(
    const SetupRecommendation& card, const ResearchedSetup& guide, const std::vector<std::string>& tools)
{
    std::vector<WorkflowMapStep> steps = workflow(guide, tools);
    const std::vector<ResearchedSetup::SetupNode> nodes = setupNodes(guide);
    for (WorkflowMapStep& step : steps) {
        if (step.apps.size() != 1)
            continue;
        const std::string key = WorkflowRequirements::toolKey(step.apps.front());
        if (&step == &steps.front() && startsWithApp(card, key)) {
            // Both first steps are the trigger: the card's words for it
            // stand, whatever else of that app the guide does.
            step.action = card.workflow.front().action;
            continue;
        }
        const auto model = std::find_if(card.workflow.rbegin(), card.workflow.rend(), [&key](const WorkflowMapStep& own) {
            return own.apps.size() == 1 && WorkflowRequirements::toolKey(own.apps.front()) == key;
        });
        if (model == card.workflow.rend() || model->action.empty())
            continue;
        const auto modulesOfApp = std::count_if(nodes.begin(), nodes.end(),
            [&key](const ResearchedSetup::SetupNode& node) { return WorkflowRequirements::toolKey(node.app) == key; });
        if (modulesOfApp < 2 || overlaps(actionWords(step.action), actionWords(model->action)))
            step.action = model->action;
    }
    SetupRecommendation followed = card;
    followed.workflow = std::move(steps);
    return followed;
}

std::set<std::string> actionWords(std::string_view action)
{
    std::set<std::string> words;
    for (std::string word : Text::splitNonLetter(Text::lowercased(action))) {
        if (word.empty())
            continue;
        if (word.back() == 's')
            word.pop_back();
        if (std::find(actionStopWords.begin(), actionStopWords.end(), word) == actionStopWords.end())
            words.insert(std::move(word));
    }
    return words;
}

} // namespace skeinwell::RecommendationRules
