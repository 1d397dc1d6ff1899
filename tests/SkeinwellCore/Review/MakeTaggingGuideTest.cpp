#include <gtest/gtest.h>

#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"
#include "SkeinwellCore/Review/ScenarioSetup.hpp"

namespace skeinwell {
namespace {

using Strings = std::vector<std::string>;

Strings helpLabels(std::int64_t step)
{
    Strings labels;
    for (const ScenarioSetting& row : MakeTaggingGuide::help(step))
        labels.push_back(row.label);
    return labels;
}

TEST(MakeTaggingGuide, HelpFollowsTheStep)
{
    const Strings tagRows = {
        "Array of objects expected?", "Tag names don't match?", "Some answers can be blank?", "Changing existing tags?"};
    EXPECT_EQ(helpLabels(1), (Strings{"About this setup", "Hidden field empty?", "Answers look like codes?"}));
    EXPECT_EQ(MakeTaggingGuide::help(1).front(), MakeTaggingGuide::preparation().front());
    EXPECT_EQ(helpLabels(2), (Strings{"Only seeing Tally fields?", "Contact not found?"}));
    for (std::int64_t step : {3, 0, 7, -1})
        EXPECT_EQ(helpLabels(step), tagRows) << step;
    EXPECT_EQ(MakeTaggingGuide::help(1)[1].value,
        "Submit through the signup page so it includes the signed-in contact's address. If that's still missing, "
        "pause here\u2014we need a way to identify their contact.");
}

TEST(MakeTaggingGuide, StepsNameTheirModulesAndPages)
{
    const auto& steps = MakeTaggingGuide::steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(&steps, &MakeTaggingGuide::steps()); // built once
    EXPECT_EQ(steps[0].reference, "https://apps.make.com/tally");
    EXPECT_EQ(steps[2].reference, "https://apps.make.com/mailchimp-modules");
    EXPECT_EQ(steps[2].moduleID, "mailchimp:addRemoveATag");
    EXPECT_EQ(steps[2].settings.back(),
        (ScenarioSetting{"Level tag", "Click Add item again; select Tally's Level answer in Name.\nSet Status to Add, then save the module."}));
    EXPECT_EQ(steps[0].settings[0].value, "Create a new scenario in Make.\nAdd Tally \u2192 Watch New Responses.");
    for (const auto& step : steps)
        EXPECT_FALSE(step.symbol);
    EXPECT_EQ(MakeTaggingGuide::extraChecks().size(), 4u);
    EXPECT_EQ(MakeTaggingGuide::tests().front().label, "Try it once");
}

Opportunity componentSuggestion(Strings tools, std::string trigger = "A new Tally form response")
{
    Opportunity item;
    item.tools = std::move(tools);
    item.trigger = std::move(trigger);
    return item;
}

struct ComponentCase {
    const char* name;
    WorkflowMapStep step;
    Opportunity item;
    Strings expected; // "app / module" of each component
};

TEST(ScenarioSetup, ComponentsFollowTheFirstMatchingRule)
{
    const std::vector<ComponentCase> cases = {
        {"lookup with Mailchimp among the tools", {{"Make", "Mailchimp"}, "Find contact by email"},
            componentSuggestion({"Tally", "Mailchimp"}), {"Mailchimp / Get a Subscriber"}},
        {"lookup without Mailchimp among the tools", {{"Make", "Mailchimp"}, "Find contact by email"},
            componentSuggestion({"Tally"}), {"Setup to finish / Define this step"}},
        {"Make alone", {{"Make"}, "Route new leads"}, componentSuggestion({}), {"Setup to finish / Define this step"}},
        {"make.com beside an app", {{"make.com", "Webflow"}, "Read profiles"}, componentSuggestion({}),
            {"Webflow / List Items"}},
        {"a risky word for every app", {{"Mailchimp", "Tally"}, "Remove old tags"}, componentSuggestion({"Mailchimp"}),
            {"Mailchimp / Action to check", "Tally / Action to check"}},
        {"never as a word", {{"Mailchimp"}, "Add tags, never more"}, componentSuggestion({}),
            {"Mailchimp / Action to check"}},
        {"a word that only starts like a risky one", {{"Mailchimp"}, "Add tags to removed contacts"},
            componentSuggestion({}), {"Mailchimp / Add/Remove Member Tags"}},
        {"a tag added", {{"Mailchimp"}, "Add the answer tags"}, componentSuggestion({}),
            {"Mailchimp / Add/Remove Member Tags"}},
        {"a new Tally response", {{"Tally"}, "Receive answers"}, componentSuggestion({}), {"Tally / Watch New Responses"}},
        {"a scheduled Tally export", {{"Tally"}, "Receive answers"},
            componentSuggestion({}, "Scheduled export of new Tally responses"), {"Tally / Read existing responses"}},
        {"an unknown app", {{"Notion"}, "Add a page"}, componentSuggestion({}), {"Notion / Identify the module"}},
        {"Mailchimp doing something else", {{"Mailchimp"}, "Send a campaign"}, componentSuggestion({}),
            {"Mailchimp / Identify the module"}},
    };
    for (const ComponentCase& c : cases) {
        Strings got;
        for (const ScenarioComponent& component : ScenarioSetup::components(c.step, c.item))
            got.push_back(component.app + " / " + component.module);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ScenarioSetup, DerivedValuesOfKnownAndUnresolvedComponents)
{
    const auto first = [](WorkflowMapStep step, Opportunity item) {
        return ScenarioSetup::components(step, item).at(0);
    };
    const ScenarioComponent finish = first({{"Make"}, "Route new leads"}, componentSuggestion({}));
    EXPECT_TRUE(finish.unresolved);
    EXPECT_EQ(finish.symbol, "wrench.and.screwdriver");
    EXPECT_TRUE(finish.detail.ends_with("\n\nPlanned job: Route new leads"));
    EXPECT_TRUE(finish.settings().empty());
    EXPECT_FALSE(finish.expectedResult());
    EXPECT_EQ(finish.missingSetup(), "The modules for: Route new leads.");

    const ScenarioComponent webflow = first({{"Webflow CMS"}, "List profiles"}, componentSuggestion({}));
    EXPECT_EQ(webflow.reference, "https://apps.make.com/webflow");
    EXPECT_EQ(webflow.settings().size(), 2u);
    EXPECT_EQ(webflow.expectedResult(), "The profile fields are available for the next step.");

    const ScenarioComponent tags = first({{"Mailchimp"}, "Add tags"}, componentSuggestion({}));
    EXPECT_EQ(tags.settings().size(), 4u);
    EXPECT_EQ(tags.missingSetup(), "The exact Mailchimp module for: Apply the tags.");

    const ScenarioComponent trigger = first({{"Tally"}, "Receive"}, componentSuggestion({}));
    EXPECT_EQ(trigger.reference, "https://www.make.com/en/integrations/tally");
    EXPECT_EQ(trigger.settings()[1].label, "Load a sample");

    const ScenarioComponent saved = first({{"Tally"}, "Receive"}, componentSuggestion({}, "Existing Tally responses"));
    EXPECT_TRUE(saved.unresolved);
    EXPECT_EQ(saved.reference, "https://tally.so/help/api");
    EXPECT_TRUE(saved.settings().empty());
    EXPECT_EQ(saved.missingSetup(), "How to read the existing Tally responses. The new-response trigger won't retrieve them.");

    ScenarioComponent unresolvedLookup = first({{"Mailchimp"}, "Match contact"}, componentSuggestion({"Mailchimp"}));
    EXPECT_EQ(unresolvedLookup.expectedResult(), "The existing contact's email and details appear in the module output.");
    unresolvedLookup.unresolved = true;
    EXPECT_TRUE(unresolvedLookup.settings().empty());
    EXPECT_FALSE(unresolvedLookup.expectedResult());

    const ScenarioComponent unnamed = first({{"Notion"}, ""}, componentSuggestion({}));
    EXPECT_EQ(unnamed.purpose, "Set up this action");
    EXPECT_EQ(unnamed.missingSetup(), "The exact Notion module for: Set up this action.");
}

} // namespace
} // namespace skeinwell
