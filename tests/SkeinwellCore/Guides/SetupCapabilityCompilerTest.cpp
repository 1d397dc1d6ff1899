#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupFingerprint.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirementsFingerprint.hpp"
#include "tests/Support/CapabilityPlanFixtures.hpp"
#include "tests/Support/ErrorText.hpp"

namespace skeinwell {
namespace {

namespace Compiler = SetupCapabilityCompiler;
namespace CapabilityCode = SetupCapabilityCompiler::CapabilityCheck;
using Plan = SetupCapabilityPlan;
using Catalogue = std::vector<ModuleCatalog::Module>;
using fixtures::accountArgument;
using fixtures::literalArgument;
using fixtures::mappedArgument;

const Date compileNow{812'000'000};

// The code of the first plan check that fails, or none.
std::optional<std::string_view> planCode(const Plan& plan, const WorkflowRequirements& requirements,
    const Catalogue& catalogue = ModuleCatalog::modules())
{
    const auto result = Compiler::plannedBlueprint(plan, requirements, catalogue);
    if (const auto* code = std::get_if<std::string_view>(&result))
        return *code;
    return std::nullopt;
}

// A field of a copied catalogue, made editable: a module without
// hand-checked fields gets its derived ones as checked fields.
ModuleCatalog::Field& editableField(Catalogue& catalogue, std::string_view moduleID, std::string_view path,
    bool output = false)
{
    for (ModuleCatalog::Module& module : catalogue) {
        if (module.id != moduleID)
            continue;
        auto& checked = output ? module.checkedOutputFields : module.checkedConfigurationFields;
        if (!checked)
            checked = output ? module.outputFields() : module.configurationFields();
        for (ModuleCatalog::Field& field : *checked)
            if (field.path == path)
                return field;
    }
    throw std::logic_error("no such field in the fixture catalogue");
}

ModuleCatalog::Field& editableOutput(Catalogue& catalogue, std::string_view moduleID, std::string_view path)
{
    return editableField(catalogue, moduleID, path, true);
}

Plan::Argument& argumentOf(Plan& plan, std::size_t invocation, std::string_view path)
{
    for (Plan::Argument& argument : plan.modules.at(invocation).arguments)
        if (argument.path == path)
            return argument;
    throw std::logic_error("no such argument in the plan");
}

// Five Webflow list lookups of four arguments each: twenty pages, no
// field mapping to cover.
Plan twentyArgumentPlan()
{
    Plan plan{.mode = "manual", .modules = {}, .coverage = {}};
    for (int i = 0; i < 5; ++i)
        plan.modules.push_back({"webflow:listItems",
            {literalArgument("select", "automatic"), accountArgument("site_id"), literalArgument("limit", "10"),
                literalArgument("collection_id", "posts")}});
    return plan;
}

TEST(SetupCapabilityCompilerTest, RealisticPlanCompilesToAReadyGuideThatKeepsItsRoute)
{
    const WorkflowRequirements requirements = fixtures::stripeSubscriberRequirements();
    const ResearchedSetup guide = Compiler::compile(fixtures::stripeSubscriberPlan(), requirements, " gpt-test ", compileNow);

    EXPECT_TRUE(guide.ready());
    EXPECT_EQ(guide.platform, "Make");
    EXPECT_EQ(guide.steps.size(), 8u);
    EXPECT_EQ(guide.model, " gpt-test ");
    EXPECT_EQ(guide.fingerprint, SetupResearch::fingerprint(requirements, "gpt-test"));
    EXPECT_EQ(guide.sourcePolicyRevision, "official-docs-2026-10-12-v2");
    EXPECT_EQ(guide.researchedAt.seconds, compileNow.seconds);
    ASSERT_TRUE(guide.requirementBindings);
    ASSERT_EQ(guide.requirementBindings->size(), 1u);
    EXPECT_EQ((*guide.requirementBindings)[0].fromStep, 3);
    EXPECT_EQ((*guide.requirementBindings)[0].toStep, 7);
    ASSERT_TRUE(guide.resultBindings);
    EXPECT_EQ(guide.resultBindings->size(), 1u);
    // The path guide research takes: no second request for this guide.
    EXPECT_NO_THROW(fixtures::stripeSubscriberRoute().validate(guide));
}

TEST(SetupCapabilityCompilerTest, BlueprintOfTheRealisticPlan)
{
    const WorkflowRequirements requirements = fixtures::stripeSubscriberRequirements();
    const auto result = Compiler::plannedBlueprint(fixtures::stripeSubscriberPlan(), requirements);
    ASSERT_TRUE(std::holds_alternative<Compiler::PlannedBlueprint>(result));
    const auto& [blueprint, sources] = std::get<Compiler::PlannedBlueprint>(result);

    // One entry per invocation: three ids for Stripe's one page.
    const SetupBlueprint::SourceTable expectedSources = {{"S0", fixtures::makeMailchimpPage},
        {"S1", fixtures::makeStripePage}, {"S2", fixtures::makeStripePage}, {"S3", fixtures::makeStripePage}};
    EXPECT_EQ(sources, expectedSources);
    EXPECT_EQ(blueprint.platform, "Make");
    EXPECT_EQ(blueprint.blocker, "");
    EXPECT_EQ(blueprint.question, "");
    ASSERT_EQ(blueprint.modules.size(), 4u);
    EXPECT_EQ(blueprint.modules[0].id, "M0");
    EXPECT_EQ(blueprint.modules[0].catalogID, "stripe:watchEvents");
    EXPECT_EQ(blueprint.modules[0].sources, (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(blueprint.modules[3].app, "Mailchimp");
    EXPECT_EQ(blueprint.modules[3].action, "Get a Subscriber");
    EXPECT_EQ(blueprint.modules[3].sources, (std::vector<std::string>{"S0"}));

    ASSERT_EQ(blueprint.pages.size(), 8u);
    const SetupBlueprint::Page& webhook = blueprint.pages[0];
    EXPECT_EQ(webhook.id, "P0");
    EXPECT_EQ(webhook.owner, "M0");
    EXPECT_EQ(webhook.kind, "module");
    EXPECT_EQ(webhook.destination, "");
    EXPECT_TRUE(webhook.prerequisites.empty());
    EXPECT_EQ(webhook.heading, "Choose Webhook");
    EXPECT_EQ(webhook.location, "Inside Stripe \u00b7 Watch Events");
    EXPECT_EQ(webhook.lines, (std::vector<std::string>{"Choose your Webhook in Watch Events.",
                                 "Save this field; check one sample before enabling the workflow."}));
    EXPECT_EQ(webhook.inputs, (std::vector<std::string>{"parameters.__IMTHOOK__"}));
    EXPECT_TRUE(webhook.outputs.empty()); // the trigger's output is not catalogued
    ASSERT_EQ(webhook.bindings.size(), 1u);
    EXPECT_EQ(webhook.bindings[0].fromStep, -1);
    EXPECT_EQ(webhook.bindings[0].output, "Choose Webhook");
    EXPECT_EQ(webhook.providerApp, std::optional<std::string>(""));

    const SetupBlueprint::Page& invoice = blueprint.pages[2];
    EXPECT_EQ(invoice.prerequisites, (std::vector<std::string>{"P1"}));
    EXPECT_EQ(invoice.lines.front(), "Set Invoice ID to in_1PqExample.");
    EXPECT_EQ(invoice.bindings[0].output, "in_1PqExample");
    EXPECT_TRUE(invoice.outputs.empty()); // only an invocation's first page lists its outputs
    EXPECT_FALSE(blueprint.pages[1].outputs.empty());
    EXPECT_EQ(blueprint.pages[1].outputs.front(), "id");

    const SetupBlueprint::Page& customer = blueprint.pages[4];
    EXPECT_EQ(customer.owner, "M2");
    EXPECT_EQ(customer.lines.front(), "Map Customer ID from Stripe customer.");
    EXPECT_EQ(customer.bindings[0].fromStep, 1);
    EXPECT_EQ(customer.bindings[0].output, "customer");

    const SetupBlueprint::Page& choice = blueprint.pages[5];
    // The choice as the platform shows it; the binding keeps its value.
    EXPECT_EQ(choice.lines.front(), "Set Get a Subscriber to By Email.");
    EXPECT_EQ(choice.bindings[0].output, "by_email");
    const SetupBlueprint::Page& email = blueprint.pages[7];
    EXPECT_EQ(email.lines.front(), "Map email (ada@example.com) to Email (ada@example.com).");
    EXPECT_EQ(email.bindings[0].fromStep, 3);
    // The result, after no outputs of its own.
    EXPECT_EQ(email.outputs, (std::vector<std::string>{"Email: ada@example.com"}));

    ASSERT_TRUE(blueprint.requirementBindings);
    ASSERT_EQ(blueprint.requirementBindings->size(), 1u);
    EXPECT_EQ((*blueprint.requirementBindings)[0].mappingID, "m1");
    EXPECT_EQ((*blueprint.requirementBindings)[0].sourcePage, "P3");
    EXPECT_EQ((*blueprint.requirementBindings)[0].destinationPage, "P7");
    EXPECT_EQ((*blueprint.requirementBindings)[0].instruction, email.lines.front());
    ASSERT_TRUE(blueprint.resultBindings);
    ASSERT_EQ(blueprint.resultBindings->size(), 1u);
    EXPECT_EQ((*blueprint.resultBindings)[0].resultID, "r1");
    EXPECT_EQ((*blueprint.resultBindings)[0].destinationPage, "P7");
    EXPECT_EQ((*blueprint.resultBindings)[0].inputs, (std::vector<std::string>{"email"}));

    EXPECT_EQ(blueprint.test, (std::vector<std::string>{"Run once with one known sample.",
                                  "Check the intended record and output before enabling the workflow."}));
    EXPECT_EQ(blueprint.runPlan.mode, "event");
    EXPECT_EQ(blueprint.runPlan.summary, "New events run after the trigger and scenario are enabled.");
    EXPECT_EQ(blueprint.runPlan.activation, (std::vector<std::string>{"Save the scenario and its account choices.",
                                                "Enable it and check a new test event or scheduled run."}));
    EXPECT_EQ(blueprint.runPlan.sources, (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(blueprint.requirementsHash, semanticFingerprint(requirements));
}

struct PlanCase {
    const char* name;
    std::function<void(Plan&, WorkflowRequirements&, Catalogue&)> change;
    std::optional<std::string_view> code; // none: the plan passes every plan check
};

TEST(SetupCapabilityCompilerTest, EachPlanCheckRefusesItsBreach)
{
    const std::string ninety(90, 'x');
    std::string ninetyClusters; // 90 characters of two code points each
    for (int i = 0; i < 90; ++i)
        ninetyClusters += "e\u0301";
    const auto ruleValue = [](std::size_t length) { return std::string(length, 'v'); };

    const std::vector<PlanCase> cases = {
        {"realistic plan", [](Plan&, WorkflowRequirements&, Catalogue&) {}, std::nullopt},
        {"unknown mode", [](Plan& p, WorkflowRequirements&, Catalogue&) { p.mode = "hourly"; }, CapabilityCode::route},
        {"no invocation", [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules.clear(); }, CapabilityCode::route},
        {"nine invocations",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                const Plan::Invocation invoice = p.modules[1];
                p.modules.resize(9, invoice);
            },
            CapabilityCode::route},
        {"eight invocations pass the count",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                const Plan::Invocation invoice = p.modules[1];
                p.modules.insert(p.modules.end(), 4, invoice);
            },
            std::nullopt},
        {"module not in the catalogue",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules[3].moduleID = "mailchimp:getSubscriber"; },
            CapabilityCode::dynamicSchema},
        {"dynamic references",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules[3].moduleID = "google-sheets:addRow"; },
            CapabilityCode::dynamicSchema},
        {"dynamic data field",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules[3].moduleID = "google-sheets:watchRows"; },
            CapabilityCode::dynamicSchema},
        {"event without an instant trigger",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules[0].moduleID = "stripe:retrieveInvoice"; },
            CapabilityCode::actualTrigger},
        {"scheduled with an instant trigger",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.mode = "scheduled"; }, CapabilityCode::triggerMode},
        {"manual with an instant trigger", [](Plan& p, WorkflowRequirements&, Catalogue&) { p.mode = "manual"; },
            std::nullopt},
        {"one path twice",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                p.modules[1].arguments.push_back(literalArgument("mapper.invoice", "in_2"));
            },
            CapabilityCode::duplicateField},
        {"required field left out",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules[1].arguments.pop_back(); },
            CapabilityCode::requiredField},
        {"no arguments with an unconditional required field",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.modules[1].arguments.clear(); }, CapabilityCode::requiredField},
        {"no arguments",
            [](Plan& p, WorkflowRequirements&, Catalogue& c) {
                editableField(c, "stripe:retrieveInvoice", "parameters.__IMTCONN__").required = false;
                editableField(c, "stripe:retrieveInvoice", "mapper.invoice").required = false;
                p.modules[1].arguments.clear();
            },
            CapabilityCode::emptyConfiguration},
        {"unknown path",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                p.modules[1].arguments.push_back(literalArgument("mapper.memo", "x"));
            },
            CapabilityCode::fieldSchema},
        {"field not applicable under the choice",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                p.modules[3].arguments.push_back(literalArgument("unique_email_id", "x"));
            },
            CapabilityCode::fieldSchema},
        {"array field",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                p.modules[2].arguments.push_back(literalArgument("mapper.expand", "x"));
            },
            CapabilityCode::fieldSchema},
        {"path into an array element",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                p.modules[3] = {"mailchimp:addRemoveATag",
                    {accountArgument("list"), mappedArgument("email", 2, "email"),
                        literalArgument("tags[].name", "VIP"), literalArgument("tags[].status", "active")}};
            },
            CapabilityCode::fieldSchema},
        {"account choice on a field with choices",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 3, "getSubscriber") = accountArgument("getSubscriber");
            },
            CapabilityCode::accountChoice},
        {"account choice on a field that is no account",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 1, "mapper.invoice") = accountArgument("mapper.invoice");
            },
            CapabilityCode::accountChoice},
        {"account choice with a value",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 3, "list").value = "abc123"; },
            CapabilityCode::accountChoice},
        {"account choice with a wire",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 3, "list").fromModule = 0; },
            CapabilityCode::accountChoice},
        {"account choice on an audience field",
            [](Plan&, WorkflowRequirements&, Catalogue& c) {
                editableField(c, "mailchimp:getASubscriber", "list").label = "Audience";
                editableField(c, "mailchimp:getASubscriber", "list").conditions.clear();
            },
            std::nullopt},
        {"literal of 90 characters",
            [&](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 1, "mapper.invoice").value = ninety; },
            std::nullopt},
        {"literal of 90 composed characters",
            [&](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 1, "mapper.invoice").value = ninetyClusters;
            },
            std::nullopt},
        {"literal of 91 characters",
            [&](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 1, "mapper.invoice").value = ninety + "\u00e9";
            },
            CapabilityCode::literalChoice},
        {"empty literal",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 1, "mapper.invoice").value = ""; },
            CapabilityCode::literalChoice},
        {"literal on two lines",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 1, "mapper.invoice").value = "in\n1"; },
            CapabilityCode::literalChoice},
        {"literal outside the choices",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 3, "getSubscriber").value = "by_phone";
            },
            CapabilityCode::literalChoice},
        {"literal with a wire",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 1, "mapper.invoice").outputPath = "id";
            },
            CapabilityCode::literalWire},
        {"mapped from its own invocation",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 2, "mapper.customer").fromModule = 2; },
            CapabilityCode::typedWire},
        {"mapped from a later invocation",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 2, "mapper.customer").fromModule = 3; },
            CapabilityCode::typedWire},
        {"mapped from a negative position",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 2, "mapper.customer").fromModule = -1; },
            CapabilityCode::typedWire},
        {"mapped from the largest position",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 2, "mapper.customer").fromModule = std::numeric_limits<std::int64_t>::max();
            },
            CapabilityCode::typedWire},
        {"mapped without a source",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 2, "mapper.customer").fromModule.reset(); },
            CapabilityCode::typedWire},
        {"mapped without an output",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 2, "mapper.customer").outputPath.reset(); },
            CapabilityCode::typedWire},
        {"mapped from an unknown output",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 2, "mapper.customer").outputPath = "customer_id";
            },
            CapabilityCode::typedWire},
        {"mapped from a number into a text",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 2, "mapper.customer").outputPath = "amount_due";
            },
            CapabilityCode::typedWire},
        {"mapped from a nullable output",
            [](Plan&, WorkflowRequirements&, Catalogue& c) {
                editableOutput(c, "stripe:retrieveInvoice", "customer").nullable = true;
            },
            CapabilityCode::typedWire},
        {"identifier of one app into another's",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 3, "getSubscriber").value = "by_id";
                p.modules[3].arguments.back() = mappedArgument("id", 2, "id");
            },
            CapabilityCode::identifierNamespace},
        {"identifier of another record of the same app",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 2, "mapper.customer").outputPath = "id"; },
            CapabilityCode::identifierKind},
        {"e-mail from a field that is none",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 3, "email").outputPath = "name"; },
            CapabilityCode::emailSemanticType},
        {"e-mail from a field formatted as one",
            [](Plan& p, WorkflowRequirements& r, Catalogue& c) {
                editableOutput(c, "stripe:retrieveCustomer", "name").format = "email";
                argumentOf(p, 3, "email").outputPath = "name";
                p.coverage[0].outputPath = "name";
                r.fieldMappings[0].sourceField = "Name";
            },
            std::nullopt},
        {"mapped into a field with choices",
            [](Plan& p, WorkflowRequirements&, Catalogue&) {
                argumentOf(p, 3, "getSubscriber") = mappedArgument("getSubscriber", 2, "name");
            },
            CapabilityCode::mappedEnum},
        {"unknown kind",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { argumentOf(p, 3, "list").kind = "lookup"; },
            CapabilityCode::argumentKind},
        {"twenty pages",
            [&](Plan& p, WorkflowRequirements& r, Catalogue&) {
                p = twentyArgumentPlan();
                r = fixtures::stripeSubscriberRequirements(2);
                r.fieldMappings.clear();
            },
            std::nullopt},
        {"twenty-one pages",
            [&](Plan& p, WorkflowRequirements& r, Catalogue&) {
                p = twentyArgumentPlan();
                p.modules.push_back({"memberstack:getMember", {literalArgument("memberId", "mem_1")}});
                r = fixtures::stripeSubscriberRequirements(2);
                r.fieldMappings.clear();
            },
            CapabilityCode::requirementCoverage},
        {"mapping not covered",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage.clear(); }, CapabilityCode::requirementCoverage},
        {"mapping covered twice",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage.push_back(p.coverage[0]); },
            CapabilityCode::requirementCoverage},
        {"coverage of an unknown mapping",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage[0].mappingID = "m9"; },
            CapabilityCode::requirementCoverage},
        {"coverage from outside the plan",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage[0].sourceModule = 4; }, CapabilityCode::observedRule},
        {"coverage into a negative position",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage[0].destinationModule = -1; },
            CapabilityCode::observedRule},
        {"coverage into another argument",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage[0].inputPath = "list"; }, CapabilityCode::observedRule},
        {"coverage from another invocation than the wire",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage[0].sourceModule = 1; }, CapabilityCode::observedRule},
        {"coverage of another output than the wire",
            [](Plan& p, WorkflowRequirements&, Catalogue&) { p.coverage[0].outputPath = "name"; },
            CapabilityCode::observedRule},
        {"mapping of another source field",
            [](Plan&, WorkflowRequirements& r, Catalogue&) { r.fieldMappings[0].sourceField = "Phone"; },
            CapabilityCode::observedRule},
        {"mapping into another destination field",
            [](Plan&, WorkflowRequirements& r, Catalogue&) { r.fieldMappings[0].destinationField = "List ID"; },
            CapabilityCode::observedRule},
        {"mapping that changes the value",
            [](Plan&, WorkflowRequirements& r, Catalogue&) { r.fieldMappings[0].destinationValue = "ADA@example.com"; },
            CapabilityCode::observedRule},
        {"observed rule of 180 characters",
            [&](Plan&, WorkflowRequirements& r, Catalogue&) {
                r.fieldMappings[0].sourceField = "E-mail";
                r.fieldMappings[0].sourceValue = r.fieldMappings[0].destinationValue = ruleValue(77);
            },
            std::nullopt},
        {"observed rule of 181 characters",
            [&](Plan&, WorkflowRequirements& r, Catalogue&) {
                r.fieldMappings[0].sourceField = r.fieldMappings[0].destinationField = "E-mail";
                r.fieldMappings[0].sourceValue = r.fieldMappings[0].destinationValue = ruleValue(77);
            },
            CapabilityCode::observedRuleLength},
        {"snapshot with results but none required",
            [](Plan&, WorkflowRequirements& r, Catalogue&) { r.requiredResults.clear(); }, CapabilityCode::resultCoverage},
        {"required result of another kind",
            [](Plan&, WorkflowRequirements& r, Catalogue&) { r.requiredResults[0].kind = "file"; },
            CapabilityCode::resultCoverage},
        {"snapshot before required results",
            [](Plan&, WorkflowRequirements& r, Catalogue&) { r = fixtures::stripeSubscriberRequirements(2); },
            std::nullopt},
    };
    for (const PlanCase& row : cases) {
        Plan plan = fixtures::stripeSubscriberPlan();
        WorkflowRequirements requirements = fixtures::stripeSubscriberRequirements();
        Catalogue catalogue = ModuleCatalog::modules();
        row.change(plan, requirements, catalogue);
        EXPECT_EQ(planCode(plan, requirements, catalogue), row.code) << row.name;
    }
}

