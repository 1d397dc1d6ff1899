#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/WorkflowListPresenter.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "SkeinwellCore/Review/Demo.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

std::vector<std::string> workflowRowIDs(const WorkflowListPresenter& list)
{
    std::vector<std::string> ids;
    for (const auto& row : list.rows())
        ids.push_back(row.id + (row.selected ? "*" : ""));
    return ids;
}

// The list of one window over a model on fakes; results are stored through
// the model's state as a review does, on the built-in recipe so they publish.
class WorkflowListPresenterTest : public ::testing::Test {
protected:
    void publish(std::optional<std::vector<std::string>> ids)
    {
        store(std::move(ids));
        showEveryRow();
    }
    // Stores the result without letting the event loop run.
    void store(std::optional<std::vector<std::string>> ids)
    {
        SavedState state = model->state();
        if (!ids) {
            state.result.reset();
        } else {
            AnalysisResult result;
            for (const std::string& id : *ids)
                result.opportunities.push_back(fixtures::recipeSuggestion(id, "Suggestion " + id));
            state.result = std::move(result);
            state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
        }
        model->setState(std::move(state));
    }
    // Lets the GUI thread run until the model shows every row.
    void showEveryRow()
    {
        platform.executor.runUntilIdle();
        ASSERT_EQ(list.rowCount(), static_cast<int>(list.rows().size()));
    }

    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    DashboardState dashboard{*model, DashboardModelAccess::ofModel()};
    WorkflowListPresenter list{dashboard};
};

TEST_F(WorkflowListPresenterTest, TheChosenSuggestionIsShownWhileAResultHoldsIt)
{
    using Ids = std::vector<std::string>;
    EXPECT_TRUE(list.rows().empty());
    EXPECT_FALSE(list.hasSelection());
    EXPECT_FALSE(list.selectedWorkflow());

    const struct {
        const char* step;
        std::optional<Ids> published; // none: keep the result
        std::optional<std::string> chosen; // none: no click
        Ids rows;
    } steps[] = {
        {"three suggestions, nothing chosen", Ids{"A", "B", "C"}, std::nullopt, {"A*", "B", "C"}},
        {"the third chosen", std::nullopt, "C", {"A", "B", "C*"}},
        {"a result without it", Ids{"A", "B"}, std::nullopt, {"A*", "B"}},
        {"a later result with it again", Ids{"D", "C"}, std::nullopt, {"D", "C*"}},
        {"no result", std::optional<Ids>(Ids{}), std::nullopt, {}},
    };
    for (const auto& step : steps) {
        if (step.published)
            publish(step.published);
        if (step.chosen)
            list.select(QString::fromStdString(*step.chosen));
        EXPECT_EQ(workflowRowIDs(list), step.rows) << step.step;
        const auto selected = list.selectedWorkflow();
        EXPECT_EQ(list.hasSelection(), selected.has_value()) << step.step;
        for (const auto& row : list.rows()) {
            if (row.selected) {
                EXPECT_EQ(selected->id, row.id) << step.step;
            }
        }
    }
    // The rule never rewrites the choice.
    EXPECT_EQ(dashboard.selectedWorkflowID(), std::optional<std::string>("C"));
    publish(std::nullopt);
    EXPECT_FALSE(list.hasSelection());
}

TEST_F(WorkflowListPresenterTest, ANewResultWithTheSameIDsUpdatesRowsInPlace)
{
    publish(std::vector<std::string>{"A", "B"});
    int resets = 0;
    std::vector<int> changedRows;
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
        [&changedRows](const QModelIndex& first, const QModelIndex&) { changedRows.push_back(first.row()); });

    SavedState state = model->state();
    state.result->opportunities[1].title = "Renamed";
    model->setState(std::move(state));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, std::vector<int>{1});
    EXPECT_EQ(list.data(list.index(1), WorkflowListPresenter::titleRole).toString(), QStringLiteral("Renamed"));
    // A review's hedge is not part of the name the list and the workspace
    // give a suggestion.
    changedRows.clear();
    fixtures::changeState(*model, [](SavedState& saved) { saved.result->opportunities[1].title = "Possible tag forms"; });
    EXPECT_EQ(list.data(list.index(1), WorkflowListPresenter::titleRole).toString(), QStringLiteral("Tag forms"));
    fixtures::changeState(*model, [](SavedState& saved) { saved.result->opportunities[1].title = "Renamed"; });
    changedRows.clear();

    list.select(QStringLiteral("B"));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changedRows, (std::vector<int>{0, 1}));

    publish(std::vector<std::string>{"B", "A"});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(workflowRowIDs(list), (std::vector<std::string>{"B*", "A"}));
}

