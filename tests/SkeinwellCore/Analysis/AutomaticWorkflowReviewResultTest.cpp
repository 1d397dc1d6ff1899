#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "tests/Support/ReviewFixtures.hpp"

using namespace skeinwell;
using namespace skeinwell::fixtures;

namespace {

using Review = AutomaticWorkflowReview;

std::vector<Activity> directWindow()
{
    return {reviewObservation("obs-1", 0, 10), reviewObservation("obs-2", 20, 30),
        reviewObservation("obs-3", 40, 50), reviewObservation("obs-4", 60, 70)};
}

ToolRole directRole(std::string tool, std::string role, std::vector<std::string> evidence, bool changed = false)
{
    return {.id = "r-" + tool,
        .tool = std::move(tool),
        .role = std::move(role),
        .observation = "Order list visible",
        .visibleFields = {"Tag"},
        .evidenceIDs = evidence,
        .changeObserved = changed,
        .changeEvidenceIDs = changed ? evidence : std::vector<std::string>{}};
}

WorkflowGroup directGroup(std::vector<ToolRole> roles = {directRole("Sheets", "reference", {"obs-1"}),
                              directRole("Shop admin", "destination", {"obs-2", "obs-3"}, true)})
{
    return {.id = "g1",
        .candidateIDs = {},
        .task = "Tag new orders",
        .outcome = "Orders tagged by region",
        .groupingReason = "The same region rule on every order",
        .distinctFromOtherGroups = "Only group",
        .evidenceIDs = {"obs-1", "obs-2"},
        .fieldRelationships = {},
        .requiredResults = std::nullopt,
        .unresolvedResults = std::nullopt,
        .toolRoles = std::move(roles)};
}

Review::Suggestion completeSuggestion()
{
    return {.title = "Tag orders as they arrive",
        .manualWork = "You tag each order by hand.",
        .manualAction = "Tag",
        .trigger = "A new order",
        .steps = {"Read the region", "Add the tag"},
        .workflow = {{{"Shop admin", "Make"}, "Add the tag"}, {{"Sheets"}, "Look up the region"}},
        .benefit = "Orders are tagged at once.",
        .confidence = "likely",
        .assumptions = {"The region decides the tag"},
        .feasibilityChecks = {"Tag field API"},
        .question = "",
        .needsClarification = false};
}

Review answerOf(std::vector<Review::Decision> decisions, std::vector<WorkflowReview::DiscardedCandidate> discarded = {})
{
    return {.summary = "Orders are tagged for contact@example.com", .decisions = std::move(decisions),
        .discardedCandidates = std::move(discarded)};
}

std::string failureOf(const Review& answer, std::span<const ToolRole> fragments = {})
{
    try {
        answer.result(fragments, directWindow());
    } catch (const AnalysisError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(AutomaticWorkflowReviewResultTest, ChecksRefuseTheWholeAnswerInTheirOrder)
{
    const std::string uncovered(Review::uncoveredWorkMessage);
    const std::string tooMany(Review::tooManyJobsMessage);
    const std::string incomplete(Review::incompleteExplanationMessage);
    const auto changed = [](const std::function<void(Review::Suggestion&)>& change) {
        Review::Suggestion suggestion = completeSuggestion();
        change(suggestion);
        return answerOf({{directGroup(), suggestion}});
    };
    WorkflowGroup citing = directGroup();
    citing.candidateIDs = {"f1"};
    WorkflowGroup unsupported = directGroup();
    unsupported.task = "";

    const struct {
        const char* name;
        Review answer;
        std::string failure;
    } cases[] = {
        {"no decisions", answerOf({}), ""},
        {"a group citing a fragment that was never sent", answerOf({{citing, std::nullopt}}), uncovered},
        {"a discard of a fragment that was never sent", answerOf({}, {{"f1", "chat"}}), uncovered},
        {"twelve jobs", answerOf(std::vector<Review::Decision>(12, {directGroup(), std::nullopt})), ""},
        {"thirteen jobs, before any group is checked",
            answerOf(std::vector<Review::Decision>(13, {unsupported, std::nullopt})), tooMany},
        {"a group without its task", answerOf({{unsupported, std::nullopt}}),
            "A workflow group lacked its task, outcome, distinction or valid screen references. No report was "
            "replaced; try again."},
        {"nine steps", changed([](auto& s) { s.steps.assign(9, "Step"); }), incomplete},
        {"no steps", changed([](auto& s) { s.steps.clear(); }), incomplete},
        {"an empty title", changed([](auto& s) { s.title = ""; }), incomplete},
        {"a blank benefit is not trimmed", changed([](auto& s) { s.benefit = " "; }), ""},
        {"an empty manual action", changed([](auto& s) { s.manualAction = ""; }), ""},
        {"a map step with five apps", changed([](auto& s) { s.workflow[0].apps.assign(5, "App"); }), incomplete},
        {"a map step without apps", changed([](auto& s) { s.workflow[0].apps.clear(); }), incomplete},
        {"a map step without action", changed([](auto& s) { s.workflow[1].action = ""; }), incomplete},
        {"nine map steps", changed([](auto& s) { s.workflow.assign(9, {{"Sheets"}, "Copy"}); }), incomplete},
        {"a clarification with a blank question", changed([](auto& s) {
             s.needsClarification = true;
             s.question = " \n ";
         }),
            incomplete},
        {"a blank question without clarification", changed([](auto& s) { s.question = " "; }), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.answer), c.failure) << c.name;
}

TEST(AutomaticWorkflowReviewResultTest, FragmentsMustEachBeCitedExactlyOnce)
{
    const std::vector<ToolRole> fragments = {directRole("Sheets", "reference", {"obs-1"}),
        directRole("Shop admin", "destination", {"obs-2"})};
    const std::string f1 = fragments[0].id;
    const std::string f2 = fragments[1].id;
    const auto citing = [](std::vector<std::string> ids) {
        WorkflowGroup group = directGroup();
        group.candidateIDs = std::move(ids);
        return group;
    };
    const std::string uncovered(Review::uncoveredWorkMessage);
    const struct {
        const char* name;
        Review answer;
        std::string failure;
    } cases[] = {
        {"grouped and discarded once each", answerOf({{citing({f1}), std::nullopt}}, {{f2, "context"}}), ""},
        {"both grouped", answerOf({{citing({f1, f2}), std::nullopt}}), ""},
        {"one cited by two groups",
            answerOf({{citing({f1}), std::nullopt}, {citing({f1, f2}), std::nullopt}}), uncovered},
        {"one grouped and discarded", answerOf({{citing({f1, f2}), std::nullopt}}, {{f1, "context"}}), uncovered},
        {"one missing", answerOf({{citing({f1}), std::nullopt}}), uncovered},
        {"an unknown id", answerOf({{citing({f1, f2, "f9"}), std::nullopt}}), uncovered},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.answer, fragments), c.failure) << c.name;
}

TEST(AutomaticWorkflowReviewResultTest, DecisionsBecomeSuggestionsOnlyWhereTheyApply)
{
    const WorkflowGroup withoutDestination = directGroup({directRole("Sheets", "reference", {"obs-1"})});
    const Review answer = answerOf({
        {directGroup(), std::nullopt},
        {withoutDestination, completeSuggestion()},
        {directGroup(), completeSuggestion()},
    });
    const AnalysisResult result = answer.result({}, directWindow());

    ASSERT_TRUE(result.diagnostics);
    ASSERT_EQ(result.diagnostics->size(), 2u);
    const AnalysisDiagnostic& own = result.diagnostics->at(0);
    EXPECT_EQ(own.stage, "Combined workflow review");
    EXPECT_EQ(own.observationIDs, (std::vector<std::string>{"obs-1", "obs-2", "obs-3", "obs-4"}));
    EXPECT_EQ(own.modelSummary, "Orders are tagged for [EMAIL]");
    ASSERT_EQ(own.proposed.size(), 2u) << "a null suggestion adds nothing";
    EXPECT_TRUE(own.proposed[0].asksForClarification()) << "no destination: its clarification instead";
    EXPECT_EQ(own.proposed[0].id, "workflow-2");
    EXPECT_EQ(result.diagnostics->at(1).stage, SuggestionValidation::workflowChecksStage);
}

TEST(AutomaticWorkflowReviewResultTest, ACompleteSuggestionMapsFieldByField)
{
    const Review answer = answerOf({{directGroup(), completeSuggestion()}}, {});
    const AnalysisResult result = answer.result({}, directWindow());
    const Opportunity& made = result.diagnostics->at(0).proposed.at(0);
    const Review::Suggestion s = completeSuggestion();

    EXPECT_EQ(made.id, "workflow-1");
    EXPECT_EQ(made.title, s.title);
    EXPECT_EQ(made.summary, s.manualWork);
    EXPECT_EQ(made.tools, (std::vector<std::string>{"Make", "Sheets", "Shop admin"}));
    EXPECT_EQ(made.trigger, s.trigger);
    EXPECT_EQ(made.steps, s.steps);
    EXPECT_EQ(made.quickSteps, s.steps);
    EXPECT_EQ(made.manualAction, s.manualAction);
    EXPECT_EQ(made.workflowMap, s.workflow);
    EXPECT_EQ(made.evidenceIDs, (std::vector<std::string>{"obs-1", "obs-2", "obs-3"}));
    EXPECT_EQ(made.question, "");
    EXPECT_EQ(made.caveat, "");
    EXPECT_EQ(made.needsClarification, false);
    ASSERT_TRUE(made.workflow);
    EXPECT_EQ(made.workflow->id, "workflow-1");
    EXPECT_EQ(made.feedback, "unreviewed");
    EXPECT_FALSE(made.confirmedSetupRecipe || made.researchedSetup || made.presentationNote
        || made.automationChain || made.manualTiming || made.episodes);
    ASSERT_TRUE(made.hypothesis);
    EXPECT_EQ(made.hypothesis->pattern, "The same region rule on every order");
    EXPECT_EQ(made.hypothesis->confidence, "likely");
    ASSERT_EQ(made.hypothesis->observedSteps.size(), 2u);
    EXPECT_EQ(made.hypothesis->observedSteps[1].tool, "Shop admin");
    EXPECT_EQ(made.hypothesis->observedSteps[1].evidenceIDs, (std::vector<std::string>{"obs-2", "obs-3"}));
    EXPECT_EQ(made.hypothesis->assumptions, s.assumptions);
    EXPECT_EQ(made.hypothesis->feasibilityChecks, s.feasibilityChecks);
    EXPECT_EQ(made.hypothesis->benefit, s.benefit);

    const Review unwitnessed = answerOf({{directGroup({directRole("Sheets", "reference", {"obs-1"}),
                                                         directRole("Shop admin", "both", {"obs-2"})}),
        completeSuggestion()}});
    EXPECT_EQ(unwitnessed.result({}, directWindow()).diagnostics->at(0).proposed.at(0).hypothesis->confidence,
        "possible");
}
