#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

namespace SV = SuggestionValidation;

Activity observation(std::string id, std::string title, std::string text)
{
    return fixtures::storedObservation(
        std::move(id), "2026-03-02T10:00:00Z", "Firefox", "firefox", std::move(title), std::move(text));
}

// Two distinct work screens, a repeat of the first, a chat window that
// explains the work, a billing page that is never evidence, and a second
// entry reusing the id "work-2" for a billing page.
class SuggestionValidationTest : public ::testing::Test {
protected:
    std::vector<Activity> entries = {
        observation("work-1", "Orders — Shop admin", "Order 1001 for Ada Lovelace"),
        observation("context", "ChatGPT", "How could I copy orders faster?"),
        observation("work-2", "Invoices — Ledger", "Invoice 55 for Ada Lovelace"),
        observation("repeat-1", "Orders — Shop admin", "Order 1001 for Ada Lovelace"),
        observation("excluded", "Billing — Account", "Plan and invoices"),
        observation("work-2", "Billing — Account", "Plan and invoices"),
    };

    void SetUp() override
    {
        ASSERT_EQ(EvidencePolicy::role(entries[0]), EvidencePolicy::work);
        ASSERT_EQ(EvidencePolicy::role(entries[1]), EvidencePolicy::context);
        ASSERT_EQ(EvidencePolicy::role(entries[2]), EvidencePolicy::work);
        ASSERT_EQ(entries[3].fingerprint(), entries[0].fingerprint());
        ASSERT_EQ(EvidencePolicy::role(entries[4]), EvidencePolicy::excluded);
    }

    // A proposal every rule accepts: two steps on the two distinct work screens.
    static Opportunity proposal(std::string id = "P") { return fixtures::groundedProposal(std::move(id)); }

    AnalysisResult validated(std::vector<Opportunity> proposals, std::string summary = "Model summary") const
    {
        const AnalysisResult result{.summary = std::move(summary), .opportunities = std::move(proposals)};
        return SV::validate(result, entries, SV::workflowChecksStage);
    }
};

std::string rejected(std::string_view reason) { return "P: rejected — " + std::string(reason); }

const std::string repaired = "P: reused the model's summary for its empty pattern field; evidence checks still apply";
const std::string keptLikely = "P: retained as a likely opportunity; no task count required";

TEST_F(SuggestionValidationTest, EachRuleRejectsWithItsReasonInOrder)
{
    struct Case {
        const char* name;
        std::function<void(Opportunity&)> change;
        std::vector<std::string> decisions;
    };
    const auto steps = [](std::vector<ObservedWorkflowStep> observed) {
        return [observed](Opportunity& p) { p.hypothesis->observedSteps = observed; };
    };
    const std::string essentials = rejected("missing rationale, benefit, workflow or confirmation question");
    const std::string unknown = rejected("unknown observation ID or missing step evidence");
    const std::string stepless = rejected("an observed step lacks supporting evidence");
    const std::string noDistinctWork
        = rejected("only discussion or one unchanged work screen; no distinct work context");
    const std::vector<Case> cases = {
        {"no hypothesis", [](Opportunity& p) { p.hypothesis.reset(); },
            {rejected("missing workflow explanation; reanalyse legacy result")}},
        {"blank pattern and summary",
            [](Opportunity& p) {
                p.hypothesis->pattern = " \n";
                p.summary = "\t";
            },
            {essentials}},
        {"empty benefit", [](Opportunity& p) { p.hypothesis->benefit = ""; }, {essentials}},
        {"empty title", [](Opportunity& p) { p.title = ""; }, {essentials}},
        {"no steps", [](Opportunity& p) { p.steps.clear(); }, {essentials}},
        {"clarification without question",
            [](Opportunity& p) {
                p.needsClarification = true;
                p.question = "  ";
            },
            {rejected("missing clarification question")}},
        {"needle in title", [](Opportunity& p) { p.title = "Sync orders with SKEIN Well"; },
            {rejected("self-referential product suggestion")}},
        {"needle across title and tool",
            [](Opportunity& p) {
                p.title = "Use skein";
                p.tools = {" well"};
            },
            {rejected("self-referential product suggestion")}},
        {"no step evidence", steps({{"Shop", "An order", {}}}), {unknown}},
        {"unknown observation", steps({{"Shop", "An order", {"work-1", "work-9"}}}), {unknown}},
        {"excluded observation", steps({{"Shop", "An order", {"work-1", "work-2", "excluded"}}}),
            {rejected("excluded observation used as evidence")}},
        {"step without evidence", steps({{"Shop", "An order", {"work-1"}}, {"Ledger", "Invoice", {}}}), {stepless}},
        {"step without tool", steps({{"", "An order", {"work-1", "work-2"}}}), {stepless}},
        {"step without observation", steps({{"Shop", "", {"work-1", "work-2"}}}), {stepless}},
        {"one screen repeated with a chat",
            steps({{"Shop", "An order", {"work-1", "repeat-1"}}, {"Chat", "A question", {"context"}}}),
            {noDistinctWork}},
        {"repair kept when a later rule rejects",
            [](Opportunity& p) {
                p.hypothesis->pattern = "";
                p.hypothesis->observedSteps = {{"Shop", "An order", {"work-1", "work-1"}}};
            },
            {repaired, noDistinctWork}},
    };
    for (const Case& entry : cases) {
        Opportunity candidate = proposal();
        entry.change(candidate);
        const AnalysisResult result = validated({candidate});
        EXPECT_TRUE(result.opportunities.empty()) << entry.name;
        EXPECT_EQ(result.summary, SV::nothingKeptSummary) << entry.name;
        ASSERT_EQ(result.diagnostics->size(), 1u);
        EXPECT_EQ(result.diagnostics->back().decisions, entry.decisions) << entry.name;
    }
}

