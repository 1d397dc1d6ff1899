#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "SkeinwellCore/TaskMemory/TaskMatching.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::fieldRelationship;
using fixtures::invoiceCopying;
using fixtures::toolRole;
using Texts = std::set<std::string>;

TEST(TaskMatchingTest, WordListsAreComplete)
{
    EXPECT_EQ(std::size(TaskMatching::commonWords), 21u);
    EXPECT_EQ(std::size(TaskMatching::genericTerms), 30u);
    EXPECT_EQ(Texts(std::begin(TaskMatching::commonWords), std::end(TaskMatching::commonWords)).size(), 21u);
    EXPECT_EQ(Texts(std::begin(TaskMatching::genericTerms), std::end(TaskMatching::genericTerms)).size(), 30u);
}

TEST(TaskMatchingTest, WordsAndTerms)
{
    const struct {
        std::string text;
        Texts words;
        Texts terms;
    } cases[] = {
        {"Copy the order ID from Stripe into HubSpot", {"copy", "order", "stripe", "into", "hubspot"},
            {"copy", "order", "stripe", "into", "hubspot"}},
        {"e-mail", {"mail"}, {"mail"}},
        {"Q4-2024 report", {"2024", "report"}, {"2024", "report"}},
        {"Manual WORKFLOW details, Information", {}, {}},
        // A combining accent belongs to its letter: one word, counted in
        // characters, not bytes ("ne\u0301" is two characters), and kept
        // composed, so both encodings give the same word.
        {"cafe\xCC\x81 ne\xCC\x81", {"caf\xC3\xA9"}, {"caf\xC3\xA9"}},
        {"Ärger über Straße", {"ärger", "über", "straße"}, {"ärger", "über", "straße"}},
        // Generic terms go first; then a final plural "s" goes from terms of
        // more than three characters, never from "ss".
        {"invoices invoice", {"invoices", "invoice"}, {"invoice"}},
        {"address bus class", {"address", "bus", "class"}, {"address", "bus", "class"}},
        {"Visible fields of the new saved output", {"visible", "fields", "new", "saved", "output"}, {}},
        {"outputs notes", {"outputs", "notes"}, {"output", "note"}},
        {"sébs", {"sébs"}, {"séb"}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TaskMatching::words(c.text), c.words) << c.text;
        EXPECT_EQ(TaskMatching::terms(c.text), c.terms) << c.text;
    }
}

TEST(TaskMatchingTest, RulesNormaliseFieldsAndCompactValues)
{
    EXPECT_EQ(WorkflowRequirements::compact("  Order \n ID "), "Order ID");

    Opportunity suggestion = invoiceCopying();
    suggestion.workflow->fieldRelationships = {fieldRelationship(" Order  ID", "A-1", "Deal Name", "A-1 "),
        fieldRelationship("Client\tName", " Ada  Lovelace", "CONTACT", "Ada Lovelace"),
        fieldRelationship("Order ID", "A-1", "deal name", "A-1")};
    EXPECT_EQ(TaskMatching::rules(suggestion),
        (Texts{"order id|A-1|deal name|A-1", "client name|Ada Lovelace|contact|Ada Lovelace"}));

    suggestion.workflow.reset();
    EXPECT_TRUE(TaskMatching::rules(suggestion).empty());
}

TEST(TaskMatchingTest, CompatibleRules)
{
    const FieldRelationship orderToName = fieldRelationship("Order ID", "A-1", "Deal Name", "A-1");
    const struct {
        std::string name;
        std::vector<FieldRelationship> a;
        std::vector<FieldRelationship> b;
        bool compatible;
    } cases[] = {
        {"same source to another destination field", {orderToName},
            {fieldRelationship("order id", "A-1", "Deal Amount", "A-1")}, false},
        {"same source to another destination value", {orderToName},
            {fieldRelationship("Order ID", "A-1", "Deal Name", "A-2")}, false},
        {"a mapping from another source is added", {orderToName},
            {orderToName, fieldRelationship("Customer", "Ada", "Contact", "Ada")}, true},
        {"the same source value written differently is another source", {orderToName},
            {fieldRelationship("Order ID", "a-1", "Deal Amount", "A-1")}, true},
        {"b's rules are all among a's", {orderToName, fieldRelationship("Customer", "Ada", "Contact", "Ada")},
            {orderToName}, true},
        {"a rule with more than four pieces never clashes", {orderToName},
            {fieldRelationship("Order ID", "A-1", "Deal|Name", "A-1")}, true},
        {"nothing to compare", {}, {orderToName}, true},
    };
    for (const auto& c : cases) {
        Opportunity a = invoiceCopying();
        Opportunity b = invoiceCopying();
        a.workflow->fieldRelationships = c.a;
        b.workflow->fieldRelationships = c.b;
        EXPECT_EQ(TaskMatching::compatibleRules(a, b), c.compatible) << c.name;
    }
    // Not symmetric: only what b adds is checked against a.
    Opportunity a = invoiceCopying();
    Opportunity b = invoiceCopying();
    a.workflow->fieldRelationships = {orderToName, fieldRelationship("Order ID", "A-1", "Deal Amount", "A-1")};
    b.workflow->fieldRelationships = {orderToName};
    EXPECT_TRUE(TaskMatching::compatibleRules(a, b));
    EXPECT_FALSE(TaskMatching::compatibleRules(b, a));
}

