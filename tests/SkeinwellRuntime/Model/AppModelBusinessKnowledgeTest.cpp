#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/FileFixtures.hpp"

namespace skeinwell {
namespace {

using Kind = BusinessFact::Kind;
using Source = BusinessFact::Source;
using Status = BusinessFact::Status;

// A model on an open scope whose state holds `memory`.
class AppModelBusinessKnowledgeTest : public ::testing::Test {
protected:
    void SetUp() override { model = platform.model(store); }

    void holdMemory(BusinessMemory memory)
    {
        SavedState state = model->state();
        state.businessMemory = std::move(memory);
        model->setState(std::move(state));
    }

    std::vector<std::string> listedIDs() const
    {
        std::vector<std::string> ids;
        for (const BusinessFact& fact : model->businessFacts())
            ids.push_back(fact.id);
        return ids;
    }

    const std::vector<BusinessFact>& facts() const { return *model->state().businessMemory->facts; }

    fixtures::AppModelPlatform platform;
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;
};

BusinessFact withScope(BusinessFact fact, std::optional<std::string> scope)
{
    fact.accountScope = std::move(scope);
    return fact;
}

BusinessFact answerBinding(std::string id, const std::string& question, std::string workflowID)
{
    BusinessFact fact = fixtures::workflowAnswer(std::move(id), question, "From the form", std::move(workflowID));
    fact.inputBinding = BusinessFact::InputBinding{"result-1", "Mailchimp", "Tags", "Tally", "Plan"};
    return fact;
}

TEST_F(AppModelBusinessKnowledgeTest, ListsVisibleFactsConfirmedFirstThenLatestThenByID)
{
    BusinessFact superseded = fixtures::ownerRule("superseded", "k5", "Old rule", {"Stripe"}, 5000);
    superseded.status = Status::superseded;
    superseded.supersededByID = "c-late";
    holdMemory(fixtures::memoryWithFacts({
        fixtures::observedHint("d-hint", "observed-field-email", "Email field", {"Tally"}, {"obs-1"}, 3000),
        fixtures::ownerRule("b-rule", "k1", "Invoices go out on Fridays", {"Stripe"}, 1000),
        withScope(fixtures::ownerRule("c-late", "k3", "Refunds need approval", {"Stripe"}, 2000), "personal-openai"),
        fixtures::ownerRule("a-rule", "k2", "Deals close in HubSpot", {"HubSpot"}, 1000),
        answerBinding("binding", "Which plan field?", "task-1"),
        superseded,
        withScope(fixtures::ownerRule("other-scope", "k4", "Other owner's rule", {"Stripe"}, 9000), "account-x"),
    }));
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"c-late", "a-rule", "b-rule", "d-hint"}));

    const std::uint64_t revision = model->stateRevision();
    for (const char* hidden : {"binding", "superseded", "other-scope", "unknown"}) {
        model->removeBusinessFact(hidden);
        model->confirmBusinessFact(hidden);
    }
    EXPECT_EQ(model->stateRevision(), revision) << "only listed facts can be removed; no error either";
}

TEST_F(AppModelBusinessKnowledgeTest, ConfirmingTurnsOnlyALearnedFieldIntoAnOwnerFact)
{
    BusinessFact tentativeRule = fixtures::ownerRule("tentative-rule", "k1", "Maybe a rule", {"Stripe"});
    tentativeRule.status = Status::tentative;
    holdMemory(fixtures::memoryWithFacts({
        fixtures::ownerRule("owner", "k2", "Deals close in HubSpot", {"HubSpot"}),
        tentativeRule,
        withScope(fixtures::observedHint("elsewhere", "observed-field-plan", "Plan field", {"Tally"}, {"obs-2"}),
            "account-x"),
        fixtures::observedHint("learned", "observed-field-email", "Email field", {"Tally"}, {"obs-1"}),
    }));
    const std::uint64_t revision = model->stateRevision();
    for (const char* unchanged : {"owner", "tentative-rule", "elsewhere"})
        model->confirmBusinessFact(unchanged);
    EXPECT_EQ(model->stateRevision(), revision);

    platform.clock.advance(30);
    model->confirmBusinessFact("learned");
    EXPECT_EQ(model->stateRevision(), revision + 1);
    const auto old = std::ranges::find(facts(), "learned", &BusinessFact::id);
    ASSERT_NE(old, facts().end());
    EXPECT_EQ(old->status, Status::superseded);
    ASSERT_TRUE(old->supersededByID);
    const auto confirmed = std::ranges::find(facts(), *old->supersededByID, &BusinessFact::id);
    ASSERT_NE(confirmed, facts().end());
    EXPECT_EQ(confirmed->id.size(), 36u);
    EXPECT_EQ(confirmed->id, Text::lowercased(confirmed->id));
    EXPECT_EQ(confirmed->kind, Kind::schemaField);
    EXPECT_EQ(confirmed->source, Source::ownerConfirmation);
    EXPECT_EQ(confirmed->status, Status::confirmed);
    EXPECT_EQ(confirmed->sourceReference, "Confirmed in Business knowledge");
    EXPECT_EQ(confirmed->accountScope, "personal-openai");
    EXPECT_EQ(confirmed->lastConfirmedAt, platform.clock.now());
    EXPECT_EQ(confirmed->key, "observed-field-email");
    EXPECT_EQ(confirmed->statement, "Email field");
    EXPECT_EQ(confirmed->evidenceIDs, std::vector<std::string>{"obs-1"});
    EXPECT_EQ(listedIDs().front(), confirmed->id);
    EXPECT_EQ(store->load().businessMemory, model->state().businessMemory) << "saved";
}