TEST_F(SuggestionValidationTest, NearMissesOfTheRulesAreKept)
{
    const std::vector<std::function<void(Opportunity&)>> changes = {
        [](Opportunity& p) { p.hypothesis->benefit = "  "; }, // only emptiness counts
        [](Opportunity& p) { p.title = " "; }, // only emptiness counts
        [](Opportunity& p) { p.question = ""; }, // no clarification asked
        [](Opportunity& p) {
            p.needsClarification = false;
            p.question = "";
        },
        [](Opportunity& p) {
            p.tools = {"Skein", "Well"};
        }, // joined without a space
        [](Opportunity& p) { p.title = "Skein  well orders"; }, // two spaces
        [](Opportunity& p) {
            p.evidenceIDs = {"work-9"};
            p.episodes = {{{"excluded", "work-9"}}};
        }, // not consulted
        [](Opportunity& p) {
            p.hypothesis->observedSteps[1].evidenceIDs = {"work-1", "context"};
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Opportunity candidate = proposal();
        changes[i](candidate);
        const AnalysisResult result = validated({candidate});
        EXPECT_EQ(result.opportunities.size(), 1u) << "change " << i;
        EXPECT_EQ(result.diagnostics->back().decisions, std::vector<std::string>{keptLikely}) << "change " << i;
    }
}

TEST_F(SuggestionValidationTest, KeptSuggestionIsNormalised)
{
    Opportunity candidate = proposal();
    candidate.hypothesis->pattern = "  Each order reappears  ";
    candidate.hypothesis->feasibilityChecks.clear();
    candidate.hypothesis->observedSteps = {{"Ledger", "Invoice", {"work-2", "work-1", "work-2"}}};
    const AnalysisResult result = validated({candidate});
    ASSERT_EQ(result.opportunities.size(), 1u);
    const Opportunity& kept = result.opportunities[0];

    const Regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.firstMatch(kept.id).has_value()) << kept.id;
    EXPECT_EQ(kept.feedback, "unreviewed");
    EXPECT_FALSE(kept.episodes);
    // Entry order, once per entry sharing the id; "context" was named only
    // by the suggestion's own list.
    EXPECT_EQ(kept.evidenceIDs, (std::vector<std::string>{"work-1", "work-2", "work-2"}));
    EXPECT_EQ(kept.caveat,
        "Concept only: connector support and account requirements have not been verified. Check ledger access.");
    EXPECT_EQ(kept.hypothesis->pattern, "  Each order reappears  ");
    EXPECT_EQ(kept.hypothesis->feasibilityChecks,
        std::vector<std::string>{"Verify source trigger, destination actions, required fields and account access."});
    EXPECT_EQ(kept.hypothesis->observedSteps[0].evidenceIDs, candidate.hypothesis->observedSteps[0].evidenceIDs);
    EXPECT_EQ(kept.title, candidate.title);
    EXPECT_EQ(result.summary, SV::suggestionsKeptSummary);
}

