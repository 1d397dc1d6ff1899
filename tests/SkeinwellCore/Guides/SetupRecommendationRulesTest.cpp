#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/Guides/SetupCapabilityCompiler.hpp"
#include "SkeinwellCore/Guides/SetupRecommendationRules.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "SkeinwellCore/Review/OpportunityRecommendation.hpp"
#include "tests/Support/CapabilityPlanFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

namespace Rules = RecommendationRules;
namespace CardCode = RouteCheck;
using Steps = std::vector<WorkflowMapStep>;

const Date cardNow{814'000'000};

ResearchedSetup::Step cardModuleStep(std::string app, std::string action, std::string instance)
{
    ResearchedSetup::Step step;
    step.app = std::move(app);
    step.action = std::move(action);
    step.moduleInstance = std::move(instance);
    step.target = ResearchedSetup::Target{"module", ""};
    step.heading = step.action;
    step.lines = {"Configure it."};
    return step;
}

ResearchedSetup cardGuide(std::string platform, std::vector<ResearchedSetup::Step> steps)
{
    ResearchedSetup guide(cardNow);
    guide.platform = std::move(platform);
    guide.steps = std::move(steps);
    return guide;
}

ResearchedSetup compiledStripeGuide()
{
    return SetupCapabilityCompiler::compile(
        fixtures::stripeSubscriberPlan(), fixtures::stripeSubscriberRequirements(), "m", cardNow);
}

struct CardCase {
    const char* name;
    std::function<void(SetupRecommendation&, SetupRoute&)> change;
    std::optional<std::string_view> code;
};

TEST(SetupRecommendationRulesTest, CardChecksRefuseEachBreach)
{
    const std::vector<CardCase> cases = {
        {"card of the route", [](SetupRecommendation&, SetupRoute&) {}, std::nullopt},
        {"title of 90 characters", [](SetupRecommendation& c, SetupRoute&) { c.title = std::string(90, 't'); },
            std::nullopt},
        {"title of 91 characters", [](SetupRecommendation& c, SetupRoute&) { c.title = std::string(91, 't'); },
            CardCode::recommendationFormatOrSource},
        {"title on two lines", [](SetupRecommendation& c, SetupRoute&) { c.title = "Find\nsubscribers"; },
            CardCode::recommendationFormatOrSource},
        {"blank benefit", [](SetupRecommendation& c, SetupRoute&) { c.benefit = " \n"; },
            CardCode::recommendationFormatOrSource},
        {"output note of 181 characters",
            [](SetupRecommendation& c, SetupRoute&) { c.outputNote = std::string(181, 'o'); },
            CardCode::recommendationFormatOrSource},
        {"blank output note", [](SetupRecommendation& c, SetupRoute&) { c.outputNote = " "; },
            CardCode::recommendationFormatOrSource},
        {"no workflow", [](SetupRecommendation& c, SetupRoute&) { c.workflow.clear(); },
            CardCode::recommendationFormatOrSource},
        {"nine steps",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow.resize(9, WorkflowMapStep{{"Stripe"}, "Again"}); },
            CardCode::recommendationFormatOrSource},
        {"eight steps",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow.resize(8, WorkflowMapStep{{"Stripe"}, "Again"}); },
            std::nullopt},
        {"step of five apps",
            [](SetupRecommendation& c, SetupRoute& r) {
                r.modules.push_back(fixtures::routeModule("Webflow", "List Items", "https://apps.make.com/webflow"));
                c.workflow[0].apps = {"Stripe", "Mailchimp", "Make", "Webflow", "Stripe2"};
            },
            CardCode::recommendationFormatOrSource},
        {"one app twice in another case",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow[0].apps = {"Stripe", "stripe"}; },
            CardCode::recommendationFormatOrSource},
        {"app in another case than the route's",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow[0].apps = {"STRIPE"}; }, std::nullopt},
        {"app outside the route, the tools and the platform",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow[0].apps = {"Webflow"}; },
            CardCode::recommendationFormatOrSource},
        {"alias of a tool, compared lower-cased and not by tool key",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow[0].apps = {"Sheets"}; },
            CardCode::recommendationFormatOrSource},
        {"blank action", [](SetupRecommendation& c, SetupRoute&) { c.workflow[0].action = ""; },
            CardCode::recommendationFormatOrSource},
        {"no sources", [](SetupRecommendation& c, SetupRoute&) { c.sourceURLs.clear(); },
            CardCode::recommendationFormatOrSource},
        {"uncited source",
            [](SetupRecommendation& c, SetupRoute&) { c.sourceURLs = {"https://apps.make.com/webflow"}; },
            CardCode::recommendationFormatOrSource},
        {"Make route without Make",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow.erase(c.workflow.begin() + 1); },
            CardCode::recommendationPlatform},
        {"Make route showing Zapier",
            [](SetupRecommendation& c, SetupRoute&) { c.workflow.push_back({{"Zapier"}, "Also runs"}); },
            CardCode::recommendationPlatform}, // a workflow tool, yet another platform
        {"native route naming no platform",
            [](SetupRecommendation& c, SetupRoute& r) {
                r.platform = "Stripe native integration";
                c.workflow.erase(c.workflow.begin() + 1);
            },
            std::nullopt},
    };
    const std::vector<std::string> tools = {"Stripe", "Mailchimp", "Google Sheets", "Zapier"};
    for (const CardCase& row : cases) {
        SetupRoute route = fixtures::stripeSubscriberRoute();
        SetupRecommendation card = *route.recommendation;
        row.change(card, route);
        EXPECT_EQ(Rules::failedCheck(card, fixtures::stripeSubscriberSources(), tools, route), row.code) << row.name;
    }
    SetupRecommendation card = *fixtures::stripeSubscriberRoute().recommendation;
    card.workflow.clear();
    EXPECT_EQ(fixtures::analysisErrorText([&] {
        Rules::validate(card, fixtures::stripeSubscriberSources(), tools, fixtures::stripeSubscriberRoute());
    }),
        "The recommendation needs a correction before it can be shown. Check: recommendation-format-or-source.");
    card = *fixtures::stripeSubscriberRoute().recommendation;
    card.workflow.erase(card.workflow.begin() + 1);
    EXPECT_EQ(fixtures::analysisErrorText([&] {
        Rules::validate(card, fixtures::stripeSubscriberSources(), tools, fixtures::stripeSubscriberRoute());
    }),
        "The recommendation needs a correction before it can be shown. Check: recommendation-platform.");
}