TEST(SetupCapabilityCompilerTest, LiteralsMustFitTheFieldsType)
{
    struct LiteralCase {
        std::string type;
        std::string value;
        bool accepted;
    };
    const std::vector<LiteralCase> cases = {
        {"number", "42", true},
        {"number", "-0.5", true},
        {"number", "+1.5e3", true},
        {"number", "6.02E-23", true},
        {"number", "1.", true},
        {"number", "nan", false},
        {"number", "inf", false},
        {"number", "-infinity", false},
        {"number", "0x1A", false},
        {"number", "1,5", false},
        {"number", ".5", false},
        {"number", "1e", false},
        {"number", "1e999", false},
        {"number", " 1", false},
        {"integer", "12", true},
        {"integer", "-9223372036854775808", true},
        {"integer", "9223372036854775808", false},
        {"integer", "1.5", false},
        {"integer", "1.0", false},
        {"integer", "1e3", false},
        {"boolean", "true", true},
        {"boolean", "false", true},
        {"boolean", "TRUE", false},
        {"boolean", "1", false},
        {"string", "nan", true},
    };
    for (const LiteralCase& row : cases) {
        Plan plan = fixtures::stripeSubscriberPlan();
        Catalogue catalogue = ModuleCatalog::modules();
        editableField(catalogue, "stripe:retrieveInvoice", "mapper.invoice").type = row.type;
        argumentOf(plan, 1, "mapper.invoice").value = row.value;
        const auto code = planCode(plan, fixtures::stripeSubscriberRequirements(), catalogue);
        EXPECT_EQ(code, row.accepted ? std::nullopt : std::optional<std::string_view>(CapabilityCode::literalType))
            << row.type << " " << row.value;
    }
}

