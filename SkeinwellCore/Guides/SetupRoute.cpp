#include "SkeinwellCore/Guides/SetupRoute.hpp"

#include <algorithm>
#include <array>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonSchema.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Guides/SetupRecommendationRules.hpp"
#include "SkeinwellCore/Guides/SetupSection.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

namespace {

constexpr std::array<std::string_view, 3> routeModes = {"event", "scheduled", "manual"};
constexpr std::array<std::string_view, 3> routePlatformWords = {"make", "zapier", "n8n"};
constexpr std::size_t maximumRouteModules = 12;
constexpr std::size_t maximumFacts = 12;
constexpr std::size_t maximumNotesBytes = 24'000;

bool routeTextOver(std::string_view text, std::size_t characters) { return Text::graphemeCount(text) > characters; }

// 1 to `characters` user-perceived characters.
bool sizedWithin(std::string_view text, std::size_t characters)
{
    return !text.empty() && !routeTextOver(text, characters);
}

bool wellFormedStatement(const SetupRoute::DocumentationFact& fact) { return sizedWithin(fact.statement, 650); }

// The fact cites a collected page that documents the app it is about, and
// that app takes part in the route or the workflow.
bool supportedFact(const SetupRoute::DocumentationFact& fact, const SetupRoute& route,
    const std::set<std::string>& sources, const std::vector<std::string>& tools)
{
    if (sources.empty() || !sources.contains(fact.sourceURL))
        return false;
    const std::string key = WorkflowRequirements::toolKey(fact.app);
    const auto sameTool = [&key](std::string_view name) { return WorkflowRequirements::toolKey(name) == key; };
    const bool takesPart
        = std::any_of(route.modules.begin(), route.modules.end(), [&](const auto& m) { return sameTool(m.app); })
        || std::any_of(tools.begin(), tools.end(), sameTool) || sameTool(route.platform);
    if (!takesPart)
        return false;
    if (sameTool(route.platform))
        return SetupResearch::sourceSupportsPlatform(route.platform, fact.sourceURL);
    return SetupResearch::sourceSupports(fact.app, fact.sourceURL, std::nullopt)
        || SetupResearch::sourceSupports(fact.app, fact.sourceURL, route.platform);
}

std::optional<std::string_view> failedModule(const SetupRoute::Module& module, const SetupRoute& route,
    const std::set<std::string>& sources)
{
    if (!sizedWithin(module.app, 80) || !sizedWithin(module.action, 100) || module.sourceURLs.empty()
        || std::any_of(module.sourceURLs.begin(), module.sourceURLs.end(),
            [&](const std::string& url) { return !RecommendationRules::officialCited(url, sources); }))
        return RouteCheck::sources;
    if (std::none_of(module.sourceURLs.begin(), module.sourceURLs.end(), [&](const std::string& url) {
            return SetupResearch::sourceSupports(module.app, url, route.platform);
        }))
        return RouteCheck::unrelatedModuleSource;
    return std::nullopt;
}

} // namespace

nlohmann::json SetupRoute::Module::toJson() const
{
    return {{"app", app}, {"action", action}, {"sourceURLs", sourceURLs}};
}

SetupRoute::Module SetupRoute::Module::fromJson(const JsonReader& reader)
{
    return {reader.string("app"), reader.string("action"), reader.strings("sourceURLs")};
}

nlohmann::json SetupRoute::DocumentationFact::toJson() const
{
    return {{"app", app}, {"statement", statement}, {"sourceURL", sourceURL}};
}

SetupRoute::DocumentationFact SetupRoute::DocumentationFact::fromJson(const JsonReader& reader)
{
    return {reader.string("app"), reader.string("statement"), reader.string("sourceURL")};
}

