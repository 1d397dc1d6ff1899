#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/ObservationFixtures.hpp"

namespace skeinwell {
namespace {

using Fact = BusinessFact;
using Strings = std::vector<std::string>;
using fixtures::observedHint;
using fixtures::ownerRule;

// Notes with one example of every statement rule, and facts of every group.
BusinessMemory contextFixture()
{
    const std::string notes =
        // Two sentences linked by a continuation; a chain that only becomes
        // relevant through a confirmed fact; an unrelated tool.
        "Stripe stores the customer id. It is linked to Mailchimp.\n"
        "Mailchimp keeps the tags per contact.\n"
        "Sheets has one row per charge.\n"
        "Webflow has a blog collection.\n"
        "Opsxio holds the ledger. Ops.io holds the ledger.\n\n"
        // A heading line ending with a colon.
        "Use these steps for Stripe:\n"
        "- Stripe holds the invoice number.\n\n"
        // A bulleted negated storage sentence, a hedge, history, a sentence
        // without a tool.
        "\u2022 The refund reason is not stored in Stripe.\n"
        "Stripe might hold the VAT id.\n"
        "Previously we used Stripe for invoices. Stripe holds old data.\n"
        "Refunds has a reason code.\n\n"
        "Workflow context: task-1\nQuestion: Which plan?\nYour answer: Pro\n\n"
        "Workflow context: task-2\nQuestion: Which plan?\nYour answer: Basic\n\n"
        "Question: Untied?\nYour answer: yes\n\n"
        "Workflow context: task-1\nQuestion: which  currency?\nYour answer: EUR";

    Fact binding = fixtures::workflowAnswer("b-1", "Which currency?", "EUR", "task-1", 300);
    binding.key += "-input-r1";
    binding.tools = {"Mailchimp", "Stripe"};
    binding.accountScope = "mine";
    binding.inputBinding = Fact::InputBinding{"r1", "Mailchimp", "Currency", "Stripe", "Currency"};
    Fact otherScope = ownerRule("r-3", "scoped", "Stripe holds scoped data.", {"Stripe"});
    otherScope.accountScope = "other";
    Fact untiedAnswer = fixtures::workflowAnswer("a-2", "Untied?", "yes", "task-1");
    untiedAnswer.workflowID.reset();
    return fixtures::memoryWithFacts(
        {
            ownerRule("r-1", "charge row", "Stripe links each charge to a Sheets row.", {"Stripe"}, 100),
            ownerRule("r-2", "blog", "Webflow stores posts.", {"Webflow"}, 100),
            observedHint("h-1", "coupon", "Stripe shows a Coupon field", {"Stripe"}, {"e-1"}, 100),
            fixtures::workflowAnswer("a-1", "Which currency?", "EUR", "task-1", 200),
            binding,
            otherScope,
            untiedAnswer,
        },
        notes);
}

Strings idsOf(const std::vector<Fact>& facts)
{
    Strings ids;
    for (const Fact& fact : facts)
        ids.push_back(fact.id);
    return ids;
}

TEST(BusinessMemoryContext, SelectsStatementsAnswersAndFactsForTheWorkflowTools)
{
    const Strings tools = {"Stripe", "Ops.io", "Make", "make.com"};
    const BusinessMemory::Context context = contextFixture().scopedContext("task-1", tools, std::string("mine"));
    EXPECT_EQ(context.supportingFacts, (Strings{
                                           "Stripe stores the customer id.",
                                           "It is linked to Mailchimp.",
                                           "Mailchimp keeps the tags per contact.",
                                           "Sheets has one row per charge.",
                                           "Ops.io holds the ledger.",
                                           "\u2022 The refund reason is not stored in Stripe.",
                                           "Stripe links each charge to a Sheets row.",
                                       }));
    EXPECT_EQ(context.historicalNotes, (Strings{
                                           "Use these steps for Stripe:",
                                           "- Stripe holds the invoice number.",
                                           "Stripe might hold the VAT id.",
                                           "Previously we used Stripe for invoices. Stripe holds old data.",
                                           "Refunds has a reason code.",
                                           "Unconfirmed observation: Stripe shows a Coupon field",
                                       }));
    EXPECT_EQ(context.workflowAnswers, (Strings{
                                           "Workflow context: task-1\nQuestion: Which plan?\nYour answer: Pro",
                                           "Question: Which currency?\nYour answer: EUR",
                                       }));
    EXPECT_EQ(idsOf(context.confirmedFacts), (Strings{"r-1", "a-1", "b-1"}));
    EXPECT_EQ(context.requirementsContext(),
        "Business/schema context (supporting facts only; do not replace the selected task's outcomes):\n"
        "Stripe stores the customer id.\nIt is linked to Mailchimp.\nMailchimp keeps the tags per contact.\n"
        "Sheets has one row per charge.\nOps.io holds the ledger.\n\u2022 The refund reason is not stored in Stripe.\n"
        "Stripe links each charge to a Sheets row.\n\n"
        "Owner's answers for this workflow only:\n"
        "Workflow context: task-1\nQuestion: Which plan?\nYour answer: Pro\n\n"
        "Question: Which currency?\nYour answer: EUR");
}

TEST(BusinessMemoryContext, PlatformOnlyWorkflowGetsItsAnswersOnly)
{
    const Strings tools = {"Make", "ZAPIER"};
    const BusinessMemory::Context context = contextFixture().scopedContext("task-1", tools, std::string("mine"));
    EXPECT_TRUE(context.supportingFacts.empty());
    EXPECT_TRUE(context.historicalNotes.empty());
    EXPECT_EQ(context.workflowAnswers.size(), 2u);
    EXPECT_EQ(idsOf(context.confirmedFacts), (Strings{"a-1", "b-1"}));
    EXPECT_EQ(context.requirementsContext().rfind("Owner's answers for this workflow only:\n", 0), 0u);

    // Without a scope the scoped binding does not apply; an answer paragraph
    // whose fact was replaced is still not listed from the notes.
    BusinessMemory replaced = contextFixture();
    replaced.facts->at(3).status = Fact::Status::superseded;
    const BusinessMemory::Context unscoped = replaced.scopedContext("task-1", tools, std::nullopt);
    EXPECT_EQ(unscoped.workflowAnswers, (Strings{"Workflow context: task-1\nQuestion: Which plan?\nYour answer: Pro"}));
    EXPECT_TRUE(unscoped.confirmedFacts.empty());
    EXPECT_EQ(BusinessMemory{}.scopedContext("task-1", tools, std::nullopt).requirementsContext(), "");
}

TEST(BusinessMemoryContext, OneFactPerIdentityWithConfirmedKnowledgeWinning)
{
    const Strings tools = {"Stripe"};
    const auto supporting = [&](std::vector<Fact> facts, std::optional<std::string> scope = std::nullopt) {
        const BusinessMemory memory = fixtures::memoryWithFacts(std::move(facts));
        const BusinessMemory::Context context = memory.scopedContext("", tools, scope);
        Strings all = context.supportingFacts;
        all.insert(all.end(), context.historicalNotes.begin(), context.historicalNotes.end());
        return all;
    };
    EXPECT_EQ(supporting({ownerRule("b", "K", "Stripe holds old.", {"Stripe"}, 100),
                  ownerRule("a", "k", "Stripe holds new.", {"Stripe"}, 200)}),
        (Strings{"Stripe holds new."}));
    EXPECT_EQ(supporting({ownerRule("a", "k", "Stripe holds A.", {"Stripe"}, 100),
                  ownerRule("b", "k", "Stripe holds B.", {"Stripe"}, 100)}),
        (Strings{"Stripe holds B."})); // equal times: the larger id comes later and wins
    EXPECT_EQ(supporting({ownerRule("a", "k", "Stripe holds the rule.", {"Stripe"}, 100),
                  observedHint("b", "k", "Stripe shows the hint", {"Stripe"}, {"e"}, 200)}),
        (Strings{"Stripe holds the rule."}));
    EXPECT_EQ(supporting({observedHint("a", "k", "Stripe shows the hint", {"Stripe"}, {"e"}, 100),
                  ownerRule("b", "k", "Stripe holds the rule.", {"Stripe"}, 200)}),
        (Strings{"Stripe holds the rule."}));

    Fact scoped = ownerRule("s", "k2", "Stripe holds scoped.", {"Stripe"});
    scoped.accountScope = "mine";
    EXPECT_EQ(supporting({scoped}), Strings{});
    EXPECT_EQ(supporting({scoped}, std::string("other")), Strings{});
    EXPECT_EQ(supporting({scoped}, std::string("mine")), (Strings{"Stripe holds scoped."}));
    // An owner rule about an unrelated tool is listed nowhere.
    EXPECT_EQ(supporting({ownerRule("w", "k3", "Webflow holds posts.", {"Webflow"})}), Strings{});
}

TEST(BusinessMemoryContext, RecognitionContextKeepsWhatFitsTheBudget)
{
    const auto statement = [](std::size_t bytes) {
        const std::string head = "Stripe holds ";
        return head + std::string(bytes - head.size(), 'x');
    };
    const BusinessMemory memory = fixtures::memoryWithFacts({
        ownerRule("f-1", "a", statement(3000), {"Stripe"}),
        ownerRule("f-2", "b", statement(600), {"Stripe"}),
        ownerRule("f-3", "c", statement(200), {"Stripe"}),
        ownerRule("f-4", "d", "Stripe holds billing@example.com", {"Stripe"}),
    });
    const std::vector<Activity> entries = {
        fixtures::storedObservation("o-1", "2026-01-01T10:00:00Z", "Stripe", "org.example.stripe", "Payments", "Charges"),
    };
    EXPECT_EQ(memory.recognitionContext(entries, "mine"), statement(3000) + "\n" + statement(200) + "\nStripe holds [EMAIL]");
    EXPECT_EQ(memory.recognitionContext({}, "mine"), "");
}

TEST(BusinessMemoryContext, NotesOnlyContextTakesNamedParagraphsAndTheWorkflowsAnswers)
{
    const BusinessMemory memory{
        .notes = "Google Sheets has a row per order.\n\nMake runs hourly.\n\nWorkflow context: task-1\nQuestion: Q?\n"
                 "Your answer: A\n\nWorkflow context: task-2\nQuestion: Q?\nYour answer: B\n\nQuestion: Sheets?\n"
                 "Your answer: yes\n\nSpreadsheets are elsewhere.",
        .updatedAt = Date{0},
    };
    const Strings sheets = {"sheets", "Make"};
    EXPECT_EQ(memory.context("task-1", sheets),
        "Google Sheets has a row per order.\n\nWorkflow context: task-1\nQuestion: Q?\nYour answer: A");
    const Strings platforms = {"make", "Zapier", "n8n"};
    EXPECT_EQ(memory.context("task-1", platforms), "Workflow context: task-1\nQuestion: Q?\nYour answer: A");
    const Strings metacharacters = {"Sheet.", "(order"};
    EXPECT_EQ(memory.context("task-9", metacharacters), "");
}

} // namespace
} // namespace skeinwell