// Each row's item takes milliseconds to make: a new list is shown one row
// per event-loop pass, and changes meanwhile reach rows once shown.
TEST_F(WorkflowListPresenterTest, ANewListIsShownOneRowPerPass)
{
    std::vector<std::string> announced;
    QObject::connect(&list, &QAbstractItemModel::modelReset,
        [this, &announced] { announced.push_back("reset to " + std::to_string(list.rowCount())); });
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&announced](const QModelIndex&, int first, int last) {
        announced.push_back("rows " + std::to_string(first) + "-" + std::to_string(last));
    });
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
        [&announced](const QModelIndex& first, const QModelIndex&) {
            announced.push_back("row " + std::to_string(first.row()));
        });
    const auto titleOf = [this](int row) { return list.data(list.index(row), WorkflowListPresenter::titleRole); };

    store(std::vector<std::string>{"A", "B", "C"});
    EXPECT_EQ(announced, std::vector<std::string>{"reset to 1"});
    EXPECT_EQ(list.rows().size(), 3u);
    EXPECT_FALSE(titleOf(1).isValid());

    // A change to a row not shown yet is shown with the row.
    fixtures::changeState(*model, [](SavedState& state) { state.result->opportunities[2].title = "Renamed C"; });
    EXPECT_EQ(announced, std::vector<std::string>{"reset to 1"});
    // One pass runs one posted closure.
    while (list.rowCount() < 3) {
        const int shown = list.rowCount();
        ASSERT_TRUE(platform.executor.runOnePosted());
        EXPECT_LE(list.rowCount(), shown + 1);
    }
    platform.executor.runUntilIdle();
    EXPECT_EQ(announced, (std::vector<std::string>{"reset to 1", "rows 1-1", "rows 2-2"}));
    EXPECT_EQ(titleOf(2).toString(), QStringLiteral("Renamed C"));

    // A list replaced while it is being shown starts again.
    announced.clear();
    store(std::vector<std::string>{"D", "E", "F"});
    store(std::vector<std::string>{"F", "G"});
    showEveryRow();
    EXPECT_EQ(announced, (std::vector<std::string>{"reset to 1", "reset to 1", "rows 1-1"}));
    EXPECT_EQ(workflowRowIDs(list), (std::vector<std::string>{"F*", "G"}));
    EXPECT_EQ(titleOf(1).toString(), QStringLiteral("Suggestion G"));
}