nlohmann::json SetupRoute::toJson() const
{
    nlohmann::json object = {
        {"platform", platform},
        {"mode", mode},
        {"modules", toJsonArray(modules)},
        {"notes", notes},
        {"blocker", blocker},
        {"question", question},
    };
    setIfPresent(object, "recommendation", recommendation);
    setIfPresent(object, "capabilityPlan", capabilityPlan);
    if (documentationFacts)
        object["documentationFacts"] = toJsonArray(*documentationFacts);
    return object;
}

SetupRoute SetupRoute::fromJson(const JsonReader& reader)
{
    return {
        .platform = reader.string("platform"),
        .mode = reader.string("mode"),
        .modules = reader.objects("modules", Module::fromJson),
        .notes = reader.string("notes"),
        .blocker = reader.string("blocker"),
        .question = reader.string("question"),
        .recommendation = reader.optionalObject("recommendation", SetupRecommendation::fromJson),
        .capabilityPlan = reader.optionalObject("capabilityPlan", SetupCapabilityPlan::fromJson),
        .documentationFacts = reader.optionalObjects("documentationFacts", DocumentationFact::fromJson),
    };
}

bool SetupRoute::blocked() const { return !blocker.empty() || !question.empty(); }

nlohmann::json SetupRoute::schema(const std::vector<ModuleCatalog::Module>& catalogue)
{
    using namespace JsonSchema;
    const nlohmann::json module = object({{"app", string()}, {"action", string()}, {"sourceURLs", strings()}});
    const nlohmann::json fact = object({{"app", string()}, {"statement", string()}, {"sourceURL", string()}});
    return object({
        {"platform", string()},
        {"mode", enumeration(routeModes)},
        {"modules", array(module)},
        {"notes", string()},
        {"blocker", string()},
        {"question", string()},
        {"recommendation", anyOf({RecommendationRules::schema(), null()})},
        {"capabilityPlan", anyOf({SetupCapabilityPlan::schema(catalogue), null()})},
        {"documentationFacts", array(fact, {.maxItems = maximumFacts})},
    });
}

std::optional<std::string_view> SetupRoute::failedCheck(
    const std::set<std::string>& sources, const std::vector<std::string>& tools) const
{
    if (routeTextOver(platform, 80) || std::find(routeModes.begin(), routeModes.end(), mode) == routeModes.end()
        || notes.size() > maximumNotesBytes || routeTextOver(blocker, 350) || routeTextOver(question, 200))
        return RouteCheck::format;
    if (blocked()) {
        if (!modules.empty() || recommendation)
            return RouteCheck::blockedModules;
        return std::nullopt;
    }
    if (Text::trimmed(platform).empty())
        return RouteCheck::format;
    if (modules.empty() || modules.size() > maximumRouteModules || notes.empty())
        return RouteCheck::empty;
    for (const Module& module : modules)
        if (const auto failed = failedModule(module, *this, sources))
            return failed;
    if (documentationFacts) {
        if (documentationFacts->size() > maximumFacts)
            return RouteCheck::documentationFacts;
        for (const DocumentationFact& fact : *documentationFacts)
            if (!wellFormedStatement(fact) || !supportedFact(fact, *this, sources, tools))
                return RouteCheck::documentationFacts;
    }
    if (!recommendation)
        return RouteCheck::missingRecommendation;
    return RecommendationRules::failedCheck(*recommendation, sources, tools, *this);
}

void SetupRoute::validate(const std::set<std::string>& sources, const std::vector<std::string>& tools) const
{
    if (const auto failed = failedCheck(sources, tools))
        throw routeRejected(*failed);
}

SetupRoute SetupRoute::revalidatingDocumentation(
    const std::set<std::string>& sources, const std::vector<std::string>& tools) const
{
    const std::vector<DocumentationFact> facts = documentationFacts.value_or(std::vector<DocumentationFact>{});
    if (facts.size() > maximumFacts || !std::all_of(facts.begin(), facts.end(), wellFormedStatement))
        throw routeRejected(RouteCheck::documentationFacts);
    SetupRoute pruned = *this;
    pruned.documentationFacts.emplace();
    for (const DocumentationFact& fact : facts)
        if (supportedFact(fact, *this, sources, tools))
            pruned.documentationFacts->push_back(fact);
    pruned.validate(sources, tools);
    return pruned;
}

