#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Guides/GuidePageLines.hpp"

namespace skeinwell {
namespace {

ResearchedSetup::Step page(std::string app, std::string action, std::vector<std::string> lines,
    std::optional<std::vector<ResearchedSetup::Binding>> bindings = std::nullopt)
{
    ResearchedSetup::Step step;
    step.app = std::move(app);
    step.action = std::move(action);
    step.heading = "Heading";
    step.lines = std::move(lines);
    step.bindings = std::move(bindings);
    return step;
}

// A masked address is never shown as its pseudonym, and a mapping rule says
// which module's output to map; the stored lines stay as they were.
TEST(GuidePageLinesTest, MaskedValuesReadAsWordsAndAMappingNamesItsSourceModule)
{
    const std::string pseudonym = "[EMAIL:amnchpbaggjjjflbajnlmjajfginmcjf]";
    ResearchedSetup guide(Date{0});
    guide.platform = "Make";
    guide.steps = {page("Stripe", "Retrieve a Customer", {"Choose your Stripe connection."})};
    const struct {
        const char* name;
        ResearchedSetup::Step step;
        std::vector<std::string> shown;
    } cases[] = {
        {"an observed rule over a masked address",
            page("Mailchimp", "Get a Subscriber", {"Map email (" + pseudonym + ") to Email (" + pseudonym + ")."},
                std::vector<ResearchedSetup::Binding>{{"Email", 0, "email"}}),
            {"Map email from the Stripe module \u201cRetrieve a Customer\u201d to Email (an e-mail address)."}},
        {"an observed rule over a plain value",
            page("Mailchimp", "Get a Subscriber", {"Map Status (paid) to Status (paid)."},
                std::vector<ResearchedSetup::Binding>{{"Status", 0, "status"}}),
            {"Map Status from the Stripe module \u201cRetrieve a Customer\u201d to Status (paid)."}},
        {"a rule without a known source",
            page("Mailchimp", "Get a Subscriber", {"Map email ([EMAIL]) to Email ([EMAIL])."},
                std::vector<ResearchedSetup::Binding>{{"Email", -1, ""}, {"Email", 7, "email"}}),
            {"Map email to Email (an e-mail address)."}},
        {"a mask inside any other line",
            page("Gmail", "Send an Email", {"Send one test to " + pseudonym + ".", "Map Name (a) to Title (b)."}),
            {"Send one test to an e-mail address.", "Map Name (a) to Title (b)."}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(guidePageLines(guide, row.step), row.shown);
    }
}

} // namespace
} // namespace skeinwell