TEST(SetupRecommendationRulesTest, WorkflowOfACompiledGuide)
{
    WorkflowRequirements nativeRequirements;
    nativeRequirements.tools = {{"Tally", "reference", {}}, {"Mailchimp", "destination", {}}, {"Slack", "both", {}}};
    const auto native = [&](std::string action, bool withRequirements) {
        ResearchedSetup guide = cardGuide("Tally native integration", {cardModuleStep("Tally", std::move(action), "t1")});
        if (withRequirements)
            guide.requirements = nativeRequirements;
        return guide;
    };
    struct WorkflowCase {
        const char* name;
        ResearchedSetup guide;
        std::vector<std::string> tools;
        Steps expected;
    };
    const std::vector<WorkflowCase> cases = {
        {"consecutive modules of one app collapse into the later, the trigger's into the trigger",
            cardGuide("Make", {cardModuleStep("Stripe", "Watch Events", "s1"),
                                  cardModuleStep("Stripe", "Retrieve a Customer", "s2"),
                                  cardModuleStep("Mailchimp", "Get a Subscriber", "m1"),
                                  cardModuleStep("Mailchimp", "Add a Tag", "m2")}),
            {},
            {{{"Stripe"}, "Watch Events"}, {{"Make"}, "Run the workflow"}, {{"Mailchimp"}, "Add a Tag"}}},
        {"platform appended after a single step", cardGuide("Make", {cardModuleStep("Stripe", "Watch Events", "s1")}),
            {}, {{{"Stripe"}, "Watch Events"}, {{"Make"}, "Run the workflow"}}},
        {"platform by its domain",
            cardGuide("make.com", {cardModuleStep("Stripe", "Watch Events", "s1")}), {},
            {{{"Stripe"}, "Watch Events"}, {{"make.com"}, "Run the workflow"}}},
        {"platform already shown",
            cardGuide("Make", {cardModuleStep("Make", "Tools", "k1"), cardModuleStep("Stripe", "Get", "s1")}), {},
            {{{"Make"}, "Tools"}, {{"Stripe"}, "Get"}}},
        {"modules of one app apart stay apart",
            cardGuide("Zapier", {cardModuleStep("Stripe", "A", "s1"), cardModuleStep("Zapier", "Z", "z1"),
                                    cardModuleStep("Stripe", "B", "s2")}),
            {}, {{{"Stripe"}, "A"}, {{"Zapier"}, "Z"}, {{"Stripe"}, "B"}}},
        {"native destination named in the action", native("Send each response to Mailchimp", true), {},
            {{{"Tally"}, "Send each response to Mailchimp"}, {{"Mailchimp"}, "Receive the output"}}},
        {"native destination named only inside a longer word", native("Send each response to Mailchimp2", true),
            {}, {{{"Tally"}, "Send each response to Mailchimp2"}}},
        {"native destinations in their order",
            native("Post to slack, then to MAILCHIMP", true), {},
            {{{"Tally"}, "Post to slack, then to MAILCHIMP"}, {{"Mailchimp"}, "Receive the output"},
                {{"Slack"}, "Receive the output"}}},
        {"native destinations from the tools without requirements", native("Send to Airtable", false),
            {"Airtable"}, {{{"Tally"}, "Send to Airtable"}, {{"Airtable"}, "Receive the output"}}},
        {"native guide without candidates", native("Send to Airtable", false), {}, {{{"Tally"}, "Send to Airtable"}}},
        {"native with two steps",
            cardGuide("Tally native integration",
                {cardModuleStep("Tally", "Send to Mailchimp", "t1"), cardModuleStep("Notion", "Store", "n1")}),
            {"Mailchimp"}, {{{"Tally"}, "Send to Mailchimp"}, {{"Notion"}, "Store"}}},
        {"no modules", cardGuide("Make", {}), {"Stripe"}, {}},
    };
    for (const WorkflowCase& row : cases)
        EXPECT_EQ(Rules::workflow(row.guide, row.tools), row.expected) << row.name;
}

