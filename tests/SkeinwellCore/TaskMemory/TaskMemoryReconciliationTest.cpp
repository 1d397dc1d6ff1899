#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

constexpr Date reviewTime{800'000'000};
const ObservationIDViews stillHeld = {"obs-1", "obs-2", "obs-3", "obs-4"};
constexpr std::string_view fixedUUID = "0f1e2d3c-4b5a-4697-8a7b-6c5d4e3f2a1b";

std::string fixedUUIDSource() { return std::string(fixedUUID); }

TaskMemory::Record rememberedInvoices(std::string id = "task-inv")
{
    Opportunity current = fixtures::invoiceCopying();
    current.id = id;
    current.title = "Remembered";
    current.feedback = "useful";
    return {.id = std::move(id), .current = std::move(current), .lastSeen = reviewTime - 3600, .revision = 3};
}

// The same task as a review describes it again, with a new random id.
Opportunity reviewedInvoices()
{
    Opportunity suggestion = fixtures::invoiceCopying();
    suggestion.id = "fresh-id";
    suggestion.title = "Reviewed";
    suggestion.feedback = "unreviewed";
    return suggestion;
}

// A visible field the remembered version lacks: new information.
Opportunity withInvoiceNumber(Opportunity suggestion)
{
    (*suggestion.workflow->toolRoles)[0].visibleFields.push_back("Invoice number");
    return suggestion;
}

AnalysisResult reconciledReview(std::vector<Opportunity> suggestions)
{
    return {.summary = "Latest review", .opportunities = std::move(suggestions), .diagnostics = std::nullopt};
}

std::vector<std::string> currentIDs(const AnalysisResult& result)
{
    std::vector<std::string> ids;
    for (const Opportunity& suggestion : result.opportunities)
        ids.push_back(suggestion.id);
    return ids;
}

AnalysisResult reconcileInto(TaskMemory& memory, const AnalysisResult& review, const AnalysisResult* previous = nullptr)
{
    return memory.reconcile(review, previous, stillHeld, reviewTime, fixedUUIDSource);
}

TEST(TaskMemoryReconciliation, SeedsFromThePreviousResultOnce)
{
    Opportunity known = fixtures::plainSuggestion("task-known", "Known", {"obs-1"});
    Opportunity copied = fixtures::plainSuggestion("opportunity-a", "Copied", {"obs-9", "obs-1"});
    const AnalysisResult previous = reconciledReview({known, copied});

    TaskMemory unseeded;
    reconcileInto(unseeded, reconciledReview({}));
    EXPECT_TRUE(unseeded.hasSeededHistory);
    reconcileInto(unseeded, reconciledReview({}), &previous);
    EXPECT_TRUE(unseeded.records.empty());

    TaskMemory memory;
    memory.records.push_back(
        {.id = "task-known", .current = fixtures::plainSuggestion("task-known", "Kept"), .lastSeen = reviewTime});
    const AnalysisResult returned = reconcileInto(memory, reconciledReview({}), &previous);
    EXPECT_TRUE(memory.hasSeededHistory);
    EXPECT_EQ(currentIDs(returned), (std::vector<std::string>{"task-known", "opportunity-a"}));
    EXPECT_EQ(memory.records[0].current.title, "Kept");
    const TaskMemory::Record& seeded = memory.records[1];
    EXPECT_EQ(seeded.current.evidenceIDs, (std::vector<std::string>{"obs-9", "obs-1"}));
    EXPECT_EQ(seeded.lastSeen, reviewTime);
    EXPECT_EQ(seeded.revision, 1);
    EXPECT_EQ(seeded.publicationPending, true);
    EXPECT_EQ(returned.summary, "Latest review");
}

TEST(TaskMemoryReconciliation, MatchesOneTaskOrCreatesOne)
{
    // Remembered: the task with one rule, and the same task with a rule that
    // clashes with it, which consolidation therefore keeps apart.
    TaskMemory::Record clashing = rememberedInvoices("task-clash");
    clashing.current.workflow->fieldRelationships
        = {fixtures::fieldRelationship("Total", "120.00", "Deal name", "120.00")};
    Opportunity ruleless = reviewedInvoices();
    ruleless.workflow->fieldRelationships.clear();
    Opportunity clashesWithFirst = reviewedInvoices();
    clashesWithFirst.workflow->fieldRelationships.push_back(
        fixtures::fieldRelationship("Total", "120.00", "Close date", "120.00"));
    Opportunity outside = reviewedInvoices();
    outside.evidenceIDs = {"obs-8", "obs-9"};
    struct Case {
        const char* name;
        std::vector<TaskMemory::Record> memory;
        std::vector<Opportunity> review;
        std::vector<std::string> ids; // of the tasks afterwards
    };
    const std::string created = "task-" + std::string(fixedUUID);
    const std::vector<Case> cases = {
        {"same key and rules", {rememberedInvoices()}, {reviewedInvoices()}, {"task-inv"}},
        {"same task by the heuristics", {rememberedInvoices()}, {ruleless}, {"task-inv"}},
        // Consolidation orders the two by id.
        {"two tasks match", {rememberedInvoices(), clashing}, {ruleless}, {"task-clash", "task-inv", created}},
        {"key and rules decide before the heuristics", {rememberedInvoices()}, {clashesWithFirst, reviewedInvoices()},
            {"task-inv", created}},
        {"no retained evidence", {rememberedInvoices()}, {outside}, {"task-inv"}},
        {"no task matches", {}, {reviewedInvoices()}, {created}},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.hasSeededHistory = true;
        memory.records = c.memory;
        const AnalysisResult returned = reconcileInto(memory, reconciledReview(c.review));
        EXPECT_EQ(currentIDs(returned), c.ids) << c.name;
    }
}

