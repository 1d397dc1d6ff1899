#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skeinwell/Workspace/SetupDetailsPresenter.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Case = SetupDetailsPresenter::Case;
using Kind = SetupDetailsPresenter::Reference::Kind;

// The tagging case as the workflow review words it.
Opportunity tallyTagging(std::vector<std::string> tools)
{
    Opportunity item = fixtures::plainSuggestion("w", "Tag new signups");
    item.tools = std::move(tools);
    item.trigger = "New Tally submission";
    item.workflow = WorkflowGroup{};
    item.workflow->fieldRelationships = {fixtures::fieldRelationship("Level", "Pro", "Member tags", "Pro")};
    return item;
}

TEST(SetupDetailsPresenterTest, ToolTests)
{
    const auto chained = [](std::vector<std::vector<std::string>> chains) {
        Opportunity item = tallyTagging({"Tally Forms", "Mailchimp"});
        item.automationChain = std::move(chains);
        return item;
    };
    Opportunity lowerTrigger = tallyTagging({"Make", "Tally Forms", "Mailchimp"});
    lowerTrigger.trigger = "new TALLY answer";
    Opportunity noTagField = tallyTagging({"Make", "Tally Forms", "Mailchimp"});
    noTagField.workflow->fieldRelationships = {fixtures::fieldRelationship("Level", "Pro", "Notes", "Pro")};
    Opportunity noGroup = tallyTagging({"Make", "Tally Forms", "Mailchimp"});
    noGroup.workflow.reset();

    const struct {
        const char* name;
        Opportunity item;
        bool usesMake;
        bool tallyTagging;
    } cases[] = {
        {"the whole case", tallyTagging({"Make", "Tally Forms", "Mailchimp"}), true, true},
        {"'Make Scenarios' is not Make", tallyTagging({"Make Scenarios", "Tally Forms", "Mailchimp"}), false, false},
        {"'MAKE' is", tallyTagging({"MAKE", "Tally", "Mailchimp"}), true, true},
        {"'Make scenario' is not", tallyTagging({"Make scenario", "Tally", "Mailchimp"}), false, false},
        {"untrimmed names are compared as they are", tallyTagging({" Make", "Tally", "Mailchimp"}), false, false},
        {"Make in a later chain", chained({{"Tally"}, {"Mailchimp", "make"}}), true, true},
        {"chains without Make", chained({{"Tally", "Mailchimp"}}), false, false},
        {"no chains", chained({}), false, false},
        {"the trigger ignores case", lowerTrigger, true, true},
        {"no destination field with a tag", noTagField, true, false},
        {"no workflow group", noGroup, true, false},
        {"no Mailchimp", tallyTagging({"Make", "Tally"}), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupDetailsPresenter::usesMake(c.item), c.usesMake) << c.name;
        EXPECT_EQ(SetupDetailsPresenter::isTallyTaggingGuide(c.item), c.tallyTagging) << c.name;
    }
    const Opportunity item = tallyTagging({"Google Sheets", "ÉCOLE"});
    EXPECT_TRUE(SetupDetailsPresenter::includesTool(item, "sheets"));
    EXPECT_TRUE(SetupDetailsPresenter::includesTool(item, "école"));
    EXPECT_FALSE(SetupDetailsPresenter::includesTool(item, "Tally"));
}

TEST(SetupDetailsPresenterTest, SetupNotesFollowTheTools)
{
    const auto kinds = [](const Opportunity& item) {
        std::vector<std::string> shown;
        for (const auto& note : SetupDetailsPresenter::setupReference(item))
            shown.push_back(note.kind == Kind::hint ? "hint:" + note.app
                    : note.kind == Kind::link       ? "link:" + note.address
                                                    : "text");
        return shown;
    };
    EXPECT_EQ(kinds(tallyTagging({"Zapier", "Tally", "Mailchimp"})), (std::vector<std::string>{"text", "text"}));
    EXPECT_EQ(kinds(tallyTagging({"Make", "Tally", "Mailchimp", "Webflow CMS"})),
        (std::vector<std::string>{
            "text", "text", "link:https://tally.so/help/make", "hint:Webflow", "hint:Mailchimp", "text"}));
    EXPECT_EQ(kinds(tallyTagging({"make", "webflow"})), (std::vector<std::string>{"text", "hint:Webflow", "text"}));

    const auto notes = SetupDetailsPresenter::setupReference(tallyTagging({"Make", "Tally", "Mailchimp"}));
    EXPECT_EQ(notes[2].title, "Tally setup guide \u2197");
    EXPECT_EQ(notes[3].module, "Add/Remove Member Tags");
    EXPECT_EQ(notes[3].address, "https://make.com/en/integrations/mailchimp");
}