TEST_F(SuggestionValidationTest, EmptyCaveatKeepsThePrefixWithItsSpace)
{
    Opportunity candidate = proposal();
    candidate.caveat = "";
    EXPECT_EQ(validated({candidate}).opportunities[0].caveat, SV::caveatPrefix);
}

TEST_F(SuggestionValidationTest, RepairedPatternIsTheTrimmedSummary)
{
    Opportunity candidate = proposal();
    candidate.hypothesis->pattern = " \n ";
    candidate.summary = "\n Orders are copied by hand. ";
    const AnalysisResult result = validated({candidate});
    ASSERT_EQ(result.opportunities.size(), 1u);
    EXPECT_EQ(result.opportunities[0].hypothesis->pattern, "Orders are copied by hand.");
    EXPECT_EQ(result.diagnostics->back().decisions, (std::vector<std::string>{repaired, keptLikely}));
}

TEST_F(SuggestionValidationTest, OnlyExactConfidenceWordsSurvive)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"likely", "likely"}, {"possible", "possible"}, {"Likely", "possible"}, {"high", "possible"}, {"", "possible"}};
    for (const auto& [proposed, final] : cases) {
        Opportunity candidate = proposal();
        candidate.hypothesis->confidence = proposed;
        const AnalysisResult result = validated({candidate});
        EXPECT_EQ(result.opportunities[0].hypothesis->confidence, final) << proposed;
        EXPECT_EQ(result.diagnostics->back().decisions,
            std::vector<std::string>{"P: retained as a " + final + " opportunity; no task count required"});
    }
}

TEST_F(SuggestionValidationTest, SummaryDependsOnWhetherAnyKeptSuggestionProposesAutomation)
{
    const auto asking = [](std::optional<bool> flag) {
        Opportunity candidate = proposal();
        candidate.needsClarification = flag;
        return candidate;
    };
    EXPECT_EQ(validated({asking(true), asking(true)}).summary, SV::onlyClarificationsSummary);
    EXPECT_EQ(validated({asking(true), asking(std::nullopt)}).summary, SV::suggestionsKeptSummary);
    EXPECT_EQ(validated({asking(false)}).summary, SV::suggestionsKeptSummary);
    Opportunity rejectedOne = asking(std::nullopt);
    rejectedOne.hypothesis.reset();
    EXPECT_EQ(validated({asking(true), rejectedOne}).summary, SV::onlyClarificationsSummary);
}