TEST_F(AppModelBusinessKnowledgeTest, ForgettingALearnedFieldLeavesOneMarkerAtTheEnd)
{
    BusinessFact earlierMarker = fixtures::observedHint("marker-1", "observed-field-email", "", {}, {});
    earlierMarker.status = Status::superseded;
    earlierMarker.supersededByID = "owner-forgotten";
    holdMemory(fixtures::memoryWithFacts({
        earlierMarker,
        fixtures::observedHint("learned", "observed-field-email", "Email field", {"Tally"}, {"obs-1"}),
        fixtures::observedHint("again", "observed-field-email", "Email address", {"Typeform"}, {"obs-2"}),
        withScope(
            fixtures::observedHint("elsewhere", "observed-field-email", "Email", {"Tally"}, {"obs-3"}), "account-x"),
        fixtures::ownerRule("rule", "k1", "Invoices go out on Fridays", {"Stripe"}),
    }));
    model->removeBusinessFact("learned");
    std::vector<std::string> kept;
    for (const BusinessFact& fact : facts())
        kept.push_back(fact.id);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(kept.begin(), kept.begin() + 2), (std::vector<std::string>{"elsewhere", "rule"}));
    const BusinessFact& marker = facts().back();
    EXPECT_EQ(marker.key, "observed-field-email");
    EXPECT_EQ(marker.status, Status::superseded);
    EXPECT_EQ(marker.supersededByID, "owner-forgotten");
    EXPECT_EQ(marker.kind, Kind::observationHint);
    EXPECT_TRUE(marker.statement.empty() && marker.tools.empty() && marker.evidenceIDs.empty());
    EXPECT_FALSE(marker.accountScope);
    EXPECT_EQ(listedIDs(), std::vector<std::string>{"rule"});
}

TEST_F(AppModelBusinessKnowledgeTest, ForgettingAnAnswerRemovesItsParagraphAndBindings)
{
    const std::string question = "Which plan field?";
    const std::string kept = "Invoices are due in 30 days.";
    const std::string otherAnswer = "Workflow context: task-2\nQuestion: Which plan field?\nAnswer: Tier";
    holdMemory(fixtures::memoryWithFacts(
        {
            fixtures::workflowAnswer("answer", question, "Plan", "task-1"),
            answerBinding("binding", question, "task-1"),
            answerBinding("other-binding", question, "task-2"),
        },
        kept + "\n\nWorkflow context: task-1\nQuestion: Which plan field?\nAnswer: Plan\n\n" + otherAnswer));
    model->removeBusinessFact("answer");
    EXPECT_EQ(model->state().businessMemory->notes, kept + "\n\n" + otherAnswer);
    std::vector<std::string> left;
    for (const BusinessFact& fact : facts())
        left.push_back(fact.id);
    EXPECT_EQ(left, std::vector<std::string>{"other-binding"});
}

TEST_F(AppModelBusinessKnowledgeTest, ClearingEmptiesTheGuideCacheAndEmptyNotesKeepFacts)
{
    holdMemory(fixtures::memoryWithFacts(
        {fixtures::ownerRule("rule", "k1", "Invoices go out on Fridays", {"Stripe"})}, "Some notes"));
    const auto cache = store->directory() / "setup-checkpoints";
    std::filesystem::create_directories(cache);
    fixtures::writeTextFile(cache / "entry.json", "{}");

    model->saveBusinessMemory(std::string());
    ASSERT_TRUE(model->state().businessMemory) << "facts remain, so the memory stays";
    EXPECT_EQ(model->state().businessMemory->notes, "");

    model->clearBusinessKnowledge();
    EXPECT_FALSE(model->state().businessMemory);
    EXPECT_FALSE(store->load().businessMemory);
    EXPECT_TRUE(!std::filesystem::exists(cache) || fixtures::namesIn(cache).empty());
}

TEST_F(AppModelBusinessKnowledgeTest, AFailedSaveLeavesTheStateAsItWas)
{
    holdMemory(
        fixtures::memoryWithFacts({fixtures::ownerRule("rule", "k1", "Invoices go out on Fridays", {"Stripe"})}));
    const std::uint64_t revision = model->stateRevision();
    store->onStorageQueue([&] { store->setWritable(false); });
    EXPECT_THROW(model->saveBusinessMemory(std::string("New notes")), std::exception);
    EXPECT_THROW(model->removeBusinessFact("rule"), std::exception);
    EXPECT_EQ(model->stateRevision(), revision);
    EXPECT_EQ(model->state().businessMemory->notes, "");
    EXPECT_THROW(model->saveBusinessMemory(std::string(6001, 'x')), AnalysisError) << "too long for the notes";
}

} // namespace
} // namespace skeinwell