TEST(SetupCapabilityCompilerTest, RefusalsAreThrownAsThePlanSentenceAndLaterChecksPassUnchanged)
{
    Plan plan = fixtures::stripeSubscriberPlan();
    plan.mode = "hourly";
    EXPECT_EQ(fixtures::analysisErrorText([&] {
        Compiler::compile(plan, fixtures::stripeSubscriberRequirements(), "m", compileNow);
    }),
        "This plan needs checked setup detail: capability-route.");

    // A mapping whose tools the guide does not follow passes the plan checks
    // and is refused by the requirements check, whose sentence passes as is.
    WorkflowRequirements requirements = fixtures::stripeSubscriberRequirements();
    requirements.tools.push_back({"Webflow", "destination", {"Email"}});
    const std::string refusal = fixtures::analysisErrorText(
        [&] { Compiler::compile(fixtures::stripeSubscriberPlan(), requirements, "m", compileNow); });
    EXPECT_TRUE(refusal.starts_with("The guide needs a correction before it can be shown. Check: ")) << refusal;
}

TEST(SetupCapabilityCompilerTest, OlderSnapshotsStoreTheirOwnHashAndEveryPageFollowsThePreviousOne)
{
    const WorkflowRequirements legacy = fixtures::stripeSubscriberRequirements(1);
    const auto result = Compiler::plannedBlueprint(fixtures::stripeSubscriberPlan(), legacy);
    ASSERT_TRUE(std::holds_alternative<Compiler::PlannedBlueprint>(result));
    const SetupBlueprint& blueprint = std::get<Compiler::PlannedBlueprint>(result).blueprint;
    EXPECT_EQ(blueprint.requirementsHash, legacyFingerprint(legacy));
    ASSERT_TRUE(blueprint.resultBindings);
    EXPECT_TRUE(blueprint.resultBindings->empty());
    for (std::size_t p = 1; p < blueprint.pages.size(); ++p)
        EXPECT_EQ(blueprint.pages[p].prerequisites, std::vector<std::string>{"P" + std::to_string(p - 1)});
}

} // namespace
} // namespace skeinwell
