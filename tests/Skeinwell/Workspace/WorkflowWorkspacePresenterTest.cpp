#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Skeinwell/Workspace/WorkflowWorkspacePresenter.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"
#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"
#include "SkeinwellCore/Review/OpportunityRecommendation.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Presenter = WorkflowWorkspacePresenter;
using Steps = std::vector<WorkflowMapStep>;

// A guide that is not ready because it asks the owner `question`, or
// because it is blocked when the question is empty.
ResearchedSetup waitingGuide(std::string question)
{
    ResearchedSetup guide = fixtures::readyGuide();
    guide.question = std::move(question);
    if (guide.question.empty())
        guide.blocker = "The form has no email field.";
    return guide;
}

// Two cited screens 90 s apart on one surface: 35 s of manual work.
WorkflowWorkspaceInput measurableInput(std::uint64_t revision = 1)
{
    WorkflowWorkspaceInput input;
    input.item = fixtures::plainSuggestion("A", "Possible enquiry tracker", {"a", "b"});
    input.entries = std::make_shared<const SavedState::Observations>(
        sharedActivities({fixtures::timedScreen("a", 0, 10), fixtures::timedScreen("b", 100, 110)}));
    input.timingRevision = revision;
    input.accountScope = "local";
    return input;
}

// A presenter on a test GUI thread and a real worker pool.
class WorkspaceMeasurementTest : public ::testing::Test {
protected:
    std::unique_ptr<Presenter> make(WorkflowWorkspaceInput input)
    {
        return std::make_unique<Presenter>(Presenter::Environment{executor, workers}, std::move(input));
    }
    // Runs what the workers post until the presenter holds a measurement.
    void landMeasurement(const Presenter& presenter)
    {
        while (!presenter.measuredTimingKey()) {
            executor.awaitPosted();
            executor.runUntilIdle();
        }
    }

    ManualClock clock;
    ManualExecutor executor{clock};
    WorkerPool workers{1};
};

TEST(WorkflowWorkspacePresenterTest, PanelWidthsFollowTheFoldsAndAreNeverNegative)
{
    const struct {
        double width;
        Presenter::PanelWidths comparison;
        Presenter::PanelWidths manualFolded;
        Presenter::PanelWidths automatedFolded;
    } rows[] = {
        {0, {0, 0}, {56, 0}, {0, 0}},
        {1, {0, 0}, {56, 0}, {0, 0}},
        {56, {27.5, 27.5}, {56, 0}, {0, 55}},
        {57, {28, 28}, {56, 0}, {0, 56}},
        {200, {99.5, 99.5}, {56, 143}, {143, 56}},
        {1181, {590, 590}, {56, 1124}, {1124, 56}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(Presenter::panelWidths(row.width, false, false), row.comparison);
        EXPECT_EQ(Presenter::panelWidths(row.width, true, false), row.manualFolded);
        EXPECT_EQ(Presenter::panelWidths(row.width, false, true), row.automatedFolded);
    }
}

TEST(WorkflowWorkspacePresenterTest, FoldButtonsBuildAndBackMoveThroughTheStatesOfTheTwoPanels)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    Presenter presenter({executor, workers}, {});
    std::vector<std::string> clarified;
    WorkflowWorkspaceOperations operations;
    operations.clarify = [&] { clarified.push_back(presenter.showingWhy() ? "expanded" : "column"); };
    presenter.setOperations(operations);

    enum class Press { manualFold, automatedFold, build, back, clarify, chooseModule };
    struct Step {
        const char* name;
        Press press;
        bool showingWhy, manualCollapsed, automatedCollapsed;
        std::optional<int> module;
    };
    const Step steps[] = {
        {"fold manual", Press::manualFold, false, true, false, std::nullopt},
        {"fold automated unfolds manual", Press::automatedFold, false, false, true, std::nullopt},
        {"unfold automated", Press::automatedFold, false, false, false, std::nullopt},
        {"a module was chosen earlier", Press::chooseModule, false, false, false, 2},
        {"build: manual folds, no module", Press::build, true, true, false, std::nullopt},
        {"unfold manual keeps the expanded automation", Press::manualFold, true, false, false, std::nullopt},
        {"fold automated from its header keeps it", Press::automatedFold, true, false, true, std::nullopt},
        {"unfold automated shows it again", Press::automatedFold, true, false, false, std::nullopt},
        {"back to comparison", Press::back, false, false, false, std::nullopt},
        {"build again", Press::build, true, true, false, std::nullopt},
        {"clarify leaves the folds", Press::clarify, false, true, false, std::nullopt},
    };
    for (const Step& step : steps) {
        switch (step.press) {
        case Press::manualFold:
            presenter.togglePanel(false);
            break;
        case Press::automatedFold:
            presenter.togglePanel(true);
            break;
        case Press::build:
            presenter.buildWorkflow();
            break;
        case Press::back:
            presenter.backToComparison();
            break;
        case Press::clarify:
            presenter.clarifySession();
            break;
        case Press::chooseModule:
            presenter.setSelectedSetupModule(2);
            break;
        }
        const WorkflowWorkspaceViewState expected{
            step.showingWhy, step.manualCollapsed, step.automatedCollapsed, step.module};
        EXPECT_EQ(presenter.viewState(), expected) << step.name;
        EXPECT_FALSE(presenter.manualCollapsed() && presenter.automatedCollapsed()) << step.name;
    }
    // The review opens after the panel went back to its column.
    EXPECT_EQ(clarified, std::vector<std::string>{"column"});
    const auto sideBySide = Presenter::panelWidths(1181, false, false);
    EXPECT_EQ(sideBySide.manual, sideBySide.automated);
}