TEST(TaskMatchingTest, Similar)
{
    const struct {
        std::string x;
        std::string y;
        bool similar;
    } cases[] = {
        {"Send invoice", "send   invoice", true},
        {"Send monthly invoice to client", "Send invoice to client", true}, // 3 of at most 4 words
        {"Send monthly invoice to client today", "Send invoice to client", true}, // 3 of 5
        {"Send monthly invoice to client today please", "Send invoice to client", false}, // 3 of 6
        {"Send monthly invoice", "send invoice", true}, // 2 of 3 words: 0.67
        {"Send invoice", "Mail invoice", false}, // one shared word is never enough
        {"", "", false}, {"  ", "\n", false}, {"to the", "to the", true}, // normalised equality needs no words
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TaskMatching::similar(c.x, c.y), c.similar) << c.x << " / " << c.y;
        EXPECT_EQ(TaskMatching::similar(c.y, c.x), c.similar) << c.y << " / " << c.x;
    }
}

TEST(TaskMatchingTest, RolesLeaveOutContextAndDialogs)
{
    const Opportunity suggestion = fixtures::groupedSuggestion({"Google Sheets", "Gmail"},
        {toolRole("Gmail", "context"), toolRole("Google Sheets", "Destination"),
            toolRole("Google Sheets: Orders", "reference"), toolRole("File Save Dialog", "destination"),
            toolRole("Notion", "Context")});
    EXPECT_EQ(TaskMatching::roles(suggestion),
        (Texts{"google sheets:destination", "google sheets:reference", "notion:context"}));

    Opportunity withoutRoles = suggestion;
    withoutRoles.workflow->toolRoles.reset();
    EXPECT_TRUE(TaskMatching::roles(withoutRoles).empty());
    withoutRoles.workflow.reset();
    EXPECT_TRUE(TaskMatching::roles(withoutRoles).empty());
}

void setTexts(Opportunity& suggestion, std::string task, std::string outcome)
{
    suggestion.workflow->task = std::move(task);
    suggestion.workflow->outcome = std::move(outcome);
}

TEST(TaskMatchingTest, SameObservedTask)
{
    const ObservationIDViews retainingFirst = {"obs-1"};
    const struct {
        std::string name;
        std::function<void(Opportunity& a, Opportunity& b)> change;
        const ObservationIDViews* retaining;
        bool same;
    } cases[] = {
        {"the same suggestion", [](Opportunity&, Opportunity&) {}, nullptr, true},
        {"no group", [](Opportunity&, Opportunity& b) { b.workflow.reset(); }, nullptr, false},
        {"another destination tool",
            [](Opportunity&, Opportunity& b) { (*b.workflow->toolRoles)[1].tool = "Pipedrive"; }, nullptr, false},
        {"a role written 'both' stands in for a missing destination",
            [](Opportunity&, Opportunity& b) { (*b.workflow->toolRoles)[1].role = "both"; }, nullptr, true},
        {"a role written 'Destination' is no destination",
            [](Opportunity& a, Opportunity& b) {
                (*a.workflow->toolRoles)[1].role = "Destination";
                (*b.workflow->toolRoles)[1].role = "Destination";
            },
            nullptr, false},
        {"a save dialog is no destination tool",
            [](Opportunity&, Opportunity& b) {
                b.workflow->toolRoles->push_back(toolRole("File Save Dialog", "destination"));
            },
            nullptr, true},
        {"one shared observation",
            [](Opportunity&, Opportunity& b) {
                b.evidenceIDs = {"obs-1"};
                b.workflow->toolRoles->clear();
                b.workflow->toolRoles->push_back(
                    toolRole("HubSpot", "destination", {"Deal name", "Amount", "Close date"}, {"obs-9"}));
            },
            nullptr, false},
        {"evidence outside the retained set does not count", [](Opportunity&, Opportunity&) {}, &retainingFirst, false},
        {"five shared terms are never enough",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo charlie", "delta echo");
                setTexts(b, "alpha bravo charlie", "delta echo");
            },
            nullptr, false},
        {"six shared terms",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo charlie", "delta echo foxtrot");
                setTexts(b, "alpha bravo charlie", "delta echo foxtrot");
            },
            nullptr, true},
        {"a plural is the same term",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo invoices", "delta echo foxtrot");
                setTexts(b, "alpha bravo invoice", "delta echo foxtrot");
            },
            nullptr, true},
        {"tool names are not terms of the task",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo stripe", "delta echo foxtrot");
                setTexts(b, "alpha bravo stripe", "delta echo foxtrot");
                b.tools.push_back("Foxtrot");
            },
            nullptr, false},
        {"six shared of twenty is 30 %",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo charlie one1 two2 three3 four4 five5 six6 seven7",
                    "delta echo foxtrot eight8 nine9 ten10 eleven11 twelve12 thirteen13 fourteen14");
                setTexts(b, "alpha bravo charlie aa1 bb2 cc3 dd4 ee5 ff6 gg7",
                    "delta echo foxtrot hh8 ii9 jj10 kk11 ll12 mm13 nn14");
            },
            nullptr, true},
        {"six shared of twenty-one is below 30 %",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo charlie one1 two2 three3 four4 five5 six6 seven7",
                    "delta echo foxtrot eight8 nine9 ten10 eleven11 twelve12 thirteen13 fourteen14 fifteen15");
                setTexts(b, "alpha bravo charlie aa1 bb2 cc3 dd4 ee5 ff6 gg7",
                    "delta echo foxtrot hh8 ii9 jj10 kk11 ll12 mm13 nn14 oo15");
            },
            nullptr, false},
        {"tasks share one term",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo charlie", "delta echo foxtrot golf");
                setTexts(b, "alpha xray yankee", "delta echo foxtrot golf bravo charlie");
            },
            nullptr, false},
        {"outcomes share one term",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "alpha bravo charlie golf", "delta echo foxtrot");
                setTexts(b, "alpha bravo charlie golf echo foxtrot", "delta xray yankee");
            },
            nullptr, false},
        {"destination fields share two terms",
            [](Opportunity&, Opportunity& b) {
                (*b.workflow->toolRoles)[1].visibleFields = {"Deal name", "Stage"};
            },
            nullptr, false},
        {"destination fields share three terms of many",
            [](Opportunity&, Opportunity& b) {
                (*b.workflow->toolRoles)[1].visibleFields = {"Deal name", "Close", "Stage", "Pipeline", "Owner"};
            },
            nullptr, true},
    };
    for (const auto& c : cases) {
        Opportunity a = invoiceCopying();
        Opportunity b = invoiceCopying();
        c.change(a, b);
        EXPECT_EQ(TaskMatching::sameObservedTask(a, b, c.retaining), c.same) << c.name;
    }
}

