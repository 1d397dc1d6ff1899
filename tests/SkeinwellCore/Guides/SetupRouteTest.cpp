#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "tests/Support/CapabilityPlanFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/ResearchAnswers.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

namespace RouteCode = RouteCheck;
using Route = SetupRoute;
using Sources = std::set<std::string>;
using Tools = std::vector<std::string>;

const Date routeNow{813'000'000};
const Tools routeTools = {"Stripe", "Mailchimp"};

Route decodedRoute(std::string_view text)
{
    const nlohmann::json json = JsonReader::parse(text);
    return Route::fromJson(JsonReader(json));
}

std::string writtenRoute(const Route& route) { return JsonWriter::canonical().write(route.toJson()); }

// A route blocked by a question, which passes as it stands.
Route questionRoute()
{
    Route route;
    route.platform = "Make";
    route.mode = "event";
    route.question = "Which audience?";
    return route;
}

std::string repeatedPiece(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// "é" as two code points: one user-perceived character.
const std::string composedE = "e\u0301";

TEST(SetupRouteTest, RecordedAnswersDecodeOrFailAtTheirKey)
{
    const Route buildable = decodedRoute(fixtures::buildableRouteAnswer);
    Route expected = fixtures::stripeSubscriberRoute();
    expected.documentationFacts.emplace();
    EXPECT_EQ(writtenRoute(buildable), writtenRoute(expected));
    fixtures::expectRoundTrip(buildable);
    // Null arguments read as absent and are not written back.
    const auto& customer = buildable.capabilityPlan->modules[2].arguments;
    EXPECT_EQ(customer[0].fromModule, std::nullopt);
    EXPECT_EQ(customer[1].fromModule, std::optional<std::int64_t>(1));
    EXPECT_FALSE(customer[0].toJson().contains("fromModule"));
    EXPECT_FALSE(customer[0].toJson().contains("outputPath"));

    const Route blocked = decodedRoute(fixtures::questionRouteAnswer);
    EXPECT_TRUE(blocked.blocked());
    EXPECT_FALSE(blocked.recommendation);
    EXPECT_FALSE(blocked.capabilityPlan);
    ASSERT_TRUE(blocked.documentationFacts);
    EXPECT_TRUE(blocked.documentationFacts->empty());

    EXPECT_FALSE(decodedRoute(fixtures::cardlessRouteAnswer).recommendation);

    fixtures::expectDecodingFailure(Route::fromJson, fixtures::sourcelessModuleAnswer, "modules[0].sourceURLs");
    fixtures::expectDecodingFailure(
        Route::fromJson, fixtures::textPositionAnswer, "capabilityPlan.modules[0].arguments[0].fromModule");
    fixtures::expectDecodingFailure(Route::fromJson,
        R"({"platform":"Make","mode":"event","modules":[],"blocker":"","question":""})", "notes");
    fixtures::expectDecodingFailure(Route::fromJson,
        R"({"platform":"Make","mode":"event","modules":[],"notes":"","blocker":"","question":"","recommendation":"x"})",
        "recommendation");
    fixtures::expectDecodingFailure(Route::fromJson,
        R"({"platform":"Make","mode":"event","modules":[],"notes":"","blocker":"","question":"",)"
        R"("capabilityPlan":{"mode":"event","modules":[],"coverage":[{"mappingID":"m","sourceModule":0.5,)"
        R"("destinationModule":1,"inputPath":"a","outputPath":"b"}]}})",
        "capabilityPlan.coverage[0].sourceModule");
}

TEST(SetupRouteTest, AbsentOptionalsAreNotWrittenAndUnknownKeysAreIgnored)
{
    const Route route = decodedRoute(R"({"platform":"Make","mode":"manual","modules":[],"notes":"",)"
                                     R"("blocker":"Not supported","question":"","extra":1})");
    EXPECT_FALSE(route.recommendation);
    EXPECT_FALSE(route.capabilityPlan);
    EXPECT_FALSE(route.documentationFacts);
    EXPECT_EQ(writtenRoute(route),
        R"({"blocker":"Not supported","mode":"manual","modules":[],"notes":"","platform":"Make","question":""})");
    // An integral number passes for a position, as everywhere.
    const Route integral = decodedRoute(R"({"platform":"Make","mode":"manual","modules":[],"notes":"","blocker":"",)"
                                        R"("question":"","capabilityPlan":{"mode":"manual","modules":[],"coverage":[)"
                                        R"({"mappingID":"m","sourceModule":1.0,"destinationModule":2,"inputPath":"a",)"
                                        R"("outputPath":"b"}]}})");
    EXPECT_EQ(integral.capabilityPlan->coverage[0].sourceModule, 1);
}

TEST(SetupRouteTest, PlansCompareInOrderAndAnUnknownKindStillDecodes)
{
    SetupCapabilityPlan plan = fixtures::stripeSubscriberPlan();
    fixtures::expectRoundTrip(plan);
    SetupCapabilityPlan reordered = plan;
    reordered.coverage.push_back({"m2", 0, 1, "a", "b"});
    SetupCapabilityPlan other = reordered;
    std::swap(other.coverage[0], other.coverage[1]);
    EXPECT_NE(reordered, other);
    EXPECT_EQ(plan, fixtures::stripeSubscriberPlan());
    EXPECT_EQ(Route::Module({"Stripe", "Watch Events", {"u"}}), Route::Module({"Stripe", "Watch Events", {"u"}}));
    EXPECT_NE(Route::Module({"Stripe", "Watch Events", {"u"}}), Route::Module({"Stripe", "Watch Events", {"v"}}));

    std::string text(fixtures::buildableRouteAnswer);
    const std::string accountList = R"("path": "list", "kind": "accountChoice")";
    text.replace(text.find(accountList), accountList.size(), R"("path": "list", "kind": "lookup")");
    const Route route = decodedRoute(text);
    EXPECT_EQ(route.capabilityPlan->modules[3].arguments[1].kind, "lookup");
    EXPECT_EQ(fixtures::analysisErrorText([&] {
        SetupCapabilityCompiler::compile(*route.capabilityPlan, fixtures::stripeSubscriberRequirements(), "m", routeNow);
    }),
        "This plan needs checked setup detail: capability-argument-kind.");
}

// Strict mode: every object closed and requiring all of its properties in
// ascending order; no empty enumeration anywhere.
void expectStrictSchema(const nlohmann::json& schema, const std::string& path)
{
    if (schema.is_object()) {
        if (schema.contains("properties")) {
            EXPECT_EQ(schema.value("type", ""), "object") << path;
            EXPECT_EQ(schema.value("additionalProperties", true), false) << path;
            std::vector<std::string> keys;
            for (const auto& [key, value] : schema.at("properties").items())
                keys.push_back(key);
            EXPECT_EQ(schema.at("required").get<std::vector<std::string>>(), keys) << path; // items() is sorted
        }
        if (schema.contains("enum")) {
            EXPECT_FALSE(schema.at("enum").empty()) << path;
        }
        for (const auto& [key, value] : schema.items())
            expectStrictSchema(value, path + "/" + key);
    } else if (schema.is_array()) {
        for (std::size_t i = 0; i < schema.size(); ++i)
            expectStrictSchema(schema[i], path + "/" + std::to_string(i));
    }
}

std::vector<std::string> requiredNames(const nlohmann::json& schema)
{
    return schema.at("required").get<std::vector<std::string>>();
}

TEST(SetupRouteTest, SchemaIsStrictPinnedToTheCatalogueAndTheSameEveryTime)
{
    const nlohmann::json schema = Route::schema();
    expectStrictSchema(schema, "");
    EXPECT_EQ(requiredNames(schema), (std::vector<std::string>{"blocker", "capabilityPlan", "documentationFacts", "mode",
                                      "modules", "notes", "platform", "question", "recommendation"}));
    const nlohmann::json& properties = schema.at("properties");
    EXPECT_EQ(requiredNames(properties.at("modules").at("items")),
        (std::vector<std::string>{"action", "app", "sourceURLs"}));
    EXPECT_EQ(requiredNames(properties.at("documentationFacts").at("items")),
        (std::vector<std::string>{"app", "sourceURL", "statement"}));
    EXPECT_EQ(properties.at("documentationFacts").at("maxItems"), 12);
    EXPECT_EQ(properties.at("recommendation").at("anyOf").at(1), (nlohmann::json{{"type", "null"}}));
    EXPECT_EQ(requiredNames(properties.at("recommendation").at("anyOf").at(0)),
        (std::vector<std::string>{"benefit", "outputNote", "sourceURLs", "title", "workflow"}));
    const nlohmann::json& plan = properties.at("capabilityPlan").at("anyOf").at(0);
    EXPECT_EQ(properties.at("capabilityPlan").at("anyOf").at(1), (nlohmann::json{{"type", "null"}}));
    EXPECT_EQ(requiredNames(plan), (std::vector<std::string>{"coverage", "mode", "modules"}));
    EXPECT_EQ(plan.at("properties").at("mode").at("enum"), (nlohmann::json{"event", "scheduled", "manual"}));
    const nlohmann::json& invocation = plan.at("properties").at("modules").at("items");
    const nlohmann::json& argument = invocation.at("properties").at("arguments").at("items");
    EXPECT_EQ(requiredNames(argument), (std::vector<std::string>{"fromModule", "kind", "outputPath", "path", "value"}));
    EXPECT_EQ(argument.at("properties").at("kind").at("enum"), (nlohmann::json{"literal", "accountChoice", "mapped"}));
    EXPECT_EQ(argument.at("properties").at("fromModule"),
        (nlohmann::json{{"anyOf", {{{"type", "integer"}}, {{"type", "null"}}}}}));
    EXPECT_EQ(requiredNames(plan.at("properties").at("coverage").at("items")),
        (std::vector<std::string>{"destinationModule", "inputPath", "mappingID", "outputPath", "sourceModule"}));

    std::vector<std::string> ids;
    for (const ModuleCatalog::Module& module : ModuleCatalog::modules())
        ids.push_back(module.id);
    EXPECT_EQ(invocation.at("properties").at("moduleID").at("enum").get<std::vector<std::string>>(), ids);
    // A catalogue with one more module lists it, in its place.
    std::vector<ModuleCatalog::Module> wider = ModuleCatalog::modules();
    ModuleCatalog::Module extra = wider.front();
    extra.id = "tally:watchNewResponses";
    wider.insert(wider.begin() + 1, extra);
    ids.insert(ids.begin() + 1, extra.id);
    const nlohmann::json widened = Route::schema(wider);
    EXPECT_EQ(widened.at("properties").at("capabilityPlan").at("anyOf").at(0).at("properties").at("modules").at(
                  "items").at("properties").at("moduleID").at("enum").get<std::vector<std::string>>(),
        ids);

    EXPECT_EQ(JsonWriter::canonical().write(Route::schema()), JsonWriter::canonical().write(schema));
    // No length or count limit but the one on facts.
    const std::string text = JsonWriter::canonical().write(schema);
    EXPECT_EQ(text.find("maxLength"), std::string::npos);
    EXPECT_EQ(text.find("minItems"), std::string::npos);
    EXPECT_EQ(text.find("maxItems"), text.rfind("maxItems"));
}

struct RouteCase {
    const char* name;
    std::function<void(Route&, Sources&, Tools&)> change;
    std::optional<std::string_view> code;
};

TEST(SetupRouteTest, ChecksRefuseEachBreachInOrder)
{
    const Route::DocumentationFact stripeFact{"Stripe", "Watch Events starts on a new Stripe event.",
        fixtures::makeStripePage};
    const std::vector<RouteCase> cases = {
        {"buildable route", [](Route&, Sources&, Tools&) {}, std::nullopt},
        {"blocked route", [](Route& r, Sources&, Tools&) { r = questionRoute(); }, std::nullopt},
        {"blocked route with an empty platform",
            [](Route& r, Sources&, Tools&) {
                r = questionRoute();
                r.platform = "";
            },
            std::nullopt},
        {"platform of 80 characters",
            [](Route& r, Sources&, Tools&) {
                r = questionRoute();
                r.platform = repeatedPiece(composedE, 80);
            },
            std::nullopt},
        {"platform of 81 characters",
            [](Route& r, Sources&, Tools&) {
                r = questionRoute();
                r.platform = repeatedPiece(composedE, 81);
            },
            RouteCode::format},
        {"mode with a capital", [](Route& r, Sources&, Tools&) { r.mode = "Event"; }, RouteCode::format},
        {"blocker of 350 characters",
            [](Route& r, Sources&, Tools&) {
                r = questionRoute();
                r.question.clear();
                r.blocker = repeatedPiece(composedE, 350);
            },
            std::nullopt},
        {"blocker of 351 characters before the blocked rule",
            [](Route& r, Sources&, Tools&) { r.blocker = repeatedPiece(composedE, 351); }, RouteCode::format},
        {"question of 200 characters",
            [](Route& r, Sources&, Tools&) {
                r = questionRoute();
                r.question = repeatedPiece(composedE, 200);
            },
            std::nullopt},
        {"question of 201 characters",
            [](Route& r, Sources&, Tools&) {
                r = questionRoute();
                r.question = repeatedPiece(composedE, 201);
            },
            RouteCode::format},
        {"notes of 24,000 bytes", [](Route& r, Sources&, Tools&) { r.notes = std::string(24'000, 'n'); },
            std::nullopt},
        {"notes of 24,001 bytes", [](Route& r, Sources&, Tools&) { r.notes = std::string(24'001, 'n'); },
            RouteCode::format},
        {"blocked route with a module",
            [](Route& r, Sources&, Tools&) {
                const Route::Module module = r.modules.front();
                r = questionRoute();
                r.modules = {module};
            },
            RouteCode::blockedModules},
        {"blocked route with a card",
            [](Route& r, Sources&, Tools&) {
                const auto card = r.recommendation;
                r = questionRoute();
                r.recommendation = card;
            },
            RouteCode::blockedModules},
        {"buildable route with a blank platform", [](Route& r, Sources&, Tools&) { r.platform = " \n "; },
            RouteCode::format},
        {"no modules", [](Route& r, Sources&, Tools&) { r.modules.clear(); }, RouteCode::empty},
        {"thirteen modules", [](Route& r, Sources&, Tools&) { r.modules.resize(13, r.modules.front()); },
            RouteCode::empty},
        {"empty notes", [](Route& r, Sources&, Tools&) { r.notes.clear(); }, RouteCode::empty},
        {"module without an app", [](Route& r, Sources&, Tools&) { r.modules[0].app.clear(); }, RouteCode::sources},
        {"module app of 81 characters",
            [](Route& r, Sources&, Tools&) { r.modules[0].app = repeatedPiece(composedE, 81); }, RouteCode::sources},
        {"module action of 101 characters",
            [](Route& r, Sources&, Tools&) { r.modules[0].action = repeatedPiece(composedE, 101); }, RouteCode::sources},
        {"module without sources", [](Route& r, Sources&, Tools&) { r.modules[0].sourceURLs.clear(); },
            RouteCode::sources},
        {"module source over http",
            [](Route& r, Sources& s, Tools&) {
                r.modules[0].sourceURLs = {"http://apps.make.com/stripe"};
                s.insert("http://apps.make.com/stripe");
            },
            RouteCode::sources},
        {"module source with a user name",
            [](Route& r, Sources& s, Tools&) {
                r.modules[0].sourceURLs = {"https://ada@apps.make.com/stripe"};
                s.insert("https://ada@apps.make.com/stripe");
            },
            RouteCode::sources},
        {"module source on a foreign host",
            [](Route& r, Sources& s, Tools&) {
                r.modules[0].sourceURLs = {"https://stripe.example.com/stripe"};
                s.insert("https://stripe.example.com/stripe");
            },
            RouteCode::sources},
        {"module source on a host ending in the domain without its dot",
            [](Route& r, Sources& s, Tools&) {
                r.modules[0].sourceURLs = {"https://notmake.com/stripe"};
                s.insert("https://notmake.com/stripe");
            },
            RouteCode::sources},
        {"module source official but not cited",
            [](Route&, Sources& s, Tools&) { s.erase(fixtures::makeStripePage); }, RouteCode::sources},
        {"no cited sources at all", [](Route&, Sources& s, Tools&) { s.clear(); }, RouteCode::sources},
        {"module source on an official subdomain",
            [](Route& r, Sources& s, Tools&) {
                // A subdomain of an official domain is official; this page
                // documents another app, which the next check refuses.
                r.modules[0].sourceURLs = {"https://eu.help.make.com/stripe"};
                s.insert("https://eu.help.make.com/stripe");
            },
            RouteCode::unrelatedModuleSource},
        {"module source of another app",
            [](Route& r, Sources&, Tools&) { r.modules[0].sourceURLs = {fixtures::makeMailchimpPage}; },
            RouteCode::unrelatedModuleSource},
        {"supported fact",
            [&](Route& r, Sources&, Tools&) { r.documentationFacts = std::vector{stripeFact}; }, std::nullopt},
        {"fact about an alias of a workflow tool",
            [](Route& r, Sources& s, Tools& t) {
                t.push_back("Google Sheets");
                s.insert("https://apps.make.com/google-sheets");
                r.documentationFacts
                    = std::vector<Route::DocumentationFact>{{"Sheets", "Rows can be watched.",
                        "https://apps.make.com/google-sheets"}};
            },
            std::nullopt},
        {"thirteen facts",
            [&](Route& r, Sources&, Tools&) {
                r.documentationFacts = std::vector<Route::DocumentationFact>(13, stripeFact);
            },
            RouteCode::documentationFacts},
        {"fact without a statement",
            [&](Route& r, Sources&, Tools&) {
                r.documentationFacts = std::vector{stripeFact};
                r.documentationFacts->front().statement.clear();
            },
            RouteCode::documentationFacts},
        {"fact of 651 characters",
            [&](Route& r, Sources&, Tools&) {
                r.documentationFacts = std::vector{stripeFact};
                r.documentationFacts->front().statement = repeatedPiece(composedE, 651);
            },
            RouteCode::documentationFacts},
        {"fact of 650 characters",
            [&](Route& r, Sources&, Tools&) {
                r.documentationFacts = std::vector{stripeFact};
                r.documentationFacts->front().statement = repeatedPiece(composedE, 650);
            },
            std::nullopt},
        {"fact citing an uncited page",
            [&](Route& r, Sources&, Tools&) {
                r.documentationFacts = std::vector{stripeFact};
                r.documentationFacts->front().sourceURL = "https://apps.make.com/stripe-extra";
            },
            RouteCode::documentationFacts},
        {"fact about an app outside the route",
            [&](Route& r, Sources&, Tools&) {
                r.documentationFacts = std::vector{stripeFact};
                r.documentationFacts->front().app = "Webflow";
            },
            RouteCode::documentationFacts},
        {"fact about the platform on a platform page",
            [&](Route& r, Sources& s, Tools&) {
                s.insert("https://help.make.com/webhooks");
                r.documentationFacts = std::vector<Route::DocumentationFact>{
                    {"make", "Scenarios can run on webhooks.", "https://help.make.com/webhooks"}};
            },
            std::nullopt},
        {"missing card", [](Route& r, Sources&, Tools&) { r.recommendation.reset(); }, RouteCode::missingRecommendation},
        {"card title of 91 characters",
            [](Route& r, Sources&, Tools&) { r.recommendation->title = std::string(91, 't'); },
            RouteCode::recommendationFormatOrSource},
        {"card without the platform",
            [](Route& r, Sources&, Tools&) { r.recommendation->workflow.erase(r.recommendation->workflow.begin() + 1); },
            RouteCode::recommendationPlatform},
    };
    for (const RouteCase& row : cases) {
        Route route = fixtures::stripeSubscriberRoute();
        Sources sources = fixtures::stripeSubscriberSources();
        Tools tools = routeTools;
        row.change(route, sources, tools);
        EXPECT_EQ(route.failedCheck(sources, tools), row.code) << row.name;
    }
}

TEST(SetupRouteTest, RefusalsNameTheirFamily)
{
    Route route = fixtures::stripeSubscriberRoute();
    route.mode = "hourly";
    EXPECT_EQ(fixtures::analysisErrorText([&] { route.validate(fixtures::stripeSubscriberSources(), routeTools); }),
        "The setup plan needs a correction before it can be shown. Check: route-format.");
    route = fixtures::stripeSubscriberRoute();
    route.recommendation->benefit = " ";
    EXPECT_EQ(fixtures::analysisErrorText([&] { route.validate(fixtures::stripeSubscriberSources(), routeTools); }),
        "The recommendation needs a correction before it can be shown. Check: recommendation-format-or-source.");
}

TEST(SetupRouteTest, RevalidationDropsUnsupportedFactsThatValidationRefuses)
{
    Route route = fixtures::stripeSubscriberRoute();
    const Route::DocumentationFact kept{"Stripe", "Events arrive as webhooks.", fixtures::makeStripePage};
    const Route::DocumentationFact uncited{"Stripe", "Refunds are events too.", "https://apps.make.com/stripe-x"};
    const Route::DocumentationFact elsewhere{"Webflow", "Items can be listed.", "https://apps.make.com/webflow"};
    const Route::DocumentationFact last{"Mailchimp", "Subscribers are found by e-mail.", fixtures::makeMailchimpPage};
    route.documentationFacts = std::vector{kept, uncited, elsewhere, last};
    Sources sources = fixtures::stripeSubscriberSources();
    sources.insert("https://apps.make.com/webflow");

    EXPECT_EQ(route.failedCheck(sources, routeTools), std::optional<std::string_view>(RouteCode::documentationFacts));
    const Route pruned = route.revalidatingDocumentation(sources, routeTools);
    EXPECT_EQ(pruned.documentationFacts, (std::vector{kept, last}));
    EXPECT_EQ(writtenRoute(Route(pruned)).find("Refunds"), std::string::npos);

    // Too many facts, or a malformed one, fail before any is dropped.
    route.documentationFacts = std::vector<Route::DocumentationFact>(13, uncited);
    EXPECT_EQ(fixtures::analysisErrorText([&] { route.revalidatingDocumentation(sources, routeTools); }),
        "The setup plan needs a correction before it can be shown. Check: route-documentation-facts.");
    route.documentationFacts = std::vector{uncited, Route::DocumentationFact{"Stripe", "", fixtures::makeStripePage}};
    EXPECT_EQ(fixtures::analysisErrorText([&] { route.revalidatingDocumentation(sources, routeTools); }),
        "The setup plan needs a correction before it can be shown. Check: route-documentation-facts.");

    // An absent list becomes a present, empty one.
    route.documentationFacts.reset();
    EXPECT_EQ(route.revalidatingDocumentation(sources, routeTools).documentationFacts,
        std::optional<std::vector<Route::DocumentationFact>>(std::vector<Route::DocumentationFact>{}));
}

TEST(SetupRouteTest, ComparisonPlatformIsAddedOnlyWhereTheCardLeavesItOut)
{
    const auto withWorkflow = [](std::string platform, std::vector<WorkflowMapStep> workflow) {
        Route route = fixtures::stripeSubscriberRoute();
        route.platform = std::move(platform);
        route.recommendation->workflow = std::move(workflow);
        return route;
    };
    const WorkflowMapStep trigger{{"Stripe"}, "A paid invoice arrives"};
    const WorkflowMapStep destination{{"Mailchimp"}, "Find the subscriber"};
    const WorkflowMapStep platformStep{{"Make"}, "Run the workflow"};

    EXPECT_EQ(withWorkflow("Make", {trigger, destination}).includingComparisonPlatform().recommendation->workflow,
        (std::vector{trigger, platformStep, destination}));
    EXPECT_EQ(withWorkflow("n8n", {trigger, destination}).includingComparisonPlatform().recommendation->workflow,
        (std::vector{trigger, WorkflowMapStep{{"n8n"}, "Run the workflow"}, destination}));

    struct KeptRoute {
        const char* name;
        Route route;
    };
    Route blocked = withWorkflow("Make", {trigger, destination});
    blocked.blocker = "No build";
    Route moduleless = withWorkflow("Make", {trigger, destination});
    moduleless.modules.clear();
    const std::vector<KeptRoute> unchanged = {
        {"one step", withWorkflow("Make", {trigger})},
        {"platform named in another case", withWorkflow("Make", {trigger, {{"MAKE"}, "Runs"}, destination})},
        {"native route", withWorkflow("Mailchimp native integration", {trigger, destination})},
        {"platform's domain", withWorkflow("make.com", {trigger, destination})},
        {"blocked route", blocked},
        {"no modules", moduleless},
    };
    for (const KeptRoute& row : unchanged)
        EXPECT_EQ(writtenRoute(row.route.includingComparisonPlatform()), writtenRoute(row.route)) << row.name;
    Route cardless = fixtures::stripeSubscriberRoute();
    cardless.recommendation.reset();
    EXPECT_EQ(writtenRoute(cardless.includingComparisonPlatform()), writtenRoute(cardless));
}

TEST(SetupRouteTest, BlockedGuideCarriesOnlyTheRoutesPlatformBlockerAndQuestion)
{
    Route route = questionRoute();
    route.blocker = "Mailchimp cannot read Stripe events.";
    const ResearchedSetup guide = route.blockedGuide(routeNow);
    EXPECT_EQ(guide.platform, "Make");
    EXPECT_EQ(guide.blocker, "Mailchimp cannot read Stripe events.");
    EXPECT_EQ(guide.question, "Which audience?");
    EXPECT_TRUE(guide.steps.empty());
    EXPECT_TRUE(guide.test.empty());
    EXPECT_TRUE(guide.preserveSetupOrder);
    EXPECT_FALSE(guide.runPlan);
    EXPECT_FALSE(guide.recommendation);
    EXPECT_EQ(guide.researchedAt.seconds, routeNow.seconds);
    EXPECT_EQ(guide.fingerprint, "");
}

TEST(SetupRouteTest, GuideSchemaPinsThePlatformModeAndEveryModule)
{
    Route route = fixtures::stripeSubscriberRoute();
    route.modules.push_back(fixtures::routeModule("Stripe", "Refund a Charge", fixtures::makeStripePage));
    const SetupBlueprint::SourceTable table = SetupBlueprint::sourceTable({fixtures::makeStripePage});
    const nlohmann::json schema = route.guideSchema(table);
    expectStrictSchema(schema, "");
    const nlohmann::json& properties = schema.at("properties");
    EXPECT_EQ(properties.at("platform"), (nlohmann::json{{"type", "string"}, {"enum", {"Make"}}}));
    EXPECT_EQ(properties.at("runPlan").at("properties").at("mode"),
        (nlohmann::json{{"type", "string"}, {"enum", {"event"}}}));
    const nlohmann::json& items = properties.at("modules").at("items").at("anyOf");
    ASSERT_EQ(items.size(), 5u);
    const nlohmann::json blueprintItem = SetupBlueprint::schema(table).at("properties").at("modules").at("items");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const nlohmann::json& fields = items[i].at("properties");
        EXPECT_EQ(fields.at("app").at("enum"), nlohmann::json::array({route.modules[i].app}));
        EXPECT_EQ(fields.at("action").at("enum"), nlohmann::json::array({route.modules[i].action}));
        EXPECT_EQ(fields.at("sources"), blueprintItem.at("properties").at("sources"));
        EXPECT_EQ(items[i].at("required"), blueprintItem.at("required"));
    }
    EXPECT_EQ(items[0].at("properties").at("catalogID").at("enum"), nlohmann::json::array({"stripe:watchEvents"}));
    EXPECT_EQ(items[3].at("properties").at("catalogID").at("enum"),
        nlohmann::json::array({"mailchimp:getASubscriber"}));
    // Not in the catalogue: the blueprint's own catalogue id schema.
    EXPECT_EQ(items[4].at("properties").at("catalogID"), blueprintItem.at("properties").at("catalogID"));
    // Only Make has a catalogue.
    route.platform = "Zapier";
    EXPECT_EQ(route.guideSchema(table).at("properties").at("modules").at("items").at("anyOf").at(0).at(
                  "properties").at("catalogID"),
        blueprintItem.at("properties").at("catalogID"));
}

TEST(SetupRouteTest, CompiledGuideMustKeepTheRoute)
{
    const Route route = fixtures::stripeSubscriberRoute();
    const ResearchedSetup compiled = SetupCapabilityCompiler::compile(
        fixtures::stripeSubscriberPlan(), fixtures::stripeSubscriberRequirements(), "m", routeNow);
    struct GuideCase {
        const char* name;
        std::function<void(ResearchedSetup&)> change;
        std::optional<std::string_view> code;
    };
    const std::vector<GuideCase> cases = {
        {"compiled guide", [](ResearchedSetup&) {}, std::nullopt},
        {"no run plan", [](ResearchedSetup& g) { g.runPlan.reset(); }, RouteCode::changedPlatformOrTrigger},
        {"another platform", [](ResearchedSetup& g) { g.platform = "make"; }, RouteCode::changedPlatformOrTrigger},
        {"another run mode", [](ResearchedSetup& g) { g.runPlan->mode = "manual"; },
            RouteCode::changedPlatformOrTrigger},
        {"modules in another order",
            [](ResearchedSetup& g) { std::swap(g.steps[1].moduleInstance, g.steps[3].moduleInstance); },
            RouteCode::changedModules},
        {"another action",
            [](ResearchedSetup& g) {
                for (auto& step : g.steps)
                    if (step.app == "Mailchimp")
                        step.action = "Get a subscriber";
            },
            RouteCode::changedModules},
        {"a module fewer",
            [](ResearchedSetup& g) { g.steps.erase(g.steps.begin() + 5, g.steps.end()); }, RouteCode::changedModules},
        {"a question", [](ResearchedSetup& g) {
             g.question = "Which list?";
             g.runPlan.reset();
         },
            std::nullopt},
        {"no steps", [](ResearchedSetup& g) {
             g.steps.clear();
             g.platform = "Zapier";
         },
            std::nullopt},
    };
    for (const GuideCase& row : cases) {
        ResearchedSetup guide = compiled;
        row.change(guide);
        EXPECT_EQ(route.failedCheck(guide), row.code) << row.name;
    }
    ResearchedSetup departed = compiled;
    departed.runPlan.reset();
    EXPECT_EQ(fixtures::analysisErrorText([&] { route.validate(departed); }),
        "The setup plan needs a correction before it can be shown. Check: route-changed-platform-or-trigger.");
}

} // namespace
} // namespace skeinwell