TEST(WorkflowWorkspacePresenterTest, TheAutomatedSideFollowsTheStateOfTheWorkflow)
{
    Opportunity clarification = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    clarification.needsClarification = true;
    Opportunity clarificationWithGuide = clarification;
    clarificationWithGuide.researchedSetup = fixtures::readyGuide();
    Opportunity asking = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    asking.researchedSetup = waitingGuide("Which list holds the contacts?");
    Opportunity blocked = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    blocked.researchedSetup = waitingGuide("");
    const Opportunity noGuide = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    Opportunity ready = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    ready.researchedSetup = fixtures::readyGuide();
    Opportunity tagging = fixtures::plainSuggestion("A", "Possible enquiry tracker");
    tagging.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
    const std::optional<SetupRecommendation> readyCard = setupRecommendation(ready);
    const std::string readyTitle = readyCard ? readyCard->title : "Enquiry tracker";

    const struct {
        const char* name;
        const Opportunity& item;
        bool isDemo;
        std::string title;
        std::optional<std::string> question; // shown only with a value
        bool hasSteps;
        std::string button;
        bool hasTime;
        bool feedback;
    } rows[] = {
        {"clarification", clarification, false, "One detail to confirm", "Does every enquiry go to the tracker?", false,
            "Continue setup", false, false},
        {"clarification with a guide asks the guide's (empty) question", clarificationWithGuide, false,
            "One detail to confirm", "", false, "Continue setup", false, true},
        {"guide asks", asking, false, "One detail to confirm", "Which list holds the contacts?", false, "Continue setup",
            false, false},
        {"guide blocked", blocked, false, "Enquiry tracker", std::nullopt, true, "Build this workflow", true, false},
        {"no guide", noGuide, false, "Enquiry tracker", std::nullopt, true, "Build this workflow", true, false},
        {"ready guide", ready, false, readyTitle, std::nullopt, true, "Build this workflow", true, true},
        {"tagging recipe", tagging, false, "Enquiry tracker", std::nullopt, true, "Build this workflow", true, true},
        {"ready guide in the demo", ready, true, readyTitle, std::nullopt, true, "Build this workflow", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Presenter::shortTitle(row.item), row.title);
        EXPECT_EQ(Presenter::setupNeedsInput(row.item), row.question.has_value());
        if (row.question) {
            EXPECT_EQ(Presenter::question(row.item), *row.question);
        }
        EXPECT_EQ(!Presenter::mapSteps(row.item).empty(), row.hasSteps);
        EXPECT_EQ(Presenter::automatedSeconds(row.item, row.isDemo).has_value(), row.hasTime);
        EXPECT_EQ(Presenter::showsFeedback(row.item, row.isDemo), row.feedback);
    }
    // The button's label follows the same rule, through the presenter.
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    for (const auto& row : rows) {
        WorkflowWorkspaceInput input;
        input.item = row.item;
        input.isDemo = row.isDemo;
        Presenter presenter({executor, workers}, std::move(input));
        EXPECT_EQ(presenter.property("buildLabel").toString().toStdString(), row.button) << row.name;
        EXPECT_EQ(presenter.property("automatedTime").toString().isEmpty(), !row.hasTime) << row.name;
    }
}

