#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "Skeinwell/Workspace/SetupDetailsPresenter.hpp"
#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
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
        SetupDetailsPresenter::Inputs inputs;
        inputs.item = tallyTagging({"Make"});
        inputs.isDemo = c.isDemo;
        if (c.hasDiagnostics)
            inputs.diagnostics.emplace_back();
        inputs.hasTime = c.hasTime;
        details.setInputs(std::move(inputs));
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
    SetupDetailsPresenter::Inputs demo;
    demo.item = tallyTagging({"Make"});
    demo.isDemo = true;
    details.setInputs(std::move(demo));
    details.clarify();
    EXPECT_TRUE(calls.empty());
}

TEST(SetupDetailsPresenterTest, TheGuideGetsTheWorkflowAndResearchButNotInTheDemo)
{
    for (const bool demo : {false, true}) {
        int researched = 0;
        SetupDetailsPresenter details;
        details.setResearch({[&researched](std::string, std::string, bool, std::stop_token,
                                 std::function<void(DashboardModelAccess::ResearchOutcome)>) { ++researched; },
            [] {}});
        SetupDetailsPresenter::Inputs inputs;
        inputs.item = tallyTagging({"Make"});
        inputs.modelName = "gpt-5";
        inputs.isDemo = demo;
        details.setInputs(std::move(inputs));
        ResearchedSetupPresenter guide;
        details.prepareGuide(&guide);
        EXPECT_EQ(guide.inputs().item.id, "w");
        EXPECT_EQ(guide.inputs().modelName, "gpt-5");
        EXPECT_EQ(researched, demo ? 0 : 1) << "appearing without a guide researches, except in the demo";
        EXPECT_EQ(guide.canResearch(), false) << (demo ? "no research in the demo" : "research runs");

        // A rebuild reaches the guide without starting research again.
        SetupDetailsPresenter::Inputs rebuilt = details.inputs();
        rebuilt.item.title = "Renamed";
        details.setInputs(std::move(rebuilt));
        EXPECT_EQ(guide.inputs().item.title, "Renamed");
        EXPECT_EQ(researched, demo ? 0 : 1);
    }
}

// The workspace of one suggestion, with the operations the test watches.
struct DetailsOnWorkspace {
    DetailsOnWorkspace()
    {
        WorkflowWorkspaceInput input;
        input.item = tallyTagging({"Make"});
        input.modelName = "gpt-5";
        workspace = std::make_unique<WorkflowWorkspacePresenter>(
            WorkflowWorkspacePresenter::Environment{executor, workers}, std::move(input));
        WorkflowWorkspaceOperations operations;
        operations.clarify = [this] { calls.push_back(workspace->showingWhy() ? "clarify shown" : "clarify hidden"); };
        workspace->setOperations(operations);
    }

    ManualClock clock;
    ManualExecutor executor{clock};
    WorkerPool workers{1};
    std::vector<std::string> calls;
    std::unique_ptr<WorkflowWorkspacePresenter> workspace;
};

TEST(SetupDetailsPresenterTest, OpenStatesLiveAsLongAsTheWorkspace)
{
    DetailsOnWorkspace on;
    {
        SetupDetailsPresenter details;
        details.setWorkspace(on.workspace.get());
        details.setOpen("notes", true);
        details.setOpen("notes/fields", true);
    }
    // The expanded automation left and shown again: a new presenter.
    SetupDetailsPresenter again;
    again.setWorkspace(on.workspace.get());
    EXPECT_TRUE(again.isOpen("notes"));
    EXPECT_TRUE(again.isOpen("notes/fields"));
    EXPECT_EQ(again.inputs().item.id, "w");
    EXPECT_EQ(again.inputs().modelName, "gpt-5");

    DetailsOnWorkspace other;
    SetupDetailsPresenter elsewhere;
    elsewhere.setWorkspace(other.workspace.get());
    EXPECT_FALSE(elsewhere.isOpen("notes")) << "another workspace starts closed";
}

TEST(SetupDetailsPresenterTest, ClarifyingHidesTheWhyBeforeTheReviewOpens)
{
    DetailsOnWorkspace on;
    on.workspace->setShowingWhy(true);
    SetupDetailsPresenter details;
    details.setWorkspace(on.workspace.get());
    details.clarify();
    EXPECT_EQ(on.calls, std::vector<std::string>{"clarify hidden"});
}

TEST(SetupDetailsPresenterTest, ARebuildOfTheWorkspaceReachesTheDetails)
{
    // The last rows change only what the workspace hands on, none of what it
    // shows itself.
    const struct {
        const char* name;
        std::function<void(WorkflowWorkspaceInput&)> change;
    } cases[] = {
        {"the suggestion renamed and the example shown",
            [](WorkflowWorkspaceInput& input) {
                input.item.title = "Renamed";
                input.isDemo = true;
            }},
        {"the business memory changed", [](WorkflowWorkspaceInput& input) { input.memory = "We sell boats."; }},
        {"another model", [](WorkflowWorkspaceInput& input) { input.modelName = "other"; }},
        {"a cited observation merged into",
            [](WorkflowWorkspaceInput& input) {
                input.entries = std::make_shared<const SavedState::Observations>(
                    sharedActivities({fixtures::timedScreen("a", 0, 10)}));
            }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        DetailsOnWorkspace on;
        SetupDetailsPresenter details;
        details.setWorkspace(on.workspace.get());
        WorkflowWorkspaceInput rebuilt = on.workspace->input();
        entry.change(rebuilt);
        on.workspace->setInput(rebuilt);
        EXPECT_EQ(details.inputs().item.title, rebuilt.item.title);
        EXPECT_EQ(details.isDemo(), rebuilt.isDemo);
        EXPECT_EQ(details.inputs().memory, rebuilt.memory);
        EXPECT_EQ(details.inputs().modelName, rebuilt.modelName);
        EXPECT_EQ(details.inputs().entries, rebuilt.entries);
    }
}

} // namespace
} // namespace skeinwell
