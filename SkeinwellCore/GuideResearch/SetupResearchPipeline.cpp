#include "SkeinwellCore/GuideResearch/SetupResearchPipeline.hpp"

#include <set>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/GuideResearch/SetupInstructions.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/GuideResearch/TaggingRecipe.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"
#include "SkeinwellCore/Guides/SetupRecommendationRules.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "SkeinwellCore/Requirements/OfficialDocumentationSources.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"

namespace skeinwell::SetupResearch {

namespace {

nlohmann::json answerFormat(std::string_view name, nlohmann::json schema)
{
    return {{"format", {{"type", "json_schema"}, {"name", name}, {"strict", true}, {"schema", std::move(schema)}}}};
}

nlohmann::json researchExtras()
{
    return {
        {"tools", nlohmann::json::array({{{"type", "web_search"}, {"filters", {{"allowed_domains", domains()}}}}})},
        {"tool_choice", "required"},
        {"max_tool_calls", 5},
        {"include", nlohmann::json::array({"web_search_call.action.sources"})},
        {"text", answerFormat("setup_route", SetupRoute::schema())},
    };
}

// Sets the reply aside (a failure to do so is thrown in place of the
// check's), then throws the check's own message, or the stage's code for
// anything that was not already one.
[[noreturn]] void refuseAnswer(const SetupConnection& connection, const Response& response, std::string_view code)
{
    const std::exception_ptr failure = std::current_exception();
    if (connection.cache)
        connection.cache->reject(response.request.body);
    try {
        std::rethrow_exception(failure);
    } catch (const AnalysisError&) {
        throw;
    } catch (...) {
        throw rejected(code);
    }
}

void stopResearchIfRequested(std::stop_token stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

std::string guideInput(std::string_view text, const SetupRoute& route, const SetupBlueprint::SourceTable& table,
    std::string_view refresh)
{
    std::string input(text);
    input += "\nChecked module definitions:\n";
    input += ModuleCatalog::context(text);
    input += "\nChecked UI labels:\n";
    input += ModuleCatalog::setupUI(text);
    input += "\nAgreed research route:\n";
    input += JsonWriter::canonical().write(route.toJson());
    input += "\nSource IDs:\n";
    bool first = true;
    for (const auto& [id, url] : table) { // the map keeps ids in text order
        if (!first)
            input += '\n';
        first = false;
        input += id + " = " + url;
    }
    input += refresh;
    return input;
}

std::optional<SetupRecommendation> routeCard(
    const SetupRoute& route, const ResearchedSetup& guide, const std::vector<std::string>& tools)
{
    if (!route.recommendation)
        return std::nullopt;
    return RecommendationRules::following(*route.recommendation, guide, tools);
}

// The typed plan's guide when it compiles and keeps the route; any failure
// only means the guide request is made instead.
std::optional<ResearchedSetup> plannedGuide(
    const SetupRoute& route, const WorkflowRequirements& requirements, std::string_view model, Date now)
{
    try {
        ResearchedSetup guide = SetupCapabilityCompiler::compile(*route.capabilityPlan, requirements, model, now);
        route.validate(guide);
        return guide;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

ResearchedSetup build(const Opportunity& item, std::string_view key, std::string_view model,
    const SetupConnection& connection, std::string_view memory, SetupUsageRecorder::Report usage, bool forceRefresh,
    std::string_view accountScope, const BusinessMemory* businessMemory, std::stop_token stop)
{
    const std::string m = Text::trimmed(model);
    if (std::optional<ResearchedSetup> recipe = SetupCapabilityCompiler::compile(
            item, memory, accountScope, m, businessMemory, connection.clock->now()))
        return std::move(*recipe);

    SetupUsageRecorder recorder(m, std::move(usage), *connection.clock);
    const WorkflowRequirements requirements = buildWorkflowRequirements(item, memory, accountScope, businessMemory);
    const std::string text = workflowResearchText(item, memory, accountScope, businessMemory, requirements);
    const std::string refresh = refreshLine(forceRefresh);
    const std::string input = researchInput(text, refresh);

    const Response research = send(key, m, researchInstructions(), input, researchExtras(), connection, "Research",
        recorder, forceRefresh, stop);
    stopResearchIfRequested(stop);
    std::set<std::string> sources = cataloguePages(text);
    for (const std::string& url : sourceURLs(research.object))
        if (official(url))
            sources.insert(url);
    SetupRoute route;
    try {
        const nlohmann::json answer = JsonReader::parse(outputText(research.object));
        route = SetupRoute::fromJson(JsonReader(answer))
                    .includingComparisonPlatform()
                    .revalidatingDocumentation(sources, item.tools);
    } catch (...) {
        refuseAnswer(connection, research, "route-json");
    }

    std::optional<ResearchedSetup> guide;
    if (route.blocked()) {
        guide = route.blockedGuide(connection.clock->now());
    } else if (route.capabilityPlan
        && (guide = plannedGuide(route, requirements, m, connection.clock->now()))) {
        guide->recommendation = routeCard(route, *guide, item.tools);
    } else {
        const SetupBlueprint::SourceTable table = SetupBlueprint::sourceTable({sources.begin(), sources.end()});
        const nlohmann::json extras
            = {{"text", answerFormat("setup_blueprint",
                            SetupBlueprint::bindingRequirements(requirements, route.guideSchema(table)))}};
        const Response answer = send(key, m, guideInstructions(SetupBlueprint::instructions()),
            guideInput(text, route, table, refresh), extras, connection, "Guide", recorder, forceRefresh, stop);
        stopResearchIfRequested(stop);
        try {
            const nlohmann::json blueprint = JsonReader::parse(outputText(answer.object));
            guide = SetupBlueprint::fromJson(JsonReader(blueprint))
                        .compile(table, requirements, connection.clock->now());
            route.validate(*guide);
        } catch (...) {
            refuseAnswer(connection, answer, "blueprint-json");
        }
        if (guide->ready())
            guide->recommendation = routeCard(route, *guide, item.tools);
    }

    guide->requirements = requirements;
    guide->requirementsHash = skeinwell::fingerprint(requirements);
    guide->sourcePolicyRevision = std::string(sourcePolicyRevision);
    guide->fingerprint = fingerprint(requirements, m);
    guide->model = m;
    guide->researchedAt = connection.clock->now();
    guide->usage = recorder.value();
    return std::move(*guide);
}

} // namespace skeinwell::SetupResearch