TEST(TaskMemoryReconciliation, MatchedTaskTakesTheNewVersionAsItsGuideAllows)
{
    TaskMemory::Record checked = rememberedInvoices();
    checked.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
    checked.current.evidenceIDs = {"obs-3", "obs-9"};
    TaskMemory::Record waiting = checked;
    waiting.pending = withInvoiceNumber(reviewedInvoices());
    waiting.pending->id = "task-inv";
    waiting.pending->title = "Waiting";
    waiting.pending->evidenceIDs = {"obs-4"};
    waiting.pending->feedback = "useful";
    TaskMemory::Record guided = rememberedInvoices();
    guided.current.researchedSetup = fixtures::readyGuide();
    guided.current.researchedSetup->question = "Which pipeline?";
    guided.current.confirmedSetupRecipe = "custom-recipe";
    Opportunity reordered = reviewedInvoices();
    reordered.evidenceIDs = {"obs-4", "obs-2", "obs-1"};
    TaskMemory::Record unordered = rememberedInvoices();
    unordered.current.evidenceIDs = {"obs-2", "obs-9", "obs-1"};
    struct Expected {
        std::string title; // of the accepted version
        std::vector<std::string> evidence; // of the accepted version
        std::optional<std::string> pendingTitle;
        std::vector<std::string> pendingEvidence;
        std::int64_t revision;
        std::optional<bool> flag;
        std::size_t archived;
    };
    struct Case {
        const char* name;
        TaskMemory::Record record;
        Opportunity review;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"checked guide: news waits as the pending version", checked, withInvoiceNumber(reviewedInvoices()),
            {"Remembered", {"obs-1", "obs-2", "obs-3"}, "Reviewed", {"obs-1", "obs-2"}, 3, std::nullopt, 0}},
        {"checked guide: the same news joins the waiting version", waiting, withInvoiceNumber(reviewedInvoices()),
            {"Remembered", {"obs-1", "obs-2", "obs-3"}, "Waiting", {"obs-1", "obs-2", "obs-4"}, 3, std::nullopt, 0}},
        {"checked guide, nothing new", checked, reviewedInvoices(),
            {"Remembered", {"obs-1", "obs-2", "obs-3"}, std::nullopt, {}, 3, std::nullopt, 0}},
        {"news replaces a version with a guide", guided, withInvoiceNumber(reviewedInvoices()),
            {"Reviewed", {"obs-1", "obs-2"}, std::nullopt, {}, 4, true, 1}},
        {"news replaces a version without a guide", rememberedInvoices(), withInvoiceNumber(reviewedInvoices()),
            {"Reviewed", {"obs-1", "obs-2"}, std::nullopt, {}, 4, true, 0}},
        {"nothing new: evidence appended in order", unordered, reordered,
            {"Remembered", {"obs-2", "obs-1", "obs-4"}, std::nullopt, {}, 3, std::nullopt, 0}},
    };
    for (const Case& c : cases) {
        TaskMemory memory;
        memory.hasSeededHistory = true;
        memory.records = {c.record};
        const AnalysisResult returned = reconcileInto(memory, reconciledReview({c.review}));
        ASSERT_EQ(memory.records.size(), 1u) << c.name;
        const TaskMemory::Record& after = memory.records[0];
        const Expected& e = c.expected;
        EXPECT_EQ(after.current.title, e.title) << c.name;
        EXPECT_EQ(after.current.id, "task-inv") << c.name;
        EXPECT_EQ(after.current.feedback, "useful") << c.name;
        EXPECT_EQ(after.current.evidenceIDs, e.evidence) << c.name;
        EXPECT_EQ(after.pending ? std::optional(after.pending->title) : std::nullopt, e.pendingTitle) << c.name;
        if (after.pending) {
            EXPECT_EQ(after.pending->id, "task-inv") << c.name;
            EXPECT_EQ(after.pending->feedback, "useful") << c.name;
            EXPECT_EQ(after.pending->evidenceIDs, e.pendingEvidence) << c.name;
        }
        EXPECT_EQ(after.revision, e.revision) << c.name;
        EXPECT_EQ(after.publicationPending, e.flag) << c.name;
        EXPECT_EQ(after.lastSeen, reviewTime) << c.name;
        ASSERT_EQ(after.archived().size(), e.archived) << c.name;
        if (e.archived) {
            EXPECT_EQ(after.archived()[0].current.title, "Remembered") << c.name;
            EXPECT_EQ(after.archived()[0].lastSeen, reviewTime) << c.name;
            EXPECT_EQ(after.archived()[0].revision, 3) << c.name;
            // The recipe goes with the replaced version: the news brings its own.
            EXPECT_FALSE(after.current.confirmedSetupRecipe.has_value()) << c.name;
        }
        ASSERT_EQ(returned.opportunities.size(), 1u) << c.name;
        EXPECT_EQ(returned.opportunities[0].title, e.title) << c.name;
    }
}

TEST(TaskMemoryReconciliation, ReturnsEveryRememberedTaskInConsolidatedOrder)
{
    TaskMemory memory;
    memory.hasSeededHistory = true;
    memory.records = {{.id = "task-other",
                          .current = fixtures::plainSuggestion("task-other", "Other", {"obs-1"}),
                          .lastSeen = reviewTime - 60},
        rememberedInvoices()};
    const AnalysisResult returned = reconcileInto(memory, reconciledReview({reviewedInvoices()}));
    // Consolidation put the task seen first first.
    EXPECT_EQ(currentIDs(returned), (std::vector<std::string>{"task-inv", "task-other"}));
}

} // namespace
} // namespace skeinwell