TEST(TaskMatchingTest, SameTask)
{
    const struct {
        std::string name;
        std::function<void(Opportunity& a, Opportunity& b)> change;
        bool same;
    } cases[] = {
        {"without groups",
            [](Opportunity& a, Opportunity& b) {
                a.workflow.reset();
                b.workflow.reset();
            },
            false},
        // Texts too far apart for the later tests; the observed work decides.
        {"the same observed work with a shared word in task and outcome",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "Copy paid invoices", "Deals are current");
                setTexts(b, "Record invoices paid yesterday", "Pipeline deals updated");
            },
            true},
        {"the same observed work with no shared outcome word",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "Copy paid invoices", "Deals are current");
                setTexts(b, "Record invoices paid yesterday", "Pipeline updated");
            },
            false},
        {"another rule added, so the work no longer decides",
            [](Opportunity& a, Opportunity& b) {
                setTexts(a, "Copy paid invoices", "Deals are current");
                setTexts(b, "Record invoices paid yesterday", "Pipeline deals updated");
                b.workflow->fieldRelationships.push_back(fieldRelationship("Customer", "Ada", "Contact", "Ada"));
            },
            false},
        {"a clashing rule despite everything else",
            [](Opportunity&, Opportunity& b) {
                b.workflow->fieldRelationships.push_back(fieldRelationship("Total", "120.00", "Deal name", "120.00"));
            },
            false},
        {"the same roles and similar texts without shared evidence",
            [](Opportunity&, Opportunity& b) {
                b.evidenceIDs = {"obs-7"};
                b.workflow->candidateIDs.clear();
                for (ToolRole& role : *b.workflow->toolRoles)
                    role.evidenceIDs.clear();
                (*b.workflow->toolRoles)[1].role = "Destination";
                b.workflow->toolRoles->push_back(toolRole("Gmail", "context"));
                setTexts(b, "copy  paid invoice totals into deals", "Each deal shows its customer amount");
            },
            true},
        {"no tool roles, even with the same texts",
            [](Opportunity& a, Opportunity& b) {
                a.workflow->toolRoles->clear();
                b.workflow->toolRoles->clear();
            },
            false},
        {"other roles, but the same destination, evidence and terms",
            [](Opportunity&, Opportunity& b) {
                b.workflow->toolRoles->push_back(toolRole("Slack", "reference"));
                b.workflow->candidateIDs = {"c8", "c9"};
            },
            true},
    };
    for (const auto& c : cases) {
        Opportunity a = invoiceCopying();
        Opportunity b = invoiceCopying();
        c.change(a, b);
        EXPECT_EQ(TaskMemory::sameTask(a, b, nullptr), c.same) << c.name;
    }
}

} // namespace
} // namespace skeinwell
