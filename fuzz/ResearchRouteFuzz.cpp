// A research route as the model answers it: read, adjusted and checked
// against a fixed set of cited sources, turned into its blocked guide or its
// guide-stage schema, and its typed plan compiled. Every decoded route ends
// in a route, a guide or one refusal sentence: positions the model wrote are
// checked before use, so no value makes a lookup fail.
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

const std::set<std::string> fuzzedRouteSources = {
    "https://apps.make.com/stripe",
    "https://apps.make.com/mailchimp-modules",
    "https://help.make.com/scenario-settings",
    "https://docs.stripe.com/api/customers",
};
const std::vector<std::string> fuzzedRouteTools = {"Stripe", "Mailchimp"};

WorkflowRequirements fuzzedRouteSnapshot()
{
    WorkflowRequirements r;
    r.snapshotVersion = 3;
    r.tools = {{"Stripe", "reference", {"Email"}}, {"Mailchimp", "destination", {"Email"}}};
    r.fieldMappings = {{"m1", "email", "ada@example.com", "Email", "ada@example.com", "copied", {"Stripe"},
        {"Mailchimp"}, std::nullopt}};
    WorkflowRequirements::RequiredResult result;
    result.id = "r1";
    result.kind = "field";
    result.field = "Email";
    result.value = "ada@example.com";
    result.requirement = "Email";
    result.sourceMappingIDs = {"m1"};
    r.requiredResults = {result};
    return r;
}

void checkFuzzedRoute(const SetupRoute& route)
{
    const std::optional<std::string_view> code = route.failedCheck(fuzzedRouteSources, fuzzedRouteTools);
    try {
        route.validate(fuzzedRouteSources, fuzzedRouteTools);
        fuzzing::require(!code, "a route passes only without a failing check");
    } catch (const AnalysisError& error) {
        fuzzing::require(code && error.message() == routeRejected(*code).message(), "the first failing check is thrown");
    }
    try {
        route.revalidatingDocumentation(fuzzedRouteSources, fuzzedRouteTools);
    } catch (const AnalysisError&) {
    }
    if (route.blocked()) {
        const ResearchedSetup guide = route.blockedGuide(Date{0});
        fuzzing::require(guide.steps.empty() && !guide.ready(), "a blocked route's guide has no steps");
    } else {
        route.guideSchema(SetupBlueprint::sourceTable({fuzzedRouteSources.begin(), fuzzedRouteSources.end()}));
    }
}

void compileFuzzedPlan(const SetupRoute& route)
{
    const auto planned = SetupCapabilityCompiler::plannedBlueprint(*route.capabilityPlan, fuzzedRouteSnapshot());
    const std::string_view* code = std::get_if<std::string_view>(&planned);
    try {
        const ResearchedSetup guide
            = SetupCapabilityCompiler::compile(*route.capabilityPlan, fuzzedRouteSnapshot(), "m", Date{0});
        fuzzing::require(!code, "a compiled plan broke no plan rule");
        fuzzing::require(guide.ready(), "a compiled plan is a ready guide");
        route.failedCheck(guide);
    } catch (const AnalysisError& error) {
        if (code)
            fuzzing::require(error.message() == SetupCapabilityCompiler::planRejected(*code).message(),
                "a broken plan rule is the refusal");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nlohmann::json json = nlohmann::json::parse(fuzzing::textOf(data, size), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return 0;
    try {
        const SetupRoute route = SetupRoute::fromJson(JsonReader(json)).includingComparisonPlatform();
        checkFuzzedRoute(route);
        if (route.capabilityPlan)
            compileFuzzedPlan(route);
    } catch (const DecodingError&) {
    }
    return 0;
}