TEST(WorkflowWorkspacePresenterTest, ProposedStepsTakeTheFirstRuleThatApplies)
{
    const auto with = [](auto change) {
        Opportunity item = fixtures::plainSuggestion("A", "Possible enquiry tracker");
        item.tools = {"Typeform", "Sheets"};
        change(item);
        return item;
    };
    using Chains = std::vector<std::vector<std::string>>;
    const Steps twoStepMap{{{"typeform"}, "Read the order"}, {{"Sheets", "Typeform"}, "Add a row"}};
    const Steps taggingSteps{{{"Tally"}, "Fighter completes onboarding"},
        {{"Make"}, "Find their existing Mailchimp contact"}, {{"Mailchimp"}, "Add Gender and Level tags"}};
    Opportunity ready = with([&](Opportunity& item) {
        item.researchedSetup = fixtures::readyGuide();
        item.automationChain = Chains{{"Typeform", "Sheets"}};
    });
    const std::optional<SetupRecommendation> card = setupRecommendation(ready);

    const struct {
        const char* name;
        Opportunity item;
        Steps steps;
    } rows[] = {
        {"clarification: none", with([&](Opportunity& item) {
             item.needsClarification = true;
             item.workflowMap = twoStepMap;
         }),
            {}},
        {"a guide that asks: none", with([&](Opportunity& item) {
             item.researchedSetup = waitingGuide("Which list?");
             item.workflowMap = twoStepMap;
         }),
            {}},
        {"the tagging recipe", with([&](Opportunity& item) {
             item.confirmedSetupRecipe = std::string(MakeTaggingGuide::recipeID);
             item.automationChain = Chains{{"Typeform", "Sheets"}};
         }),
            taggingSteps},
        {"a chain takes the map step with the same apps", with([&](Opportunity& item) {
             item.automationChain = Chains{{"Typeform", "Sheets"}, {}};
             item.workflowMap = twoStepMap;
         }),
            {{{"Typeform", "Sheets"}, "Add a row"}}},
        {"else the last map step sharing an app", with([&](Opportunity& item) {
             item.automationChain = Chains{{"Typeform", "Sheets"}, {}};
             item.workflowMap = Steps{twoStepMap[0]};
         }),
            {{{"Typeform", "Sheets"}, "Read the order"}}},
        {"a chain without a map has no action",
            with([&](Opportunity& item) { item.automationChain = Chains{{"Typeform", "Sheets"}}; }),
            {{{"Typeform", "Sheets"}, ""}}},
        {"chains all empty give nothing, map unread", with([&](Opportunity& item) {
             item.automationChain = Chains{{}, {}};
             item.workflowMap = twoStepMap;
         }),
            {}},
        {"an empty list of chains falls through to the map", with([&](Opportunity& item) {
             item.automationChain = Chains{};
             item.workflowMap = twoStepMap;
         }),
            twoStepMap},
        {"a complete map as it is", with([&](Opportunity& item) { item.workflowMap = twoStepMap; }), twoStepMap},
        {"a blank action spoils the map",
            with([&](Opportunity& item) { item.workflowMap = Steps{{{"Typeform"}, " \n"}}; }),
            {{{"Typeform", "Sheets"}, ""}}},
        {"a step without apps spoils the map",
            with([&](Opportunity& item) { item.workflowMap = Steps{{{}, "Read"}}; }), {{{"Typeform", "Sheets"}, ""}}},
        {"nothing: the tools", with([](Opportunity&) {}), {{{"Typeform", "Sheets"}, ""}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Presenter::mapSteps(row.item), row.steps) << row.name;
    // A recommendation card wins over the chains.
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(Presenter::mapSteps(ready), card->workflow);
}

TEST(WorkflowWorkspacePresenterTest, TitlesCutTheirFirstSentenceAndTheirPossibleWord)
{
    const struct {
        std::string text;
        std::string shortTitle; // from the text as a title
        std::string manualTitle; // from the text as a summary
    } rows[] = {
        {"Possible invoice sync", "Invoice sync", "Possible invoice sync"},
        {"Possible \u00E9tude of orders", "\u00C9tude of orders", "Possible \u00E9tude of orders"},
        {"Possible 3-way match", "3-way match", "Possible 3-way match"},
        {"possible invoice sync", "possible invoice sync", "possible invoice sync"},
        {"Possibleinvoice", "Possibleinvoice", "Possibleinvoice"},
        {"Reads each enquiry. Copies the details.", "Reads each enquiry. Copies the details.", "Reads each enquiry."},
        {"Version 2.5 rollout", "Version 2.5 rollout", "Version 2.5 rollout"},
        {"Ends here.", "Ends here.", "Ends here."},
    };
    for (const auto& row : rows) {
        Opportunity item;
        item.title = row.text;
        item.summary = row.text;
        EXPECT_EQ(Presenter::shortTitle(item), row.shortTitle) << row.text;
        EXPECT_EQ(Presenter::manualTitle(item), row.manualTitle) << row.text;
    }
}

TEST(WorkflowWorkspacePresenterTest, FeedbackIsSentEveryTimeAndTheMarkFollowsTheRebuild)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    WorkflowWorkspaceInput input;
    input.item = fixtures::plainSuggestion("A", "Enquiries");
    input.item.feedback = "useful";
    Presenter presenter({executor, workers}, input);
    std::vector<std::string> sent;
    WorkflowWorkspaceOperations operations;
    operations.feedback = [&](const std::string& value) { sent.push_back(value); };
    presenter.setOperations(operations);

    EXPECT_EQ(presenter.feedbackLabel(QStringLiteral("Useful"), QStringLiteral("useful")), QStringLiteral("Useful \u2713"));
    EXPECT_EQ(presenter.feedbackLabel(QStringLiteral("Not useful"), QStringLiteral("dismissed")), QStringLiteral("Not useful"));
    presenter.feedback(QStringLiteral("useful"));
    presenter.feedback(QStringLiteral("useful"));
    presenter.feedback(QStringLiteral("dismissed"));
    EXPECT_EQ(sent, (std::vector<std::string>{"useful", "useful", "dismissed"}));
    // Pressing moves nothing by itself; the rebuild does.
    EXPECT_EQ(presenter.feedbackLabel(QStringLiteral("Useful"), QStringLiteral("useful")), QStringLiteral("Useful \u2713"));
    input.item.feedback = "dismissed";
    presenter.setInput(input);
    EXPECT_EQ(presenter.feedbackLabel(QStringLiteral("Useful"), QStringLiteral("useful")), QStringLiteral("Useful"));
    EXPECT_EQ(presenter.feedbackLabel(QStringLiteral("Not useful"), QStringLiteral("dismissed")),
        QStringLiteral("Not useful \u2713"));
}

TEST(WorkflowWorkspacePresenterTest, InputsOfAnotherSuggestionAreIgnored)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    WorkerPool workers(1);
    WorkflowWorkspaceInput input;
    input.item = fixtures::plainSuggestion("A", "First");
    Presenter presenter({executor, workers}, input);
    presenter.buildWorkflow();
    input.item = fixtures::plainSuggestion("B", "Second");
    presenter.setInput(input);
    EXPECT_EQ(presenter.input().item.id, "A");
    input.item = fixtures::plainSuggestion("A", "Renamed");
    presenter.setInput(input);
    EXPECT_EQ(presenter.shortTitle(), "Renamed");
    EXPECT_TRUE(presenter.showingWhy()) << "a rebuild keeps the view state";
}

