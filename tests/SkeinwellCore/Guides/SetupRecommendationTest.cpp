#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Guides/SetupRecommendation.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

TEST(SetupRecommendationTest, CardRoundTripsAndAlwaysWritesItsNote)
{
    const SetupRecommendation card{"Tag new respondents",
        {{{"Tally", "Typeform"}, "A form is submitted"}, {{"Mailchimp"}, "Tag the contact"}},
        "No more copying tags by hand", "", {"https://tally.so/help/webhooks"}};
    fixtures::expectRoundTrip(card);
    EXPECT_EQ(JsonWriter().write(card.toJson()),
        R"({"benefit":"No more copying tags by hand","outputNote":"","sourceURLs":["https:\/\/tally.so\/help\/webhooks"],)"
        R"("title":"Tag new respondents","workflow":[{"action":"A form is submitted","apps":["Tally","Typeform"]},)"
        R"({"action":"Tag the contact","apps":["Mailchimp"]}]})");
}

TEST(SetupRecommendationTest, EveryKeyIsRequired)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"title":"t","workflow":[],"benefit":"b","sourceURLs":[]})", "outputNote"},
        {R"({"title":"t","workflow":[],"benefit":"b","outputNote":null,"sourceURLs":[]})", "outputNote"},
        {R"({"title":"t","benefit":"b","outputNote":"","sourceURLs":[]})", "workflow"},
        {R"({"title":"t","workflow":[{"apps":["A"]}],"benefit":"b","outputNote":"","sourceURLs":[]})",
            "workflow[0].action"},
        {R"({"title":"t","workflow":[{"apps":"A","action":"x"}],"benefit":"b","outputNote":"","sourceURLs":[]})",
            "workflow[0].apps"},
    };
    for (const auto& [text, path] : cases)
        fixtures::expectDecodingFailure(SetupRecommendation::fromJson, text, path);
}

TEST(WorkflowMapStepTest, EqualOnlyWithTheSameAppsInTheSameOrderAndTheSameAction)
{
    const WorkflowMapStep step{{"Sheets", "Gmail"}, "Send"};
    EXPECT_EQ(step, (WorkflowMapStep{{"Sheets", "Gmail"}, "Send"}));
    EXPECT_NE(step, (WorkflowMapStep{{"Gmail", "Sheets"}, "Send"}));
    EXPECT_NE(step, (WorkflowMapStep{{"Sheets"}, "Send"}));
    EXPECT_NE(step, (WorkflowMapStep{{"Sheets", "Gmail"}, "send"}));
    fixtures::expectRoundTrip(step);
}

} // namespace
} // namespace skeinwell
