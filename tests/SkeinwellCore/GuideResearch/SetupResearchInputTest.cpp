#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/GuideResearch/SetupBrief.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

TEST(SetupResearchInput, ResearchTextIsTheBriefWithoutProposalAndThePolicyLine)
{
    const Opportunity item = fixtures::plainSuggestion("wf-3", "Track enquiries");
    const WorkflowRequirements requirements = buildWorkflowRequirements(item, "notes", "scope");
    EXPECT_EQ(SetupResearch::workflowResearchText(item, "notes", "scope", nullptr, requirements),
        SetupResearch::brief(item, "notes", false, "scope", nullptr)
            + "\nDocumentation/capability policy: "
              "official-docs-2026-10-12-v2:make-2026-10-12-v3:typed-static-fields-v1");
}

TEST(SetupResearchInput, RefreshLineIsNewForEveryForcedRun)
{
    EXPECT_EQ(SetupResearch::refreshLine(false), "");
    const std::string first = SetupResearch::refreshLine(true);
    const Regex form("\nRefresh request bookkeeping \\(not workflow requirements\\): "
                     "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(form.fullMatch(first)) << first;
    EXPECT_NE(SetupResearch::refreshLine(true), first);
}

TEST(SetupResearchInput, InputHoldsTheCatalogueBlocksAndTheLimitIsOnTheResearchTextInBytes)
{
    const std::string named = "Copy each Stripe customer into Google Sheets.";
    const std::string input = SetupResearch::researchInput(named, "\nREFRESH");
    EXPECT_TRUE(input.starts_with(named + "\nChecked module definitions:\n")) << input.substr(0, 200);
    EXPECT_NE(input.find("\nChecked UI labels:\n"), std::string::npos);
    EXPECT_NE(input.find("stripe:retrieveCustomer"), std::string::npos);
    EXPECT_TRUE(input.ends_with("\nREFRESH"));

    std::string atLimit;
    for (int i = 0; i < 9000; ++i)
        atLimit += "\u00e9"; // two bytes each
    ASSERT_EQ(atLimit.size(), 18'000u);
    EXPECT_TRUE(SetupResearch::researchInput(atLimit, "").starts_with(atLimit));
    try {
        SetupResearch::researchInput(atLimit + "x", "");
        ADD_FAILURE() << "a research text over the limit was accepted";
    } catch (const AnalysisError& error) {
        EXPECT_EQ(error.message(), "This workflow description is too large for setup research.");
    }
}

TEST(SetupResearchInput, CataloguePagesOfModulesNamedAsWholeWords)
{
    EXPECT_EQ(SetupResearch::cataloguePages("We keep STRIPE customers in google sheets."),
        (std::set<std::string>{"https://apps.make.com/stripe", "https://apps.make.com/google-sheets"}));
    EXPECT_TRUE(SetupResearch::cataloguePages("Stripes and Mailchimpy lists").empty());
}

} // namespace
} // namespace skeinwell