TEST_F(WorkspaceMeasurementTest, TheMeasuredTimeIsShownOnlyUnderItsOwnKey)
{
    auto presenter = make(measurableInput(1));
    EXPECT_EQ(presenter->manualSeconds(), std::nullopt);
    landMeasurement(*presenter);
    EXPECT_EQ(presenter->manualSeconds(), 35);
    EXPECT_EQ(presenter->property("manualTime").toString(), QStringLiteral("~35 sec"));

    // A capture renews the revision: nothing until the new value lands.
    presenter->setInput(measurableInput(2));
    EXPECT_EQ(presenter->manualSeconds(), std::nullopt);
    EXPECT_EQ(presenter->property("manualTime").toString(), QString());
    while (presenter->measuredTimingKey()->revision != 2) {
        executor.awaitPosted();
        executor.runUntilIdle();
    }
    EXPECT_EQ(presenter->manualSeconds(), 35);
}

TEST_F(WorkspaceMeasurementTest, ASavedEstimateWinsAndTheDemoMeasuresNothing)
{
    auto presenter = make(measurableInput());
    landMeasurement(*presenter);
    EXPECT_EQ(presenter->manualSeconds(), 35);
    // The same key with an estimate saved meanwhile: the saved one is shown.
    WorkflowWorkspaceInput saved = measurableInput();
    saved.item.manualTiming = WorkflowManualTiming{
        .version = WorkflowManualTiming::currentVersion, .seconds = 600, .evidenceIDs = {"a"}};
    presenter->setInput(saved);
    EXPECT_EQ(presenter->measuredManualSeconds(), 35);
    EXPECT_EQ(presenter->manualSeconds(), 600);

    WorkflowWorkspaceInput demo = saved;
    demo.isDemo = true;
    auto shown = make(demo);
    EXPECT_EQ(shown->manualSeconds(), std::nullopt);
    EXPECT_EQ(shown->automatedSeconds(), std::nullopt);
    // Only the first presenter's run was ever submitted: an empty pool
    // queue behind this marker means the demo started nothing.
    auto marker = workers.submit([](std::stop_token) { return 1; });
    EXPECT_EQ(marker.outcome().wait(), 1);
    executor.runUntilIdle();
    EXPECT_FALSE(shown->measuredTimingKey());
}