// The rows are made again only once the published result or the choice is
// another; after every change they are what the rule gives for the model's
// result now.
TEST_F(WorkflowListPresenterTest, RowsFollowThePublishedResultAndTheChoiceOnly)
{
    publish(std::vector<std::string>{"A", "B"});
    std::vector<std::string> announced;
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&announced] { announced.push_back("reset"); });
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
        [&announced](const QModelIndex& first, const QModelIndex&) {
            announced.push_back("row " + std::to_string(first.row()));
        });
    const auto changed
        = [this](const std::function<void(SavedState&)>& change) { fixtures::changeState(*model, change); };
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> announced;
    } steps[] = {
        {"an observation recorded",
            [&] {
                changed([](SavedState& state) {
                    state.activities.emplace_back(
                        fixtures::storedObservation("o1", "2026-03-02T09:00:00Z", "Mail", "org.mail", "Inbox", "text"));
                });
            },
            {}},
        {"the same result stored again", [&] { changed([](SavedState&) {}); }, {}},
        {"the second suggestion renamed",
            [&] { changed([](SavedState& state) { state.result->opportunities[1].title = "Renamed"; }); }, {"row 1"}},
        {"the second chosen", [&] { list.select(QStringLiteral("B")); }, {"row 0", "row 1"}},
        {"the example shown", [&] { model->setIsDemo(true); }, {"reset"}},
        {"the example left", [&] { model->setIsDemo(false); }, {"reset"}},
        {"the first held back by task memory",
            [&] {
                changed([](SavedState& state) {
                    state.taskMemory = TaskMemory{{
                        TaskMemory::Record{
                            .id = "A", .current = state.result->opportunities[0], .publicationPending = true},
                        TaskMemory::Record{.id = "B", .current = state.result->opportunities[1]},
                    }};
                });
            },
            {"reset"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        announced.clear();
        step.act();
        EXPECT_EQ(announced, step.announced);
        EXPECT_EQ(list.rows(), WorkflowListPresenter::rows(model->result().get(), dashboard.selectedWorkflowID()));
    }
}

// The stored result and the published one differ: suggestions without a
// checked guide, or held back by task memory, stay out of the list, the
// selection and the workspace, and example data replaces the history.
TEST_F(WorkflowListPresenterTest, TheListShowsOnlyThePublishedResult)
{
    AnalysisDiagnostic diagnostic;
    diagnostic.stage = "Published stage";
    const AnalysisResult stored{"Summary",
        {fixtures::plainSuggestion("unchecked", "Unchecked"), fixtures::checkedSuggestion("held", "Held"),
            fixtures::checkedSuggestion("shown", "Shown")},
        std::vector<AnalysisDiagnostic>{diagnostic}};
    const auto record = [&stored](std::size_t index, bool pending) {
        return TaskMemory::Record{.id = stored.opportunities[index].id,
            .current = stored.opportunities[index],
            .publicationPending = pending};
    };
    const struct {
        const char* name;
        std::optional<std::int64_t> version;
        std::optional<TaskMemory> memory;
        bool demo;
        std::vector<std::string> rows;
    } cases[] = {
        {"no task memory: checked guides only", AppModel::resultVersionWithoutTaskMemory, std::nullopt, false,
            {"held*", "shown"}},
        {"task memory holding one back", std::nullopt,
            TaskMemory{{record(0, false), record(1, true), record(2, false)}}, false, {"shown*"}},
        {"a result of a version before publication", std::nullopt, std::nullopt, false, {}},
        // The example suggestion: its id is drawn once per preview.
        {"example data", AppModel::resultVersionWithoutTaskMemory, std::nullopt, true, {"example*"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        model->setIsDemo(entry.demo);
        SavedState state = model->state();
        state.result = stored;
        state.analysisVersion = entry.version;
        state.taskMemory = entry.memory;
        model->setState(std::move(state));
        list.select(QStringLiteral("unchecked"));

        std::vector<std::string> rows = workflowRowIDs(list);
        if (entry.demo) {
            ASSERT_EQ(rows.size(), 1U);
            EXPECT_EQ(rows[0], model->result()->opportunities.at(0).id + "*");
            EXPECT_EQ(Demo::result().opportunities.size(), 1U);
            rows = {"example*"};
        }
        EXPECT_EQ(rows, entry.rows);
        EXPECT_EQ(list.hasSelection(), !entry.rows.empty());
        const std::optional<WorkflowWorkspaceInput> input = list.workspaceInput();
        ASSERT_EQ(input.has_value(), !entry.rows.empty());
        if (input && entry.demo) {
            EXPECT_EQ(input->item.id, model->result()->opportunities.at(0).id) << "the list's example suggestion";
        } else if (input) {
            EXPECT_EQ(input->item.id + "*", entry.rows.front());
            ASSERT_EQ(input->diagnostics.size(), 1U);
            EXPECT_EQ(input->diagnostics[0].stage, "Published stage");
        }
    }
}

// Kept suggestions the list does not show yet (their guide unchecked, or a
// question for the owner) are counted under the list with where to find
// them; the count follows the task memory.
TEST_F(WorkflowListPresenterTest, SuggestionsNotListedYetAreCountedWithWhereToFindThem)
{
    EXPECT_EQ(WorkflowListPresenter::heldIdeas(0), "");
    EXPECT_NE(WorkflowListPresenter::heldIdeas(1).find("1 suggestion is still being checked"), std::string::npos);
    EXPECT_NE(WorkflowListPresenter::heldIdeas(2).find("2 suggestions are still being checked"), std::string::npos);
    EXPECT_NE(WorkflowListPresenter::heldIdeas(2).find("Activity"), std::string::npos);

    Opportunity asking = fixtures::plainSuggestion("asking", "Asks the owner");
    asking.needsClarification = true;
    asking.question = "Which sheet?";
    const Opportunity unchecked = fixtures::plainSuggestion("unchecked", "Unchecked");
    SavedState state = model->state();
    state.result = AnalysisResult{"Summary", {asking, unchecked}, std::nullopt};
    state.taskMemory = TaskMemory{{TaskMemory::Record{.id = "asking", .current = asking, .publicationPending = true},
        TaskMemory::Record{.id = "unchecked", .current = unchecked, .publicationPending = true}}};
    int announced = 0;
    QObject::connect(&list, &WorkflowListPresenter::heldIdeasChanged, [&] { ++announced; });
    model->setState(std::move(state));
    showEveryRow();
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(list.property("heldIdeas").toString().toStdString(), WorkflowListPresenter::heldIdeas(2));
    EXPECT_EQ(announced, 1);
}

TEST_F(WorkflowListPresenterTest, TheWorkspaceIsHandedTheRecordsAndRebuiltForItsOwnSuggestionOnly)
{
    EXPECT_FALSE(list.workspaceInput());
    QObject workspace;
    EXPECT_EQ(list.makeWorkspacePresenter(&workspace), nullptr);

    SavedState state = model->state();
    for (const char* id : {"o1", "o2"})
        state.activities.emplace_back(
            fixtures::storedObservation(id, "2026-03-02T09:00:00Z", "Mail", "org.mail", "Inbox", "text"));
    AnalysisResult result;
    result.opportunities
        = {fixtures::recipeSuggestion("A", "First", {"o1"}), fixtures::recipeSuggestion("B", "Second")};
    AnalysisDiagnostic diagnostic;
    diagnostic.stage = "Saved observations";
    result.diagnostics = std::vector<AnalysisDiagnostic>{diagnostic};
    state.result = result;
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    BusinessMemory memory;
    memory.notes = "We sell sailing lessons.";
    state.businessMemory = memory;
    model->setState(std::move(state));

    const std::optional<WorkflowWorkspaceInput> input = list.workspaceInput();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->item.id, "A");
    ASSERT_EQ(input->entries->size(), 2U);
    EXPECT_EQ((*input->entries)[1].id(), "o2");
    ASSERT_EQ(input->diagnostics.size(), 1U);
    EXPECT_EQ(input->diagnostics[0].stage, "Saved observations");
    EXPECT_EQ(input->memory, "We sell sailing lessons.");
    ASSERT_TRUE(input->businessMemory);
    EXPECT_EQ(input->businessMemory->notes, "We sell sailing lessons.");
    EXPECT_EQ(input->timingRevision, model->presentationRevision());
    EXPECT_FALSE(input->setupCandidate) << "no task memory";

    WorkflowWorkspacePresenter* presenter = list.makeWorkspacePresenter(&workspace);
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->parent(), &workspace);
    ASSERT_NE(presenter->actions(), nullptr);
    SavedState renamed = model->state();
    renamed.result->opportunities[0].title = "Renamed";
    renamed.result->opportunities[0].evidenceIDs = {"o2"};
    model->setState(std::move(renamed));
    EXPECT_EQ(presenter->shortTitle(), "Renamed");
    // The actions follow the workspace: "Clarify" reviews the new evidence.
    presenter->actions()->clarify();
    ASSERT_TRUE(dashboard.pendingAnalysis());
    ASSERT_EQ(dashboard.pendingAnalysis()->entries.size(), 1U);
    EXPECT_EQ(dashboard.pendingAnalysis()->entries[0].id, "o2");
    EXPECT_EQ(presenter->input().timingRevision, model->presentationRevision());
    // Another suggestion chosen: the workspace about to go keeps its own.
    list.select(QStringLiteral("B"));
    EXPECT_EQ(presenter->input().item.id, "A");
    EXPECT_EQ(presenter->shortTitle(), "Renamed");
}

// The workspace reads the model's observations only when it needs them, so
// each state it is handed must still show the list that state holds, and a
// pass that publishes nothing new announces nothing.
TEST_F(WorkflowListPresenterTest, TheWorkspaceHoldsTheObservationsOfEachStateItIsHanded)
{
    SavedState state = model->state();
    for (const char* id : {"o1", "o2"})
        state.activities.emplace_back(
            fixtures::storedObservation(id, "2026-03-02T09:00:00Z", "Mail", "org.mail", "Inbox", "text"));
    AnalysisResult result;
    result.opportunities = {fixtures::recipeSuggestion("A", "First", {"o2"})};
    state.result = result;
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    model->setState(std::move(state));
    QObject workspace;
    WorkflowWorkspacePresenter* presenter = list.makeWorkspacePresenter(&workspace);
    ASSERT_NE(presenter, nullptr);
    int announced = 0;
    QObject::connect(presenter, &WorkflowWorkspacePresenter::contextChanged, [&] { ++announced; });

    const auto withActivities = [this](const std::function<void(SavedState::Observations&)>& change) {
        SavedState next = model->state();
        change(next.activities);
        model->setState(std::move(next));
    };
    const struct {
        const char* name;
        std::function<void()> step;
        int announcements;
    } steps[] = {
        {"the cited observation merged into",
            [&] {
                withActivities([](SavedState::Observations& entries) {
                    entries[1] = SharedActivity(fixtures::storedObservation(
                        "o2", "2026-03-02T09:00:00Z", "Mail", "org.mail", "Inbox", "text, longer"));
                });
            },
            1},
        {"an observation added",
            [&] {
                withActivities([](SavedState::Observations& entries) {
                    entries.emplace_back(fixtures::storedObservation(
                        "o3", "2026-03-02T09:01:00Z", "Mail", "org.mail", "Inbox", "text"));
                });
            },
            1},
        {"the list refreshed without a new state", [&] { list.refresh(); }, 0},
    };
    for (const auto& entry : steps) {
        SCOPED_TRACE(entry.name);
        announced = 0;
        entry.step();
        EXPECT_EQ(announced, entry.announcements);
        const SavedState::Observations& held = *presenter->input().entries;
        const SavedState::Observations& saved = model->state().activities;
        EXPECT_TRUE(std::ranges::equal(
            held, saved, [](const SharedActivity& a, const SharedActivity& b) { return a.sharesEntryWith(b); }));
    }
}

TEST(WorkflowClarifyTest, ReviewsTheLastReviewedObservationsElseTheEvidence)
{
    SavedState state;
    for (const char* id : {"o1", "o2", "o3"})
        state.activities.emplace_back(
            fixtures::storedObservation(id, "2026-03-02T09:00:00Z", "Mail", "org.mail", "Inbox", "text"));
    const Opportunity item = fixtures::plainSuggestion("S", "Suggestion", {"o3", "gone", "o1"});
    const struct {
        const char* name;
        std::optional<std::vector<std::string>> analyzedIDs;
        std::vector<std::string> entries;
    } cases[] = {
        {"analysed ids absent: the evidence, in saved order", std::nullopt, {"o1", "o3"}},
        {"analysed ids present but empty", std::vector<std::string>{}, {}},
        {"analysed ids naming one no longer kept", std::vector<std::string>{"o2", "removed"}, {"o2"}},
    };
    for (const auto& entry : cases) {
        state.analyzedIDs = entry.analyzedIDs;
        std::vector<std::string> ids;
        for (const Activity& activity : WorkflowListPresenter::clarifyInput(state, item).entries)
            ids.push_back(activity.id);
        EXPECT_EQ(ids, entry.entries) << entry.name;
    }
}

} // namespace
} // namespace skeinwell

