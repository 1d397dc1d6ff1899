#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/GuideResearch/TaggingRecipe.hpp"
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/GuideFixtures.hpp"

namespace skeinwell {
namespace {

using Blueprint = SetupBlueprint;
using Strings = std::vector<std::string>;
namespace Check = BlueprintCheck;

const Date blueprintNow{810'000'000};

// Tally answers "Gender" and "Level" tagged in Mailchimp.
WorkflowRequirements twoAnswerSnapshot()
{
    WorkflowRequirements r;
    r.snapshotVersion = 2;
    r.task = "Tag new signups";
    r.outcome = "Contact tagged";
    r.tools = {{"Tally", "reference", {"Gender", "Level"}}, {"Mailchimp", "destination", {"Tags"}}};
    r.fieldMappings = {
        fixtures::fieldMapping("m1", {"Gender", "Female"}, {"Tags", "Female"}, "Tally", "Mailchimp"),
        fixtures::fieldMapping("m2", {"Level", "Beginner"}, {"Tags", "Beginner"}, "Tally", "Mailchimp"),
    };
    return r;
}

// The tagging recipe's blueprint for two mappings: the passing base.
Blueprint baseBlueprint() { return *SetupCapabilityCompiler::taggingBlueprint(twoAnswerSnapshot()); }

// The recipe's table plus a page of Make's own help, for filter, retry and
// settings pages.
Blueprint::SourceTable widerSources()
{
    Blueprint::SourceTable table = SetupCapabilityCompiler::taggingSources();
    table["S2"] = "https://help.make.com/scenario-settings";
    return table;
}

Blueprint::Page platformPage(std::string id, std::string kind, std::string owner, Strings prerequisites = {})
{
    Blueprint::Page page;
    page.id = std::move(id);
    page.kind = std::move(kind);
    page.owner = std::move(owner);
    page.prerequisites = std::move(prerequisites);
    page.heading = "Set up";
    page.location = "Scenario";
    page.lines = {"Open the settings.", "Turn it on."};
    page.sources = {"S2"};
    return page;
}

Blueprint::Page withDestination(Blueprint::Page page, std::string destination)
{
    page.destination = std::move(destination);
    return page;
}

void insertPage(Blueprint& b, std::size_t at, Blueprint::Page page)
{
    b.pages.insert(b.pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(page));
}

Blueprint::Module webhookModule()
{
    return {"hook", "", "Webhooks", "Custom webhook", {"S3"}};
}

struct BlueprintCase {
    const char* name;
    std::function<void(Blueprint&)> change;
    std::optional<std::string_view> code; // none: the blueprint passes every blueprint rule
};

TEST(SetupBlueprint, EachRuleRefusesWithItsCodeInOrder)
{
    const std::vector<BlueprintCase> cases = {
        {"the base", [](Blueprint&) {}, std::nullopt},
        {"thirteen modules with a blocker",
            [](Blueprint& b) {
                b.blocker = "Needs an account";
                for (int i = 0; b.modules.size() < 13; ++i)
                    b.modules.push_back({"extra" + Text::decimal(i), "", "Tally", "Watch New Responses", {"S0"}});
            },
            Check::identities},
        {"two pages with one id", [](Blueprint& b) { b.pages[1].id = "form"; }, Check::identities},
        {"an empty module id", [](Blueprint& b) { b.modules[0].id = ""; }, Check::identities},
        {"a blocker of one space beside modules", [](Blueprint& b) { b.blocker = " "; }, Check::blockedContent},
        {"a question beside modules", [](Blueprint& b) { b.question = "Which audience?"; }, Check::blockedContent},
        {"a module citing an id outside the table", [](Blueprint& b) { b.modules[1].sources = {"S1", "S9"}; }, Check::sources},
        {"a module citing nothing", [](Blueprint& b) { b.modules[1].sources = {}; }, Check::sources},
        {"a module citing only another app's page", [](Blueprint& b) { b.modules[0].sources = {"S1"}; },
            Check::unrelatedModuleSource},
        {"a catalogue id that does not exist", [](Blueprint& b) { b.modules[1].catalogID = "mailchimp:nothing"; },
            Check::moduleDefinition},
        {"a catalogue id whose action differs in case", [](Blueprint& b) { b.modules[1].action = "Get a subscriber"; },
            Check::moduleDefinition},
        {"a catalogue id of another app's module", [](Blueprint& b) { b.modules[1].catalogID = "mailchimp:addRemoveATag"; },
            Check::moduleDefinition},
        {"an app differing from an alias in case", [](Blueprint& b) { b.modules[1].app = "MAILCHIMP"; }, std::nullopt},
        {"a page requiring itself", [](Blueprint& b) { b.pages[1].prerequisites = {"contact"}; },
            Check::prerequisiteOrder},
        {"a page requiring one page twice", [](Blueprint& b) { b.pages[2].prerequisites = {"form", "form"}; },
            Check::prerequisiteOrder},
        {"a page requiring a later page", [](Blueprint& b) { b.pages[1].prerequisites = {"tags"}; },
            Check::prerequisiteOrder},
        {"a page requiring earlier pages", [](Blueprint& b) { b.pages[2].prerequisites = {"form", "contact"}; },
            std::nullopt},
        {"a settings page with an owner", [](Blueprint& b) { insertPage(b, 1, platformPage("settings", "settings", "form")); },
            Check::settingsOwner},
        {"a settings page with a destination",
            [](Blueprint& b) { insertPage(b, 1, withDestination(platformPage("settings", "settings", ""), "lookup")); },
            Check::settingsOwner},
        {"a module page owned by no module", [](Blueprint& b) { b.pages[1].owner = "nobody"; }, Check::pageOwner},
        {"a module page with a destination", [](Blueprint& b) { b.pages[1].destination = "tags"; },
            Check::unexpectedDestination},
        {"a filter skipping the next module",
            [](Blueprint& b) { insertPage(b, 2, withDestination(platformPage("filter", "filter", "form"), "tags")); },
            Check::filterOrder},
        {"a filter to the next module after both are configured",
            [](Blueprint& b) { insertPage(b, 2, withDestination(platformPage("filter", "filter", "form"), "lookup")); },
            std::nullopt},
        {"a filter before its destination is configured",
            [](Blueprint& b) { insertPage(b, 1, withDestination(platformPage("filter", "filter", "form"), "lookup")); },
            Check::filterOrder},
        {"a filter from the last module",
            [](Blueprint& b) { b.pages.push_back(withDestination(platformPage("filter", "filter", "tags"), "")); },
            Check::filterOrder},
        {"a retry before its module is configured",
            [](Blueprint& b) {
                insertPage(b, 0, platformPage("settings", "settings", ""));
                insertPage(b, 1, platformPage("retry", "retry", "form", {"settings"}));
            },
            Check::retryOwnerOrder},
        {"a retry on Make requiring only a module page",
            [](Blueprint& b) { insertPage(b, 1, platformPage("retry", "retry", "form", {"form"})); },
            Check::retrySettingsPrerequisite},
        {"the same retry on \"make\"",
            [](Blueprint& b) {
                b.platform = "make";
                insertPage(b, 1, platformPage("retry", "retry", "form", {"form"}));
            },
            std::nullopt},
        {"a retry after scenario settings",
            [](Blueprint& b) {
                insertPage(b, 1, platformPage("settings", "settings", ""));
                insertPage(b, 2, platformPage("retry", "retry", "form", {"settings"}));
            },
            std::nullopt},
        {"a settings page citing an app page",
            [](Blueprint& b) {
                Blueprint::Page settings = platformPage("settings", "settings", "");
                settings.sources = {"S0"};
                insertPage(b, 1, settings);
            },
            Check::unrelatedSettingsSource},
        {"a page citing an id outside the table", [](Blueprint& b) { b.pages[2].sources = {"S1", "S9"}; }, Check::sources},
        {"a provider app on a module that is no bridge", [](Blueprint& b) { b.pages[0].providerApp = "Tally"; },
            Check::providerBridge},
        {"a webhook page standing in for its provider",
            [](Blueprint& b) {
                b.modules.insert(b.modules.begin(), webhookModule());
                Blueprint::Page hook = platformPage("hook", "external", "hook");
                hook.providerApp = "Tally";
                hook.lines = {"In TALLY, add the webhook address.", "Send a test."};
                hook.sources = {"S4"};
                insertPage(b, 0, hook);
                b.pages[1].kind = "module";
                b.pages.insert(b.pages.begin(), b.pages[0]);
                b.pages[0].kind = "module";
                b.pages[0].id = "hook-module";
                b.pages[0].providerApp = std::nullopt;
                b.pages[0].sources = {"S3"};
            },
            std::nullopt},
        {"a provider name of 81 characters",
            [](Blueprint& b) {
                b.modules.insert(b.modules.begin(), webhookModule());
                Blueprint::Page hook = platformPage("hook", "module", "hook");
                hook.providerApp = "Tally" + std::string(76, 'x');
                hook.lines = {"In " + *hook.providerApp + ", add the webhook address.", "Send a test."};
                hook.sources = {"S4"};
                insertPage(b, 0, hook);
            },
            Check::providerBridge},
        {"a provider not named in the page's text",
            [](Blueprint& b) {
                b.modules.insert(b.modules.begin(), webhookModule());
                Blueprint::Page hook = platformPage("hook", "module", "hook");
                hook.providerApp = "Tally";
                hook.sources = {"S4"};
                insertPage(b, 0, hook);
            },
            Check::providerBridge},
        {"a module without a module page",
            [](Blueprint& b) { b.modules.push_back({"spare", "", "Mailchimp", "Get a Subscriber", {"S1"}}); },
            Check::unconfiguredModule},
        {"module pages in another order than the modules",
            [](Blueprint& b) { std::swap(b.modules[1], b.modules[2]); }, Check::moduleOrder},
        {"a run plan citing an id outside the table", [](Blueprint& b) { b.runPlan.sources = {"S7"}; }, Check::sources},
        {"a requirement binding to no page", [](Blueprint& b) { (*b.requirementBindings)[1].destinationPage = "answer9"; },
            Check::requirementPage},
        {"a result binding to no page",
            [](Blueprint& b) { b.resultBindings = std::vector<Blueprint::ResultBinding>{{"r1", "nowhere", "Tag", {}, {}, {}, {}}}; },
            Check::resultPage},
    };
    Blueprint::SourceTable sources = widerSources();
    sources["S3"] = "https://apps.make.com/webhooks";
    sources["S4"] = "https://tally.so/help/webhooks";
    for (const BlueprintCase& c : cases) {
        Blueprint blueprint = baseBlueprint();
        c.change(blueprint);
        EXPECT_EQ(blueprint.failedCheck(sources), c.code) << c.name;
    }
}

TEST(SetupBlueprint, CompilesTheBaseIntoAGuideThatPassesTheFinalChecks)
{
    const WorkflowRequirements snapshot = twoAnswerSnapshot();
    Blueprint blueprint = baseBlueprint();
    const ResearchedSetup guide = blueprint.compile(SetupCapabilityCompiler::taggingSources(), snapshot, blueprintNow);
    EXPECT_EQ(guide.researchedAt, blueprintNow);
    EXPECT_TRUE(guide.preserveSetupOrder);
    EXPECT_TRUE(guide.fingerprint.empty());
    EXPECT_TRUE(guide.model.empty());
    ASSERT_EQ(guide.steps.size(), 5u);
    // The catalogue fills in nothing the compiler was not told for the form,
    // and keeps the two Mailchimp ids.
    EXPECT_EQ(guide.steps[1].moduleID, "mailchimp:getASubscriber");
    EXPECT_EQ(guide.steps[3].moduleInstance, "tags");
    EXPECT_EQ(guide.requirementsHash, fingerprint(snapshot));
    ASSERT_TRUE(guide.requirementBindings);
    EXPECT_EQ((*guide.requirementBindings)[1], (WorkflowRequirementBinding{"m2", 0, 4,
        "Map Level (Beginner) to Tags (Beginner) in Name."}));

    // The same blueprint without the requirements skips their check but not
    // the guide validation.
    EXPECT_NO_THROW(blueprint.compile(SetupCapabilityCompiler::taggingSources(), std::nullopt, blueprintNow));
    blueprint.requirementsHash = "stale";
    EXPECT_EQ(fixtures::analysisErrorText([&] { blueprint.compile(SetupCapabilityCompiler::taggingSources(), snapshot, blueprintNow); }),
        "The guide needs a correction before it can be shown. Check: requirements-hash.");
    blueprint.modules[1].sources = {"S5"};
    EXPECT_EQ(fixtures::analysisErrorText([&] { blueprint.compile(SetupCapabilityCompiler::taggingSources(), snapshot, blueprintNow); }),
        "The guide needs a correction before it can be shown. Check: blueprint-sources.");
}

TEST(SetupBlueprint, FillsInCatalogueIdsOnlyOnMake)
{
    Blueprint blueprint = baseBlueprint();
    blueprint.modules[2].catalogID = "";
    const Blueprint::SourceTable sources = SetupCapabilityCompiler::taggingSources();
    EXPECT_EQ(blueprint.compile(sources, std::nullopt, blueprintNow).steps[2].moduleID, "mailchimp:addRemoveATag");

    // On another platform only empty catalogue ids pass, and stay empty.
    Blueprint zapier = baseBlueprint();
    zapier.platform = "Zapier";
    Blueprint::SourceTable zapierSources = {
        {"S0", "https://zapier.com/apps/tally/integrations"},
        {"S1", "https://zapier.com/apps/mailchimp/integrations"},
    };
    EXPECT_EQ(zapier.failedCheck(zapierSources), Check::moduleDefinition);
    for (auto& module : zapier.modules)
        module.catalogID = "";
    EXPECT_EQ(zapier.failedCheck(zapierSources), std::nullopt);
}

TEST(SetupBlueprint, BlockedBlueprintKeepsItsRunPlanWithoutAddresses)
{
    Blueprint blocked;
    blocked.platform = "Make";
    blocked.blocker = "Tally cannot send the answers as text.";
    blocked.test = {"Submit a test response.", "Check the contact."};
    blocked.runPlan = {"event", "Runs on each response.", {"Turn it on."}, {"S40"}};
    const ResearchedSetup guide = blocked.compile(SetupCapabilityCompiler::taggingSources(), std::nullopt, blueprintNow);
    EXPECT_TRUE(guide.steps.empty());
    EXPECT_EQ(guide.blocker, blocked.blocker);
    ASSERT_TRUE(guide.runPlan);
    EXPECT_EQ(guide.runPlan->summary, "Runs on each response.");
    EXPECT_TRUE(guide.runPlan->sourceURLs.empty());
    EXPECT_FALSE(guide.requirementBindings);

    blocked.requirementBindings = std::vector<Blueprint::RequirementBinding>{{"m1", "form", "form", "Map it."}};
    EXPECT_EQ(blocked.failedCheck(SetupCapabilityCompiler::taggingSources()), Check::requirementPage);
}

TEST(SetupBlueprint, SettingsPageBecomesAScenarioSettingsStep)
{
    Blueprint blueprint = baseBlueprint();
    Blueprint::Page settings = platformPage("errors", "settings", "");
    settings.sources = {"S2", "S2"};
    settings.inputs = {"Mode"};
    settings.bindings = {{"Mode", -1, "Sequential"}};
    insertPage(blueprint, 1, settings);
    for (auto& page : blueprint.pages)
        for (auto& binding : page.bindings)
            if (binding.fromStep >= 1)
                ++binding.fromStep;
    const ResearchedSetup guide = blueprint.compile(widerSources(), std::nullopt, blueprintNow);
    const nlohmann::json step = guide.steps[1].toJson();
    const nlohmann::json expected = {
        {"app", "Make"},
        {"action", "Scenario settings"},
        {"moduleID", ""},
        {"moduleInstance", "settings-errors"},
        {"heading", "Set up"},
        {"location", "Scenario"},
        {"lines", {"Open the settings.", "Turn it on."}},
        {"inputs", {"Mode"}},
        {"outputs", nlohmann::json::array()},
        {"providerApp", ""},
        {"bindings", {{{"input", "Mode"}, {"fromStep", -1}, {"output", "Sequential"}}}},
        {"sourceURLs", {"https://help.make.com/scenario-settings"}},
        {"target", {{"kind", "settings"}, {"toModule", ""}}},
    };
    EXPECT_EQ(step, expected);
}

// Answers as the model returns them.
const char* const recordedBlueprint = R"({"platform":"Make","blocker":"","question":"",
 "modules":[{"id":"form","catalogID":"","app":"Tally","action":"Watch New Responses","sources":["S0"]}],
 "pages":[{"id":"form","owner":"form","kind":"module","destination":"","requires":[],"heading":"Connect Tally",
   "location":"Inside Tally","lines":["Add Tally and choose the form.","Run once and submit a response."],
   "inputs":[],"outputs":["Email"],"bindings":[{"input":"Form","fromStep":-1,"output":"Signup"}],
   "sources":["S0"],"providerApp":""}],
 "test":["Submit a response.","Check the run."],"requirementsHash":"abc",
 "requirementBindings":[],"resultBindings":[],
 "runPlan":{"mode":"event","summary":"Runs on each response.","activation":["Turn it on."],"sources":["S0"]}})";

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