TEST_F(WorkspaceMeasurementTest, AResultForAnOlderKeyIsDropped)
{
    auto presenter = make(measurableInput(1));
    executor.awaitPosted(); // the first run's result waits for the GUI thread
    presenter->setInput(measurableInput(2));
    executor.runUntilIdle();
    const auto afterFirst = presenter->measuredTimingKey();
    EXPECT_TRUE(!afterFirst || afterFirst->revision == 2);
    landMeasurement(*presenter);
    EXPECT_EQ(presenter->measuredTimingKey()->revision, 2U);
    EXPECT_EQ(presenter->manualSeconds(), 35);
}

// Each change of the input is announced by the signal of what it changes,
// and what the workspace then holds and shows is what a workspace built from
// that input afresh holds and shows. Most inputs follow a capture and change
// nothing shown.
TEST_F(WorkspaceMeasurementTest, AnInputIsAnnouncedByWhatItChangesAndShownAsAFreshWorkspaceShowsIt)
{
    using Signals = std::vector<std::string>;
    const auto withSavedEstimate = [](WorkflowWorkspaceInput input) {
        input.item.manualTiming = WorkflowManualTiming{
            .version = WorkflowManualTiming::currentVersion, .seconds = 600, .evidenceIDs = {"a"}};
        return input;
    };
    // The capture's list: the same shared entries, a new revision.
    const auto captured = [](WorkflowWorkspaceInput& input) {
        input.entries = std::make_shared<const SavedState::Observations>(*input.entries);
        ++input.timingRevision;
    };
    // A capture merging into the cited screen "b", which it lengthens.
    const auto merged = [captured](WorkflowWorkspaceInput& input) {
        captured(input);
        SavedState::Observations entries = *input.entries;
        entries.back() = SharedActivity(fixtures::timedScreen("b", 100, 150));
        input.entries = std::make_shared<const SavedState::Observations>(std::move(entries));
    };
    const struct {
        const char* name;
        bool saved;
        std::function<void(WorkflowWorkspaceInput&)> change;
        Signals announced;
    } cases[] = {
        {"the same input again", false,
            [](WorkflowWorkspaceInput& input) {
                input.entries = std::make_shared<const SavedState::Observations>(*input.entries);
            },
            {}},
        {"a capture of another screen", false, captured, {"times"}},
        {"a capture merging into cited work", false, merged, {"context", "times"}},
        {"a capture with an estimate saved", true, captured, {}},
        {"a capture merging into cited work with an estimate saved", true, merged, {"context"}},
        {"the suggestion renamed", false,
            [](WorkflowWorkspaceInput& input) { input.item.title = "Possible invoice tracker"; }, {"input", "times"}},
        {"its feedback given", true, [](WorkflowWorkspaceInput& input) { input.item.feedback = "useful"; },
            {"input", "times"}},
        {"its estimate saved", false,
            [&](WorkflowWorkspaceInput& input) { input = withSavedEstimate(std::move(input)); }, {"input", "times"}},
        {"the example shown", false, [](WorkflowWorkspaceInput& input) { input.isDemo = true; }, {"input", "times"}},
        {"the business memory changed", true, [](WorkflowWorkspaceInput& input) { input.memory = "We sell boats."; },
            {"context"}},
        {"another model", true, [](WorkflowWorkspaceInput& input) { input.modelName = "other"; }, {"context"}},
        {"another account", true, [](WorkflowWorkspaceInput& input) { input.accountScope = "account"; },
            {"context"}},
        {"the diagnostics changed", true,
            [](WorkflowWorkspaceInput& input) {
                AnalysisDiagnostic grouping;
                grouping.stage = "Grouping";
                input.diagnostics.push_back(std::move(grouping));
            },
            {"context"}},
        {"the task's candidate changed", true,
            [](WorkflowWorkspaceInput& input) {
                input.setupCandidate = fixtures::plainSuggestion("A", "Possible enquiry tracker, revised");
            },
            {"context"}},
    };
    const auto landed = [this](Presenter& presenter) {
        const WorkflowWorkspaceInput& input = presenter.input();
        if (input.isDemo || input.item.manualTiming)
            return;
        WorkflowTimingKey key = Presenter::timingKey(input);
        while (presenter.measuredTimingKey() != key) {
            executor.awaitPosted();
            executor.runUntilIdle();
        }
    };
    const auto shown = [](const Presenter& presenter) {
        std::vector<QVariant> values;
        for (const char* name : {"isDemo", "manualTitle", "automatedTitle", "automatedSteps", "manualTime",
                 "automatedTime", "showsFeedback", "feedbackValue"})
            values.push_back(presenter.property(name));
        return values;
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const WorkflowWorkspaceInput before = entry.saved ? withSavedEstimate(measurableInput()) : measurableInput();
        auto presenter = make(before);
        landed(*presenter);
        Signals announced;
        QObject::connect(presenter.get(), &Presenter::inputChanged, [&] { announced.push_back("input"); });
        QObject::connect(presenter.get(), &Presenter::contextChanged, [&] { announced.push_back("context"); });
        QObject::connect(presenter.get(), &Presenter::timesChanged, [&] { announced.push_back("times"); });

        WorkflowWorkspaceInput after = before;
        entry.change(after);
        presenter->setInput(after);
        EXPECT_EQ(announced, entry.announced);
        landed(*presenter);

        auto fresh = make(after);
        landed(*fresh);
        EXPECT_EQ(shown(*presenter), shown(*fresh));
        EXPECT_EQ(presenter->manualSeconds(), fresh->manualSeconds());
        EXPECT_EQ(presenter->input().entries, after.entries);
        EXPECT_EQ(presenter->input().memory, after.memory);
        EXPECT_EQ(presenter->input().modelName, after.modelName);
        EXPECT_EQ(presenter->input().accountScope, after.accountScope);
        EXPECT_EQ(presenter->input().diagnostics.size(), after.diagnostics.size());
        EXPECT_EQ(presenter->input().setupCandidate, after.setupCandidate);
    }
}

TEST_F(WorkspaceMeasurementTest, APresenterGoneBeforeItsResultIsLeftAlone)
{
    auto presenter = make(measurableInput());
    executor.awaitPosted();
    presenter.reset();
    EXPECT_EQ(executor.runUntilIdle(), 1U);
}

} // namespace
} // namespace skeinwell