TEST(SetupRecommendationRulesTest, FollowingKeepsTheModelsWordingWhereItFits)
{
    const ResearchedSetup guide = compiledStripeGuide(); // three Stripe modules, one Mailchimp
    const SetupRecommendation card = *fixtures::stripeSubscriberRoute().recommendation;
    const SetupRecommendation followed = Rules::following(card, guide, {});
    // The map starts with the card's trigger, not with the last of the
    // trigger app's lookups.
    EXPECT_EQ(followed.workflow, (Steps{{{"Stripe"}, "A paid invoice arrives"}, {{"Make"}, "Run the workflow"},
                                      {{"Mailchimp"}, "Find the subscriber by e-mail"}}));
    EXPECT_EQ(followed.title, card.title);
    EXPECT_EQ(followed.benefit, card.benefit);
    EXPECT_EQ(followed.sourceURLs, card.sourceURLs);

    // A card that starts elsewhere leaves the guide's trigger as it is.
    SetupRecommendation elsewhere = card;
    elsewhere.workflow[0].apps = {"Mailchimp"};
    EXPECT_EQ(Rules::following(elsewhere, guide, {}).workflow[0].action, "Watch Events");
    SetupRecommendation unworded = card;
    unworded.workflow[0].action = "";
    EXPECT_EQ(Rules::following(unworded, guide, {}).workflow[0].action, "Watch Events");
    // The latest single-app step of the card is the one compared.
    SetupRecommendation latest = card;
    latest.workflow.push_back({{"mailchimp"}, "Tag the customer"});
    EXPECT_EQ(Rules::following(latest, guide, {}).workflow[2].action, "Tag the customer");
    SetupRecommendation silent = card;
    silent.workflow[2].action = "";
    EXPECT_EQ(Rules::following(silent, guide, {}).workflow[2].action, "Get a Subscriber");
    SetupRecommendation shared = card;
    shared.workflow[2].apps = {"Mailchimp", "Stripe"};
    EXPECT_EQ(Rules::following(shared, guide, {}).workflow[2].action, "Get a Subscriber");

    EXPECT_TRUE(Rules::following(card, cardGuide("Make", {}), {}).workflow.empty());
}

TEST(SetupRecommendationRulesTest, ActionWords)
{
    using Words = std::set<std::string>;
    EXPECT_EQ(Rules::actionWords("Add the Subscribers to a List"), (Words{"add", "list"}));
    EXPECT_EQ(Rules::actionWords("Update2Rows, with e-mail details"), (Words{"update", "row", "e", "mail"}));
    EXPECT_EQ(Rules::actionWords("Ümläuts Ärger"), (Words{"ümläut", "ärger"}));
    EXPECT_EQ(Rules::actionWords("the contact for an email"), Words{});
}

TEST(SetupRecommendationRulesTest, SuggestionCardFollowsOrIsDerivedFromItsGuide)
{
    Opportunity item = fixtures::plainSuggestion("s1", "Find paying customers");
    item.tools = {"Stripe", "Mailchimp"};
    EXPECT_FALSE(setupRecommendation(item));

    item.researchedSetup = compiledStripeGuide();
    const std::optional<SetupRecommendation> derived = setupRecommendation(item);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->title, "Connect Stripe \u2192 Make \u2192 Mailchimp");
    EXPECT_EQ(derived->benefit, "New events run after the trigger and scenario are enabled.");
    EXPECT_EQ(derived->outputNote, "");
    EXPECT_EQ(derived->sourceURLs, (std::vector<std::string>{fixtures::makeMailchimpPage, fixtures::makeStripePage}));
    EXPECT_EQ(derived->workflow.size(), 3u);

    item.researchedSetup->recommendation = fixtures::stripeSubscriberRoute().recommendation;
    EXPECT_EQ(setupRecommendation(item)->title, "Find each paying customer in Mailchimp");
    EXPECT_EQ(setupRecommendation(item)->workflow[2].action, "Find the subscriber by e-mail");

    item.researchedSetup->question = "Which list?";
    EXPECT_FALSE(setupRecommendation(item));
}

} // namespace
} // namespace skeinwell