TEST(SetupDetailsPresenterTest, ThreeCases)
{
    Opportunity clarification = tallyTagging({"Make"});
    clarification.needsClarification = true;
    clarification.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    clarification.researchedSetup = fixtures::readyGuide();
    Opportunity recipe = tallyTagging({"Make"});
    recipe.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    EXPECT_EQ(SetupDetailsPresenter::caseOf(clarification), Case::clarification);
    EXPECT_EQ(SetupDetailsPresenter::caseOf(recipe), Case::tagging);
    EXPECT_EQ(SetupDetailsPresenter::caseOf(tallyTagging({"Make"})), Case::researched);

    EXPECT_TRUE(SetupDetailsPresenter::fieldsAndRules(clarification).empty());
    const std::vector<SetupDetailsPresenter::Relation> rules = SetupDetailsPresenter::fieldsAndRules(recipe);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].title, "Level: Pro \u2192 Member tags: Pro");
}

TEST(SetupDetailsPresenterTest, ObservedWorkAndEarlierSuggestion)
{
    Opportunity item = tallyTagging({"Make"});
    item.steps = {"Open the answer", "Tag the contact"};
    EXPECT_TRUE(SetupDetailsPresenter::observedSteps(item).empty()) << "no hypothesis, no steps";
    item.hypothesis = fixtures::hypothesis("Weekly tagging", "Saves an hour");
    item.hypothesis->observedSteps = {ObservedWorkflowStep{"Tally", "Read the answer", {}}};
    item.workflow->toolRoles = std::vector<ToolRole>{fixtures::toolRole("Mailchimp", "destination")};
    (*item.workflow->toolRoles)[0].observation = "Tags were edited.";
    EXPECT_EQ(SetupDetailsPresenter::observedSteps(item), std::vector<std::string>{"Tally: Read the answer"});
    EXPECT_EQ(SetupDetailsPresenter::appsInvolved(item),
        (std::vector<SetupDetailsPresenter::Relation>{{"Mailchimp \u2014 possible destination", "Tags were edited."}}));
    EXPECT_EQ(SetupDetailsPresenter::numberedSteps(item),
        (std::vector<std::string>{"1. Open the answer", "2. Tag the contact"}));
}

TEST(SetupDetailsPresenterTest, SupportingObservationsCountReferencesAndShowKeptRows)
{
    Opportunity item = tallyTagging({"Make"});
    item.evidenceIDs = {"gone-1", "kept-b", "gone-2", "kept-a", "gone-3"};
    const std::vector<SharedActivity> entries = sharedActivities({
        fixtures::storedObservation("kept-a", "2026-03-05T14:07:00Z", "Tally", "so.tally", "Answers", "Level: Pro"),
        fixtures::storedObservation("other", "2026-03-05T14:08:00Z", "Mail", "mail", "Inbox", "x"),
        fixtures::storedObservation("kept-b", "2026-03-05T15:30:00Z", "Mailchimp", "mc", "Contact", "Tags"),
    });
    EXPECT_EQ(SetupDetailsPresenter::evidenceTitle(item), "Supporting observations (5)");
    const std::vector<SetupDetailsPresenter::EvidenceRow> rows
        = SetupDetailsPresenter::evidenceRows(item, entries, "en_US", "UTC");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].heading, "Tally \u00B7 Mar 5, 2026, 2:07\u202FPM") << "in the saved order";
    EXPECT_EQ(rows[0].text, "Level: Pro");
    EXPECT_EQ(rows[1].title, "Contact");
}

TEST(SetupDetailsPresenterTest, TimeAndTechnicalDetailsSections)
{
    const struct {
        bool isDemo;
        bool hasDiagnostics;
        bool hasTime;
        bool time;
        bool technical;
    } cases[] = {
        {false, false, false, false, false},
        {false, true, true, true, true},
        {true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SetupDetailsPresenter details;
        details.setInputs({tallyTagging({"Make"}), {}, c.isDemo, c.hasDiagnostics, c.hasTime});
        EXPECT_EQ(details.showsTime(), c.time);
        EXPECT_EQ(details.showsTechnicalDetails(), c.technical);
    }
}

TEST(SetupDetailsPresenterTest, OpenStatesOutliveTheirParents)
{
    SetupDetailsPresenter details;
    details.setOpen("notes", true);
    details.setOpen("notes/confirm", true);
    details.setOpen("notes", false);
    EXPECT_TRUE(details.isOpen("notes/confirm"));
    details.setOpen("notes", true);
    EXPECT_TRUE(details.isOpen("notes"));
    EXPECT_TRUE(details.isOpen("notes/confirm"));
    EXPECT_FALSE(details.isOpen("notes/checks"));
}

TEST(SetupDetailsPresenterTest, ClarifyReturnsToTheColumnFirstAndNeverInTheDemo)
{
    std::vector<std::string> calls;
    SetupDetailsPresenter details;
    details.setClarifyActions([&calls] { calls.emplace_back("column"); }, [&calls] { calls.emplace_back("clarify"); });
    details.clarify();
    EXPECT_EQ(calls, (std::vector<std::string>{"column", "clarify"}));
    calls.clear();
    details.setInputs({tallyTagging({"Make"}), {}, true, false, false});
    details.clarify();
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace skeinwell
