#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Guides/SetupQualityChecks.hpp"
#include "tests/Support/CheckedGuideFixtures.hpp"

namespace skeinwell {
namespace {

using Step = ResearchedSetup::Step;

const std::string& stripePage = fixtures::stripeModulesPage;
const std::string& settingsPage = fixtures::makeSettingsPage;
const std::string& filterPage = fixtures::makeFilterPage;
const std::string& stripeApi = fixtures::stripeApiPage;
const std::string& mailchimpHelp = fixtures::mailchimpTagsHelp;
const std::set<std::string> researched = fixtures::researchedStripeSources();

ResearchedSetup passingGuide() { return fixtures::checkedStripeGuide(); }

// The code `validate` refuses the guide with, or empty when it passes.
std::string refusal(const ResearchedSetup& guide, const std::set<std::string>& sources = researched)
{
    try {
        SetupResearch::validate(guide, sources);
        return {};
    } catch (const AnalysisError& error) {
        const std::string prefix = "The guide needs a correction before it can be shown. Check: ";
        const std::string message = error.message();
        EXPECT_TRUE(message.starts_with(prefix)) << message;
        return message.substr(prefix.size(), message.size() - prefix.size() - 1);
    }
}

// A text of `count` user-perceived characters, each written as two code
// points, so a byte or code-point count would be off.
std::string characters(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "e\u0301";
    return text;
}

Step filterStep(std::string owner, std::string destination)
{
    Step filter;
    filter.app = "Make";
    filter.action = "Filter";
    filter.heading = "Continue only for new customers";
    filter.lines = {"Click the line between the two Stripe modules.", "Set the condition and save."};
    filter.moduleInstance = std::move(owner);
    filter.target = ResearchedSetup::Target{"filter", std::move(destination)};
    filter.sourceURLs = {filterPage};
    return filter;
}

TEST(SetupQualityChecks, APassingGuideAndTheSameGuideWithoutItsSetupOrder)
{
    ResearchedSetup guide = passingGuide();
    EXPECT_EQ(refusal(guide), "");
    guide.preserveSetupOrder = false;
    EXPECT_EQ(refusal(guide), "");
    // Without a kept order the module page must be cited by the step itself
    // or by a step of the same module instance.
    guide.steps[1].sourceURLs = {stripeApi};
    EXPECT_EQ(refusal(guide), "module-definition-mismatch");
    Step sibling = guide.steps[1];
    sibling.sourceURLs = {stripePage};
    sibling.inputs = {};
    sibling.bindings = std::nullopt;
    sibling.lines = {"Check the customer's details.", "Save the module."};
    guide.steps.insert(guide.steps.begin() + 2, sibling);
    guide.steps[3].bindings->at(1).fromStep = 2;
    EXPECT_EQ(refusal(guide), "");
    // With the order kept, a page of the app's own documentation does not
    // place a step on the platform.
    guide.preserveSetupOrder = true;
    EXPECT_EQ(refusal(guide), "unrelated-module-source");
}

TEST(SetupQualityChecks, GuidesWithAQuestionOrABlocker)
{
    ResearchedSetup asking(Date{800'000'000});
    asking.platform = "Make";
    asking.question = "Which Mailchimp audience should receive new customers?";
    EXPECT_EQ(refusal(asking, {}), ""); // no test lines, no run plan, nothing cited
    asking.question = characters(200);
    EXPECT_EQ(refusal(asking, {}), "");

    ResearchedSetup withSteps = passingGuide();
    withSteps.question = " "; // a blank is content here
    EXPECT_EQ(refusal(withSteps), "blocked-guide-has-steps");
    withSteps.question = characters(201);
    EXPECT_EQ(refusal(withSteps), "summary-format");
    withSteps.question.clear();
    withSteps.blocker = "Stripe cannot send this event.";
    EXPECT_EQ(refusal(withSteps), "blocked-guide-has-steps");
}

struct Mutation {
    const char* name;
    std::function<void(ResearchedSetup&)> change;
    const char* code; // "" when the changed guide still passes
};

class SetupQualityMutation : public testing::TestWithParam<Mutation> {};

TEST_P(SetupQualityMutation, RefusesWithTheFirstFailingCode)
{
    ResearchedSetup guide = passingGuide();
    GetParam().change(guide);
    EXPECT_EQ(refusal(guide), GetParam().code);
}

Step& customerStep(ResearchedSetup& guide) { return guide.steps[1]; }
Step& invoiceStep(ResearchedSetup& guide) { return guide.steps[2]; }
Step& settingsStep(ResearchedSetup& guide) { return guide.steps[3]; }

INSTANTIATE_TEST_SUITE_P(Codes, SetupQualityMutation,
    testing::Values(
        // Summary texts.
        Mutation{"platform81", [](ResearchedSetup& g) { g.platform = characters(81); }, "summary-format"},
        Mutation{"platformLineFeed", [](ResearchedSetup& g) { g.platform = "Make\n"; }, "summary-format"},
        Mutation{"blocker351", [](ResearchedSetup& g) { g.blocker = characters(351); }, "summary-format"},
        Mutation{"platformBlank", [](ResearchedSetup& g) { g.platform = "  "; }, "summary-format"},
        // Shape.
        Mutation{"noSteps", [](ResearchedSetup& g) { g.steps.clear(); }, "step-or-test-format"},
        Mutation{"twentyOneSteps",
            [](ResearchedSetup& g) {
                while (g.steps.size() < 21)
                    g.steps.push_back(g.steps.back());
            },
            "step-or-test-format"},
        Mutation{"oneTestLine", [](ResearchedSetup& g) { g.test.pop_back(); }, "step-or-test-format"},
        Mutation{
            "threeTestLines", [](ResearchedSetup& g) { g.test.push_back("And once more."); }, "step-or-test-format"},
        Mutation{"testLine180", [](ResearchedSetup& g) { g.test[1] = characters(180); }, ""},
        Mutation{"testLine181", [](ResearchedSetup& g) { g.test[1] = characters(181); }, "step-or-test-format"},
        // Run plan.
        Mutation{"noRunPlan", [](ResearchedSetup& g) { g.runPlan.reset(); }, ""},
        Mutation{"capitalMode", [](ResearchedSetup& g) { g.runPlan->mode = "Event"; }, "run-plan"},
        Mutation{"officialButNotResearched",
            [](ResearchedSetup& g) { g.runPlan->sourceURLs = {"https://help.make.com/webhooks"}; }, "run-plan"},
        Mutation{"oneActivationLine", [](ResearchedSetup& g) { g.runPlan->activation.pop_back(); }, "run-plan"},
        Mutation{"summary1201", [](ResearchedSetup& g) { g.runPlan->summary = characters(1201); }, "run-plan"},
        Mutation{"eventWithoutInstantTrigger",
            [](ResearchedSetup& g) {
                g.steps[0].app = "Google Sheets";
                g.steps[0].action = "Watch New Rows";
            },
            "event-needs-trigger"},
        Mutation{"eventOnAnUnknownModule",
            [](ResearchedSetup& g) {
                g.steps[0].app = "Acme CRM";
                g.steps[0].action = "Watch Deals";
            },
            "unrelated-module-source"}, // the run plan passed
        Mutation{"scheduledInstantTrigger", [](ResearchedSetup& g) { g.runPlan->mode = "scheduled"; },
            "scheduled-instant-trigger"},
        // Placement.
        Mutation{"settingsOnAModulePage", [](ResearchedSetup& g) { settingsStep(g).sourceURLs = {stripePage}; },
            "unrelated-settings-source"},
        Mutation{"moduleWithoutSources", [](ResearchedSetup& g) { customerStep(g).sourceURLs.clear(); },
            "unrelated-module-source"},
        Mutation{
            "unknownTargetKind", [](ResearchedSetup& g) { customerStep(g).target->kind = "trigger"; }, "setup-target"},
        Mutation{"filterToTheNextModule",
            [](ResearchedSetup& g) { g.steps.push_back(filterStep("stripe-1", "stripe-2")); }, ""},
        Mutation{"filterOnTheLastModule", [](ResearchedSetup& g) { g.steps.push_back(filterStep("stripe-3", "")); },
            "filter-connection"},
        Mutation{"filterSkippingAModule",
            [](ResearchedSetup& g) { g.steps.push_back(filterStep("stripe-1", "stripe-3")); }, "filter-connection"},
        Mutation{"retryWithADestination",
            [](ResearchedSetup& g) {
                Step retry = filterStep("stripe-2", "stripe-3");
                retry.target->kind = "retry";
                g.steps.push_back(retry);
            },
            "setup-owner"},
        Mutation{"externalWithoutOwner",
            [](ResearchedSetup& g) {
                customerStep(g).target->kind = "external";
                customerStep(g).moduleInstance = "stripe-9";
            },
            "setup-owner"},
        Mutation{"settingsWithADestination", [](ResearchedSetup& g) { settingsStep(g).target->toModule = "stripe-1"; },
            "unexpected-connection"},
        // Content.
        Mutation{"emptyModuleInstance", [](ResearchedSetup& g) { settingsStep(g).moduleInstance = ""; },
            "module-instance-format"},
        Mutation{
            "location101", [](ResearchedSetup& g) { customerStep(g).location = characters(101); }, "setup-location"},
        Mutation{"location100", [](ResearchedSetup& g) { customerStep(g).location = characters(100); }, ""},
        Mutation{"linesEqualButForCaseAndBlanks",
            [](ResearchedSetup& g) {
                settingsStep(g).lines = {"Save the scenario.", "  SAVE the scenario. "};
            },
            "unclear-setup-instruction"},
        Mutation{"vagueInstructionInsideASentence",
            [](ResearchedSetup& g) { settingsStep(g).lines[1] = "Then USE ITS STORED VALUE for the list."; },
            "unclear-setup-instruction"},
        Mutation{"vagueInstructionTypographicApostrophe",
            [](ResearchedSetup& g) { settingsStep(g).lines[1] = "Select the sample\u2019s location field."; },
            "unclear-setup-instruction"},
        Mutation{"unknownModuleID", [](ResearchedSetup& g) { customerStep(g).moduleID = "stripe:nope"; },
            "module-definition-mismatch"},
        Mutation{"actionInAnotherCase", [](ResearchedSetup& g) { customerStep(g).action = "Retrieve a customer"; },
            "module-definition-mismatch"},
        Mutation{"appAliasInAnotherCase", [](ResearchedSetup& g) { customerStep(g).app = "STRIPE"; }, ""},
        Mutation{"emptyModuleID", [](ResearchedSetup& g) { customerStep(g).moduleID = ""; }, ""},
        Mutation{"bindingMissing", [](ResearchedSetup& g) { customerStep(g).bindings->pop_back(); },
            "input-bindings-mismatch"},
        Mutation{"inputBoundTwice", [](ResearchedSetup& g) { customerStep(g).bindings->at(0).input = "Customer ID"; },
            "input-bindings-mismatch"},
        Mutation{"ownerChoiceWithAnyOutput",
            [](ResearchedSetup& g) {
                invoiceStep(g).bindings->at(1) = {"Invoice ID", -1, "typed by the owner"};
            },
            ""},
        Mutation{"bindingFromItsOwnStep", [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).fromStep = 2; },
            "input-binding-order"},
        Mutation{"bindingFromMinusTwo", [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).fromStep = -2; },
            "input-binding-order"},
        Mutation{"bindingFromFarAway",
            [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).fromStep = std::int64_t{1} << 62; },
            "input-binding-order"},
        Mutation{"emptyOutput", [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).output = ""; },
            "input-binding-order"},
        Mutation{"outputNotProduced", [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).output = "Phone"; },
            "input-output-missing"},
        Mutation{"objectIntoText", [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).output = "Address"; },
            "input-output-type-mismatch"},
        Mutation{"numberIntoText", [](ResearchedSetup& g) { invoiceStep(g).bindings->at(1).output = "Balance"; }, ""},
        Mutation{"objectIntoTextWithoutKeptOrder",
            [](ResearchedSetup& g) {
                g.preserveSetupOrder = false;
                invoiceStep(g).bindings->at(1).output = "Address";
            },
            ""},
        Mutation{
            "heading71", [](ResearchedSetup& g) { customerStep(g).heading = characters(71); }, "step-copy-or-source"},
        Mutation{"oneLine", [](ResearchedSetup& g) { settingsStep(g).lines.pop_back(); }, "step-copy-or-source"},
        Mutation{"blankApp", [](ResearchedSetup& g) { settingsStep(g).app = " "; }, "step-copy-or-source"},
        Mutation{"sourceNotResearched",
            [](ResearchedSetup& g) { customerStep(g).sourceURLs.push_back("https://apps.make.com/stripe-modules"); },
            "step-copy-or-source"},
        // Whole modules.
        Mutation{"requiredFieldNotConfigured",
            [](ResearchedSetup& g) {
                invoiceStep(g).lines[0] = "Add Stripe and choose Retrieve an Invoice.";
                invoiceStep(g).inputs = {"Invoice ID"};
                invoiceStep(g).bindings->erase(invoiceStep(g).bindings->begin());
            },
            "required-field-missing (Connection)"},
        Mutation{"runPlanOnAnotherAppsPages", [](ResearchedSetup& g) { g.runPlan->sourceURLs = {mailchimpHelp}; },
            "unrelated-run-plan-source"},
        Mutation{"runPlanOnTheFirstAppsPage", [](ResearchedSetup& g) { g.runPlan->sourceURLs = {stripeApi}; }, ""}),
    [](const testing::TestParamInfo<Mutation>& info) { return std::string(info.param.name); });

} // namespace
} // namespace skeinwell