TEST_F(SuggestionValidationTest, DiagnosticRecordsTheStageAsItCameIn)
{
    Opportunity rejectedOne = proposal("first");
    rejectedOne.hypothesis.reset();
    AnalysisResult incoming{
        .summary = "Orders for ada@example.com are copied.",
        .opportunities = {rejectedOne, proposal("second")},
    };
    incoming.diagnostics = std::vector<AnalysisDiagnostic>{{"Earlier stage", {"work-1"}, "Earlier", {}, {"kept"}}};

    const AnalysisResult result = SV::validate(incoming, entries, SV::directReviewStage);
    ASSERT_EQ(result.diagnostics->size(), 2u);
    EXPECT_EQ(result.diagnostics->front().stage, "Earlier stage");
    const AnalysisDiagnostic& diagnostic = result.diagnostics->back();
    EXPECT_EQ(diagnostic.stage, "Opportunity evidence checks");
    EXPECT_EQ(diagnostic.observationIDs,
        (std::vector<std::string>{"work-1", "context", "work-2", "repeat-1", "excluded", "work-2"}));
    EXPECT_EQ(diagnostic.modelSummary, "Orders for [EMAIL] are copied.");
    ASSERT_EQ(diagnostic.proposed.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(diagnostic.proposed[i].toJson(), incoming.opportunities[i].toJson());
    EXPECT_EQ(diagnostic.decisions,
        (std::vector<std::string>{"first: rejected — missing workflow explanation; reanalyse legacy result",
            "second: retained as a likely opportunity; no task count required"}));
    ASSERT_EQ(result.opportunities.size(), 1u);
    EXPECT_EQ(result.opportunities[0].title, proposal().title);
}

TEST_F(SuggestionValidationTest, NoProposalsGiveTheNoCandidatesLineOnly)
{
    const AnalysisResult result = validated({});
    EXPECT_TRUE(result.opportunities.empty());
    EXPECT_EQ(result.summary, SV::nothingKeptSummary);
    ASSERT_EQ(result.diagnostics->size(), 1u);
    EXPECT_EQ(
        result.diagnostics->back().decisions, std::vector<std::string>{"AI proposed no candidates at this stage"});
}

TEST_F(SuggestionValidationTest, EveryValidationDrawsNewIdentifiers)
{
    const std::string first = validated({proposal()}).opportunities[0].id;
    const std::string second = validated({proposal()}).opportunities[0].id;
    EXPECT_NE(first, second);
    EXPECT_NE(first, "P");
}

// A saved result whose only proposal was lost to the empty-pattern gap in
// the workflow checks stage.
AnalysisResult savedWithLostProposals(std::vector<Opportunity> proposed, std::string stage)
{
    AnalysisResult saved{.summary = std::string(SV::nothingKeptSummary), .opportunities = {}};
    saved.diagnostics = std::vector<AnalysisDiagnostic>{
        {"Workflow review", {"work-1"}, "Grouping", {}, {}},
        {std::move(stage), {"work-1", "work-2"}, "Orders for ada@example.com", std::move(proposed), {}},
    };
    return saved;
}

Opportunity withoutPattern(Opportunity candidate)
{
    candidate.hypothesis->pattern = "";
    return candidate;
}

TEST_F(SuggestionValidationTest, RecoveryRevalidatesOnlyProposalsLostToAnEmptyPattern)
{
    Opportunity blankSummary = withoutPattern(proposal("blank-summary"));
    blankSummary.summary = " ";
    const AnalysisResult saved = savedWithLostProposals(
        {proposal("had-pattern"), withoutPattern(proposal("P")), blankSummary}, std::string(SV::workflowChecksStage));

    const AnalysisResult recovered = SV::recoverMissingPattern(saved, entries);
    ASSERT_EQ(recovered.opportunities.size(), 1u);
    EXPECT_EQ(recovered.opportunities[0].hypothesis->pattern, proposal().summary);
    EXPECT_EQ(recovered.summary, SV::suggestionsKeptSummary);
    ASSERT_EQ(recovered.diagnostics->size(), 3u);
    const AnalysisDiagnostic& entry = recovered.diagnostics->back();
    EXPECT_EQ(entry.stage, "Recovered saved proposal after explanation-field repair (no API request)");
    EXPECT_EQ(entry.modelSummary, "Orders for [EMAIL]");
    ASSERT_EQ(entry.proposed.size(), 1u);
    EXPECT_EQ(entry.proposed[0].id, "P");
    EXPECT_EQ(entry.decisions, (std::vector<std::string>{repaired, keptLikely}));
}

TEST_F(SuggestionValidationTest, RecoveryLeavesOtherResultsUnchanged)
{
    Opportunity unsupported = withoutPattern(proposal("P"));
    unsupported.hypothesis->observedSteps = {{"Shop", "An order", {"work-1"}}};
    AnalysisResult withSuggestion
        = savedWithLostProposals({withoutPattern(proposal())}, std::string(SV::workflowChecksStage));
    withSuggestion.opportunities = {proposal("kept")};
    AnalysisResult withoutDiagnostics{.summary = "Nothing", .opportunities = {}};
    withoutDiagnostics.diagnostics = std::vector<AnalysisDiagnostic>{};

    const std::vector<std::pair<std::string, AnalysisResult>> cases = {
        {"still holds a suggestion", withSuggestion},
        {"other last stage", savedWithLostProposals({withoutPattern(proposal())}, std::string(SV::directReviewStage))},
        {"nothing lost to the pattern", savedWithLostProposals({proposal()}, std::string(SV::workflowChecksStage))},
        {"recovery keeps nothing", savedWithLostProposals({unsupported}, std::string(SV::workflowChecksStage))},
        {"no diagnostics", AnalysisResult{.summary = "Nothing", .opportunities = {}}},
        {"empty diagnostics", withoutDiagnostics},
    };
    for (const auto& [name, saved] : cases)
        EXPECT_EQ(SV::recoverMissingPattern(saved, entries).toJson(), saved.toJson()) << name;
}

} // namespace
} // namespace skeinwell