namespace skeinwell {
namespace {

// A workspace's actions over a model whose guide research only records the
// pending replies, for the test to deliver.
class WorkspaceActionsTest : public ::testing::Test {
protected:
    DashboardModelAccess pendingResearch()
    {
        DashboardModelAccess access = DashboardModelAccess::ofModel();
        access.researchSetup = [this](AppModel&, const Opportunity& item, std::string question, std::string answer,
                                   bool force, DashboardModelAccess::ResearchReply reply) {
            asked.push_back(item.title + "|" + question + "|" + answer + (force ? "|fresh" : ""));
            replies.push_back(std::move(reply));
        };
        access.setFeedback = [this](AppModel&, const std::string& id, const std::string& value) {
            feedback.push_back(id + "=" + value);
        };
        return access;
    }

    std::vector<std::string> asked;
    std::vector<DashboardModelAccess::ResearchReply> replies;
    std::vector<std::string> feedback;
    fixtures::AppModelPlatform platform;
    std::unique_ptr<AppModel> model = platform.model(platform.openStore());
    DashboardState dashboard{*model, pendingResearch()};
};

TEST_F(WorkspaceActionsTest, AnOutcomeReachesOnlyALiveUnstoppedCaller)
{
    std::vector<std::string> received;
    const auto receive = [&received](std::string tag) {
        return [&received, tag](DashboardModelAccess::ResearchOutcome outcome) {
            received.push_back(tag + ":" + (outcome.guide ? "guide" : outcome.failure));
        };
    };
    QObject workspace;
    auto* actions = new WorkspaceActions(dashboard, fixtures::plainSuggestion("A", "As built"), &workspace);
    std::stop_source stopped;
    actions->researchSetup("Q", " a ", true, {}, receive("live"));
    actions->researchSetup("", "", false, stopped.get_token(), receive("stopped"));
    actions->researchSetup("", "", false, {}, receive("replaced"));
    ASSERT_EQ(asked, (std::vector<std::string>{"As built|Q| a |fresh", "As built||", "As built||"}));

    replies[0](DashboardModelAccess::ResearchOutcome{std::nullopt, "  The service refused.\n"});
    stopped.request_stop();
    replies[1](DashboardModelAccess::ResearchOutcome{fixtures::readyGuide(), ""});
    delete actions; // the workspace was replaced
    replies[2](DashboardModelAccess::ResearchOutcome{fixtures::readyGuide(), ""});
    EXPECT_EQ(received, std::vector<std::string>{"live:  The service refused.\n"});
}

TEST_F(WorkspaceActionsTest, FeedbackAndClarifyUseTheSuggestionAsBuilt)
{
    SavedState state = model->state();
    state.activities.emplace_back(
        fixtures::storedObservation("o1", "2026-03-02T09:00:00Z", "Mail", "org.mail", "Inbox", "text"));
    AnalysisResult result;
    result.opportunities.push_back(fixtures::checkedSuggestion("A", "First", {"o1"}));
    state.result = result;
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    model->setState(std::move(state));

    WorkflowListPresenter list(dashboard);
    QObject workspace;
    WorkspaceActions* actions = list.makeWorkspaceActions(&workspace);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->parent(), &workspace);

    // A newer result without the suggestion does not change what was built.
    SavedState newer = model->state();
    newer.result->opportunities = {fixtures::checkedSuggestion("B", "Second")};
    model->setState(std::move(newer));
    actions->feedback(QStringLiteral("useful"));
    EXPECT_EQ(feedback, std::vector<std::string>{"A=useful"});
    actions->clarify();
    ASSERT_TRUE(dashboard.pendingAnalysis());
    ASSERT_EQ(dashboard.pendingAnalysis()->entries.size(), 1U);
    EXPECT_EQ(dashboard.pendingAnalysis()->entries[0].id, "o1");
}

} // namespace
} // namespace skeinwell
