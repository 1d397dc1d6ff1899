#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "tests/Support/CapabilityPlanFixtures.hpp"
#include "tests/Support/ResponsesScript.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

// Guide research's world for its pipeline tests: a suggestion, and the
// replies of the research and guide stages as the Responses API sends them.
namespace skeinwell::fixtures {

// Paid Stripe invoices looked up in Mailchimp: two tools, no field mapping.
inline Opportunity paymentSuggestion()
{
    Opportunity item = groupedSuggestion({"Stripe", "Mailchimp"},
        {toolRole("Stripe", "reference", {"Email"}, {"e1"}),
            toolRole("Mailchimp", "destination", {"Email"}, {"e2"})});
    item.title = "Find paying customers in Mailchimp";
    item.summary = "Each paid invoice's customer is looked up in Mailchimp by hand";
    item.trigger = "A paid Stripe invoice";
    item.evidenceIDs = {"e1", "e2"};
    item.workflow->task = "Look up paying customers";
    item.workflow->outcome = "The customer's subscriber record";
    return item;
}

// A research reply whose web searches read `urls`.
inline std::string researchReply(std::string_view answer, const std::vector<std::string>& urls = {})
{
    nlohmann::json reply = nlohmann::json::parse(ResponsesScript::completedReply(answer, "m", "resp_research"));
    nlohmann::json sources = nlohmann::json::array();
    for (const std::string& url : urls)
        sources.push_back({{"type", "url"}, {"url", url}});
    const nlohmann::json search = {
        {"type", "web_search_call"}, {"status", "completed"}, {"action", {{"type", "search"}, {"sources", sources}}}};
    reply["output"].insert(reply["output"].begin(), search);
    return reply.dump();
}

inline std::string guideReply(std::string_view answer)
{
    return ResponsesScript::completedReply(answer, "m", "resp_guide");
}

// The route answer whose typed plan fits a snapshot without field mappings.
inline std::string compilingRouteAnswer()
{
    SetupRoute route = stripeSubscriberRoute();
    route.capabilityPlan->coverage.clear();
    route.documentationFacts.emplace();
    return route.toJson().dump(2);
}

inline std::vector<std::string> sourceIDsIn(const std::vector<std::string>& ids, const SetupBlueprint::SourceTable& from,
    const SetupBlueprint::SourceTable& to)
{
    std::vector<std::string> out;
    for (const std::string& id : ids)
        for (const auto& [toID, url] : to)
            if (url == from.at(id) && std::find(out.begin(), out.end(), toID) == out.end())
                out.push_back(toID);
    return out;
}

// A blueprint as the guide stage writes it, its source ids moved from one
// table to another.
inline std::string blueprintAnswer(
    const SetupBlueprint& blueprint, const SetupBlueprint::SourceTable& from, const SetupBlueprint::SourceTable& to)
{
    nlohmann::json modules = nlohmann::json::array();
    for (const auto& module : blueprint.modules)
        modules.push_back({{"id", module.id}, {"catalogID", module.catalogID}, {"app", module.app},
            {"action", module.action}, {"sources", sourceIDsIn(module.sources, from, to)}});
    nlohmann::json pages = nlohmann::json::array();
    for (const auto& page : blueprint.pages) {
        nlohmann::json bindings = nlohmann::json::array();
        for (const auto& binding : page.bindings)
            bindings.push_back(binding.toJson());
        pages.push_back({{"id", page.id}, {"owner", page.owner}, {"kind", page.kind},
            {"destination", page.destination}, {"requires", page.prerequisites}, {"heading", page.heading},
            {"location", page.location}, {"lines", page.lines}, {"inputs", page.inputs}, {"outputs", page.outputs},
            {"bindings", bindings}, {"sources", sourceIDsIn(page.sources, from, to)},
            {"providerApp", page.providerApp.value_or("")}});
    }
    return nlohmann::json{
        {"platform", blueprint.platform},
        {"blocker", blueprint.blocker},
        {"question", blueprint.question},
        {"modules", modules},
        {"pages", pages},
        {"requirementsHash", blueprint.requirementsHash.value_or("")},
        {"requirementBindings", nlohmann::json::array()},
        {"resultBindings", nlohmann::json::array()},
        {"test", blueprint.test},
        {"runPlan",
            {{"mode", blueprint.runPlan.mode}, {"summary", blueprint.runPlan.summary},
                {"activation", blueprint.runPlan.activation},
                {"sources", sourceIDsIn(blueprint.runPlan.sources, from, to)}}},
    }
        .dump();
}

// The guide answer the realistic plan (without field mappings) would have
// made for `requirements`, citing the ids of `table`.
inline std::string plannedGuideAnswer(const WorkflowRequirements& requirements, const SetupBlueprint::SourceTable& table)
{
    SetupCapabilityPlan plan = stripeSubscriberPlan();
    plan.coverage.clear();
    const auto planned = std::get<SetupCapabilityCompiler::PlannedBlueprint>(
        SetupCapabilityCompiler::plannedBlueprint(plan, requirements));
    return blueprintAnswer(planned.blueprint, planned.sources, table);
}

} // namespace skeinwell::fixtures