Blueprint decodedBlueprint(const std::string& text)
{
    const nlohmann::json json = JsonReader::parse(text);
    return Blueprint::fromJson(JsonReader(json));
}

TEST(SetupBlueprint, ReadsRecordedAnswers)
{
    const Blueprint valid = decodedBlueprint(recordedBlueprint);
    EXPECT_EQ(valid.failedCheck(SetupCapabilityCompiler::taggingSources()), std::nullopt);
    EXPECT_EQ(valid.pages[0].bindings[0].fromStep, -1);
    EXPECT_EQ(valid.pages[0].providerApp, "");

    const Blueprint cited = decodedBlueprint(replaced(recordedBlueprint, R"("sources":["S0"]}],)",
        R"("sources":["https://apps.make.com/tally"]}],)"));
    EXPECT_EQ(cited.failedCheck(SetupCapabilityCompiler::taggingSources()), Check::sources);

    for (const std::string& broken : {
             replaced(recordedBlueprint, R"("fromStep":-1)", R"("fromStep":1.5)"),
             replaced(recordedBlueprint, R"("fromStep":-1)", R"("fromStep":"1")"),
             replaced(recordedBlueprint, R"(,
 "runPlan":{"mode":"event","summary":"Runs on each response.","activation":["Turn it on."],"sources":["S0"]})", ""),
         })
        EXPECT_THROW(decodedBlueprint(broken), DecodingError) << broken;

    const Blueprint extra = decodedBlueprint(replaced(recordedBlueprint, R"("question":"",)", R"("question":"","notes":1,)"));
    EXPECT_EQ(extra.platform, "Make");
    const Blueprint nullProvider = decodedBlueprint(replaced(recordedBlueprint, R"("providerApp":"")", R"("providerApp":null)"));
    EXPECT_EQ(nullProvider.pages[0].providerApp, std::nullopt);
    const Blueprint huge = decodedBlueprint(replaced(recordedBlueprint, R"("fromStep":-1)", R"("fromStep":9223372036854775807)"));
    EXPECT_EQ(huge.failedCheck(SetupCapabilityCompiler::taggingSources()), std::nullopt);
}

TEST(SetupBlueprint, SourceTableSortsBytewiseAndKeepsDuplicates)
{
    const Blueprint::SourceTable table = Blueprint::sourceTable(
        {"https://b.example/x", "https://a.example/B", "https://a.example/a", "https://b.example/x"});
    EXPECT_EQ(table, (Blueprint::SourceTable{{"S0", "https://a.example/B"}, {"S1", "https://a.example/a"},
                         {"S2", "https://b.example/x"}, {"S3", "https://b.example/x"}}));
}

// Every object closed and requiring each of its properties; no enum empty.
void expectStrict(const nlohmann::json& schema, const std::string& path)
{
    if (schema.is_object()) {
        if (schema.value("type", "") == "object") {
            EXPECT_EQ(schema.at("additionalProperties"), false) << path;
            Strings names;
            for (const auto& [name, value] : schema.at("properties").items())
                names.push_back(name);
            EXPECT_EQ(schema.at("required").get<Strings>(), names) << path;
        }
        if (schema.contains("enum")) {
            EXPECT_FALSE(schema.at("enum").empty()) << path;
        }
        for (const auto& [key, value] : schema.items())
            expectStrict(value, path + "/" + key);
    } else if (schema.is_array()) {
        for (const auto& value : schema)
            expectStrict(value, path + "[]");
    }
}

TEST(SetupBlueprint, SchemaIsStrictAndStable)
{
    const Blueprint::SourceTable eleven = Blueprint::sourceTable(Strings(11, "https://apps.make.com/tally"));
    const nlohmann::json schema = Blueprint::schema(eleven);
    expectStrict(schema, "");
    EXPECT_EQ(schema["properties"]["modules"]["items"]["properties"]["sources"]["items"]["enum"],
        (Strings{"S0", "S1", "S10", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}));
    EXPECT_EQ(schema["required"], (Strings{"blocker", "modules", "pages", "platform", "question", "requirementBindings",
                                      "requirementsHash", "resultBindings", "runPlan", "test"}));

    const std::string three = JsonWriter::canonical().write(Blueprint::schema(Blueprint::sourceTable({"a", "b", "c"})));
    EXPECT_EQ(three, JsonWriter::canonical().write(Blueprint::schema(Blueprint::sourceTable({"c", "b", "a"}))));
    EXPECT_EQ(three,
        R"({"additionalProperties":false,"properties":{"blocker":{"type":"string"},"modules":{"items":{"additionalProperties":false,"properties":{"action":{"type":"string"},"app":{"type":"string"},"catalogID":{"type":"string"},"id":{"type":"string"},"sources":{"items":{"enum":["S0","S1","S2"],"type":"string"},"type":"array"}},"required":["action","app","catalogID","id","sources"],"type":"object"},"type":"array"},"pages":{"items":{"additionalProperties":false,"properties":{"bindings":{"items":{"additionalProperties":false,"properties":{"fromStep":{"type":"integer"},"input":{"type":"string"},"output":{"type":"string"}},"required":["fromStep","input","output"],"type":"object"},"type":"array"},"destination":{"type":"string"},"heading":{"type":"string"},"id":{"type":"string"},"inputs":{"items":{"type":"string"},"type":"array"},"kind":{"enum":["module","filter","retry","settings","external"],"type":"string"},"lines":{"items":{"type":"string"},"type":"array"},"location":{"type":"string"},"outputs":{"items":{"type":"string"},"type":"array"},"owner":{"type":"string"},"providerApp":{"type":"string"},"requires":{"items":{"type":"string"},"type":"array"},"sources":{"items":{"enum":["S0","S1","S2"],"type":"string"},"type":"array"}},"required":["bindings","destination","heading","id","inputs","kind","lines","location","outputs","owner","providerApp","requires","sources"],"type":"object"},"type":"array"},"platform":{"type":"string"},"question":{"type":"string"},"requirementBindings":{"items":{"additionalProperties":false,"properties":{"destinationPage":{"type":"string"},"instruction":{"type":"string"},"mappingID":{"type":"string"},"sourcePage":{"type":"string"}},"required":["destinationPage","instruction","mappingID","sourcePage"],"type":"object"},"type":"array"},"requirementsHash":{"type":"string"},"resultBindings":{"items":{"additionalProperties":false,"properties":{"destinationPage":{"type":"string"},"inputs":{"items":{"maxLength":240,"type":"string"},"maxItems":8,"type":"array"},"instruction":{"maxLength":180,"type":"string"},"outputs":{"items":{"maxLength":240,"type":"string"},"maxItems":8,"type":"array"},"resultID":{"type":"string"},"sourceInputIDs":{"items":{"maxLength":240,"type":"string"},"maxItems":8,"type":"array"},"sourceMappingIDs":{"items":{"maxLength":240,"type":"string"},"maxItems":8,"type":"array"}},"required":["destinationPage","inputs","instruction","outputs","resultID","sourceInputIDs","sourceMappingIDs"],"type":"object"},"type":"array"},"runPlan":{"additionalProperties":false,"properties":{"activation":{"items":{"type":"string"},"type":"array"},"mode":{"enum":["event","scheduled","manual"],"type":"string"},"sources":{"items":{"enum":["S0","S1","S2"],"type":"string"},"type":"array"},"summary":{"type":"string"}},"required":["activation","mode","sources","summary"],"type":"object"},"test":{"items":{"type":"string"},"type":"array"}},"required":["blocker","modules","pages","platform","question","requirementBindings","requirementsHash","resultBindings","runPlan","test"],"type":"object"})");
}

TEST(SetupBlueprint, BindingRequirementsPinsHashAndIds)
{
    const nlohmann::json base = Blueprint::schema(SetupCapabilityCompiler::taggingSources());
    WorkflowRequirements legacy = twoAnswerSnapshot();
    legacy.snapshotVersion = 1;
    legacy.fieldMappings.clear();
    nlohmann::json pinned = Blueprint::bindingRequirements(legacy, base);
    expectStrict(pinned, "");
    EXPECT_EQ(pinned["properties"]["requirementsHash"]["enum"], Strings{legacyFingerprint(legacy)});
    EXPECT_EQ(pinned["properties"]["requirementBindings"]["maxItems"], 0);
    EXPECT_FALSE(pinned["properties"]["requirementBindings"].contains("minItems"));
    EXPECT_EQ(pinned["properties"]["resultBindings"]["maxItems"], 0);

    fixtures::SnapshotAndGuide withResults = fixtures::honouredGuide(3);
    WorkflowRequirements& current = withResults.requirements;
    current.requiredResults.push_back(current.requiredResults.front());
    current.requiredResults.back().id = "r0";
    pinned = Blueprint::bindingRequirements(current, base);
    expectStrict(pinned, "");
    const nlohmann::json& properties = pinned["properties"];
    EXPECT_EQ(properties["requirementsHash"]["enum"], Strings{semanticFingerprint(current)});
    EXPECT_EQ(properties["requirementBindings"]["minItems"], 1);
    EXPECT_EQ(properties["requirementBindings"]["maxItems"], 1);
    EXPECT_EQ(properties["requirementBindings"]["items"]["properties"]["mappingID"]["enum"], Strings{"m1"});
    EXPECT_EQ(properties["resultBindings"]["items"]["properties"]["resultID"]["enum"],
        (Strings{current.requiredResults[0].id, "r0"}));
    EXPECT_EQ(properties["resultBindings"]["maxItems"], 2);
    EXPECT_FALSE(properties["resultBindings"].contains("minItems"));
    EXPECT_EQ(JsonWriter::canonical().write(pinned), JsonWriter::canonical().write(Blueprint::bindingRequirements(current, base)));
}

TEST(SetupBlueprint, InstructionsQuoteTheContractInShortLines)
{
    const std::string_view text = Blueprint::instructions();
    const Strings quoted = {
        "OUTPUT CONTRACT: Use modules and pages, not the legacy steps structure.",
        "Copy the supplied Requirements hash exactly into requirementsHash.",
        "proposedRule and assumptions are hypotheses; do not claim they are witnessed transfers or\ninvent missing "
        "decisions.",
        "For EVERY fieldMappings entry return one requirementBindings entry: mappingID is its exact id;\nsourcePage and "
        "destinationPage select the actual pages configuring that transfer (source earlier,\nor the same page for a "
        "native integration).",
        "instruction MUST copy one destination lines/inputs\nstring containing BOTH field labels and BOTH literal "
        "example values in one explicit mapping rule.",
        "Use [] requirementBindings for tasks with no field relationships, including creative/content tasks.",
        "Cover EVERY requiredResults entry separately in resultBindings: copy resultID, select its actual\n"
        "destinationPage and copy a real lines/inputs instruction that includes its field and literal value\n(if any).",
        "For file/content/other results, preserve the exact requirement across that destination\npage's two short "
        "lines; split at a word boundary when needed, keeping each line within 180\ncharacters.",
        "Include\nthe resulting field/value in that page's outputs and copy\nthat output into binding.outputs.",
        "binding.inputs selects real inputs or preceding source outputs;\ncopy sourceMappingIDs and sourceInputIDs from "
        "the requirement, never invent provenance.",
        "A concrete tag/field without sourceMappingIDs permits only a same-label copy from its grounded\nsourceInputs, "
        "not a new transformation.",
        "Country cannot be derived from City merely because both\nconcern places.",
        "If no grounded input exists, keep that source unknown and return one specific\nquestion/blocker with empty "
        "modules/pages/resultBindings.",
        "A nonempty unresolvedResults list means part of the intended output could not be established.",
        "For sourceInputs, expose its field in the real source page outputs and wire it into the destination\nusing "
        "that page's normal bindings/fromStep.",
        "A built-in Webhooks/HTTP module can represent a provider without adding an unnecessary provider\nmodule.",
        "On its external/module page set providerApp to that actual provider, include its official\ndocumentation "
        "source and name the provider in the instruction.",
        "Otherwise providerApp is empty.",
        "Define each real canvas module ONCE in modules: id, catalogID (empty when not in checked catalog), app,\nexact "
        "action name, and supporting source IDs.",
        "For filters destination is the next module ID.",
        "Scenario-wide settings have empty owner and destination.",
        "Reading a module's sample output belongs to\nthat module (kind module), NOT scenario settings.",
        "Each page has a unique id.",
        "requires lists IDs of prerequisite pages, all earlier in pages.",
        "Enable required scenario settings before a Retry page and reference that\npage in requires.",
        "Do not repeat final activation\nin both pages and runPlan.",
        "Keep every binding's fromStep as the earlier zero-based PAGE index.",
        "Citation sources MUST be selected from the supplied source IDs.",
        "Do not use a catalogID\nas a citation.",
        "Checked connector definitions establish module identity; researched official pages may\nsupply configuration "
        "evidence even when their URL differs from the catalog's overview page.",
        "Heading and two short lines are the only main instruction copy, plus the short location label.",
        "A blocked guide has empty modules/pages.",
    };
    std::size_t from = 0;
    for (const std::string& sentence : quoted) {
        const std::size_t at = text.find(sentence, from);
        ASSERT_NE(at, std::string_view::npos) << sentence;
        from = at + sentence.size();
    }
    for (std::string_view line : Text::lines(text))
        EXPECT_LE(line.size(), 103u) << line;
    EXPECT_TRUE(Text::isAscii(text));
    EXPECT_NE(text.back(), '\n');
}

TEST(SetupCapabilityCompiler, ResultCoverageAnchorsEachResultOnItsMappingPage)
{
    fixtures::SnapshotAndGuide made = fixtures::honouredGuide(3);
    WorkflowRequirements& r = made.requirements;
    r.requiredResults[0].sourceMappingIDs = {"m1"};
    std::vector<Blueprint::Page> pages(2);
    pages[0].id = "form";
    pages[1].id = "tags";
    pages[1].outputs = {"Email"};
    const std::vector<Blueprint::RequirementBinding> mappings = {{"m1", "form", "tags", "Map Email."}};
    const auto bindings = SetupCapabilityCompiler::resultCoverage(r, pages, mappings);
    ASSERT_TRUE(bindings);
    ASSERT_EQ(bindings->size(), 1u);
    const auto& result = r.requiredResults[0];
    const std::string output = result.field + ": " + result.value;
    EXPECT_EQ(pages[1].outputs, (Strings{"Email", output}));
    EXPECT_EQ((*bindings)[0].destinationPage, "tags");
    EXPECT_EQ((*bindings)[0].instruction, "Map Email.");
    EXPECT_EQ((*bindings)[0].outputs, Strings{output});
    EXPECT_EQ((*bindings)[0].inputs, (Strings{"Email", "contact tag"}));
    EXPECT_EQ((*bindings)[0].sourceInputIDs, Strings{"s1"});

    // What cannot be covered: a second binding of the mapping elsewhere, no
    // binding at all, a snapshot with results that names none. Older
    // snapshots bind nothing.
    std::vector<Blueprint::Page> fresh(2);
    fresh[0].id = "form";
    fresh[1].id = "tags";
    EXPECT_FALSE(SetupCapabilityCompiler::resultCoverage(r, fresh, {{"m1", "form", "tags", "a"}, {"m1", "form", "form", "b"}}));
    EXPECT_FALSE(SetupCapabilityCompiler::resultCoverage(r, fresh, {}));
    WorkflowRequirements empty = r;
    empty.requiredResults.clear();
    EXPECT_FALSE(SetupCapabilityCompiler::resultCoverage(empty, fresh, mappings));
    empty.snapshotVersion = 2;
    const auto none = SetupCapabilityCompiler::resultCoverage(empty, fresh, mappings);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

} // namespace
} // namespace skeinwell