SetupRoute SetupRoute::includingComparisonPlatform() const
{
    const std::string lowerPlatform = Text::lowercased(platform);
    if (blocked() || modules.empty() || !recommendation || recommendation->workflow.size() < 2
        || std::find(routePlatformWords.begin(), routePlatformWords.end(), lowerPlatform) == routePlatformWords.end())
        return *this;
    for (const WorkflowMapStep& step : recommendation->workflow)
        for (const std::string& app : step.apps)
            if (Text::lowercased(app) == lowerPlatform)
                return *this;
    SetupRoute widened = *this;
    auto& workflow = widened.recommendation->workflow;
    workflow.insert(workflow.begin() + 1, WorkflowMapStep{{platform}, "Run the workflow"});
    return widened;
}

ResearchedSetup SetupRoute::blockedGuide(Date now) const
{
    const nlohmann::json object = {
        {"platform", platform},
        {"blocker", blocker},
        {"question", question},
        {"steps", nlohmann::json::array()},
        {"test", nlohmann::json::array()},
        {"preserveSetupOrder", true},
    };
    // Read back like a stored guide, so every other field is the reader's
    // default for a missing key.
    const nlohmann::json stored = JsonReader::parse(JsonWriter::canonical().write(object));
    return ResearchedSetup::fromJson(JsonReader(stored), now);
}

nlohmann::json SetupRoute::guideSchema(
    const SetupBlueprint::SourceTable& sources, const std::vector<ModuleCatalog::Module>& catalogue) const
{
    const auto only = [](const std::string& value) {
        const std::array<std::string_view, 1> values = {value};
        return JsonSchema::enumeration(values);
    };
    nlohmann::json schema = SetupBlueprint::schema(sources);
    nlohmann::json& properties = schema.at("properties");
    properties["platform"] = only(platform);
    properties.at("runPlan").at("properties")["mode"] = only(mode);
    nlohmann::json& moduleList = properties.at("modules");
    const nlohmann::json item = moduleList.at("items");
    std::vector<nlohmann::json> items;
    for (const Module& module : modules) {
        nlohmann::json pinned = item;
        nlohmann::json& fields = pinned.at("properties");
        fields["app"] = only(module.app);
        fields["action"] = only(module.action);
        if (const ModuleCatalog::Module* known = ModuleCatalog::definition(module.app, module.action, platform, catalogue))
            fields["catalogID"] = only(known->id);
        items.push_back(std::move(pinned));
    }
    moduleList["items"] = JsonSchema::anyOf(std::move(items));
    return schema;
}

std::optional<std::string_view> SetupRoute::failedCheck(const ResearchedSetup& guide) const
{
    if (!guide.blocker.empty() || !guide.question.empty() || guide.steps.empty())
        return std::nullopt;
    if (guide.platform != platform || !guide.runPlan || guide.runPlan->mode != mode)
        return RouteCheck::changedPlatformOrTrigger;
    const std::vector<ResearchedSetup::SetupNode> nodes = setupNodes(guide);
    if (!std::equal(nodes.begin(), nodes.end(), modules.begin(), modules.end(),
            [](const ResearchedSetup::SetupNode& node, const Module& module) {
                return node.app == module.app && node.action == module.action;
            }))
        return RouteCheck::changedModules;
    return std::nullopt;
}

void SetupRoute::validate(const ResearchedSetup& guide) const
{
    if (const auto failed = failedCheck(guide))
        throw routeRejected(*failed);
}

AnalysisError routeRejected(std::string_view code)
{
    const bool cardCode = code.starts_with("recommendation-");
    return AnalysisError(std::string(cardCode ? "The recommendation needs a correction before it can be shown. Check: "
                                              : "The setup plan needs a correction before it can be shown. Check: ")
        + std::string(code) + ".");
}

} // namespace skeinwell
