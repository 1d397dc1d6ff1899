#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Review/AutomaticSuggestions.hpp"
#include "SkeinwellCore/TaskMemory/TaskVersions.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::fieldRelationship;
using fixtures::toolRole;

WorkflowResult amountResult(std::string value)
{
    WorkflowResult result;
    result.kind = "field";
    result.destinationTool = "HubSpot";
    result.field = "Amount";
    result.value = std::move(value);
    result.requirement = "Set the amount of the deal";
    result.evidenceIDs = {"obs-2"};
    result.sourceInputs = std::vector<WorkflowResult::Input>{{"Stripe", "Total", {"obs-1"}}};
    return result;
}

// An invoice total copied into the CRM's deal; every version in these tests
// starts as this one.
Opportunity versionedTask()
{
    Opportunity suggestion = fixtures::groupedSuggestion({"Stripe", "HubSpot"},
        {toolRole("Stripe", "reference", {"Invoice", "Total"}, {"obs-1"}),
            toolRole("HubSpot", "destination", {"Deal name", "Amount"}, {"obs-2"}),
            toolRole("Gmail", "context", {"Subject"}, {"obs-3"})});
    suggestion.evidenceIDs = {"obs-1", "obs-2"};
    WorkflowGroup& group = *suggestion.workflow;
    group.task = "Copy paid invoice totals into deals";
    group.outcome = "Each deal shows the invoice amount";
    group.fieldRelationships = {fieldRelationship("Total", "120.00", "Amount", "120.00")};
    group.requiredResults = std::vector<WorkflowResult>{amountResult("120.00")};
    return suggestion;
}

WorkflowResult& firstResult(Opportunity& suggestion) { return suggestion.workflow->requiredResults->front(); }

// The deal's amount field under a French label, spelt as given, wherever a
// version names it: its mapping, its required result, the visible fields and
// the outcome.
void nameAmountField(Opportunity& suggestion, const std::string& label)
{
    suggestion.workflow->fieldRelationships[0].destinationField = label;
    firstResult(suggestion).field = label;
    (*suggestion.workflow->toolRoles)[1].visibleFields[1] = label;
    suggestion.workflow->outcome = "Each deal shows the invoice " + label;
}

TEST(TaskVersionsTest, ResultSignatures)
{
    Opportunity suggestion = versionedTask();
    firstResult(suggestion).field = " AMOUNT ";
    firstResult(suggestion).sourceInputs->push_back({"Sheets", "Customer  Name", {"obs-1"}});
    WorkflowResult content = amountResult("Paid  in Full");
    content.kind = "content";
    content.destinationTool = "Google Sheets";
    content.field = "Notes";
    content.requirement = "Say  WHEN it was paid";
    content.sourceInputs.reset();
    suggestion.workflow->requiredResults->push_back(content);
    suggestion.workflow->unresolvedResults = std::vector<std::string>{"Deal  Stage"};
    EXPECT_EQ(TaskVersions::results(suggestion),
        (std::set<std::string>{"field|hubspot|amount|120.00||google sheets:customer name,stripe:total",
            "content|google sheets|notes|Paid in Full|say when it was paid|", "unresolved:deal stage"}));

    suggestion.workflow.reset();
    EXPECT_TRUE(TaskVersions::results(suggestion).empty());
}

TEST(TaskVersionsTest, HasNewInformation)
{
    const struct {
        std::string name;
        std::function<void(Opportunity& existing, Opportunity& candidate)> change;
        bool isNew;
    } cases[] = {
        {"the same version", [](Opportunity&, Opportunity&) {}, false},
        {"an added rule",
            [](Opportunity&, Opportunity& c) {
                c.workflow->fieldRelationships.push_back(fieldRelationship("Customer", "Ada", "Contact", "Ada"));
            },
            true},
        {"a result with another value", [](Opportunity&, Opportunity& c) { firstResult(c).value = "150.00"; }, true},
        {"a result with another source input",
            [](Opportunity&, Opportunity& c) {
                firstResult(c).sourceInputs->push_back({"Stripe", "Customer", {"obs-1"}});
            },
            true},
        {"a reworded requirement of a field result",
            [](Opportunity&, Opportunity& c) { firstResult(c).requirement = "Write the invoice total"; }, false},
        {"a reworded requirement of a content result",
            [](Opportunity& e, Opportunity& c) {
                firstResult(e).kind = "content";
                firstResult(c).kind = "content";
                firstResult(c).requirement = "Write the invoice total";
            },
            true},
        {"an unresolved result",
            [](Opportunity&, Opportunity& c) { c.workflow->unresolvedResults = std::vector<std::string>{"Stage"}; },
            true},
        {"required results where there were none, even an empty list",
            [](Opportunity& e, Opportunity& c) {
                e.workflow->requiredResults.reset();
                c.workflow->requiredResults = std::vector<WorkflowResult>{};
            },
            true},
        {"neither has required results",
            [](Opportunity& e, Opportunity& c) {
                e.workflow->requiredResults.reset();
                c.workflow->requiredResults.reset();
            },
            false},
        {"a new visible field",
            [](Opportunity&, Opportunity& c) { (*c.workflow->toolRoles)[1].visibleFields.push_back("Stage"); }, true},
        {"a new field of a context role",
            [](Opportunity&, Opportunity& c) { (*c.workflow->toolRoles)[2].visibleFields.push_back("From"); }, false},
        {"a new field of a save dialog",
            [](Opportunity&, Opportunity& c) {
                c.workflow->toolRoles->push_back(toolRole("File Save Dialog", "destination", {"File name"}, {}));
            },
            true},
        // With two destination tools, only the mapping's evidence says which
        // one it writes; the rule text stays the same.
        {"a mapping now placed in one destination tool",
            [](Opportunity& e, Opportunity& c) {
                e.workflow->toolRoles->push_back(toolRole("Pipedrive", "destination", {}, {"obs-4"}));
                c.workflow->toolRoles->push_back(toolRole("Pipedrive", "destination", {}, {"obs-4"}));
                c.workflow->fieldRelationships[0].destinationEvidenceIDs = {"obs-2"};
            },
            true},
        {"a settled question", [](Opportunity& e, Opportunity&) { e.needsClarification = true; }, true},
        {"a new question", [](Opportunity&, Opportunity& c) { c.needsClarification = true; }, false},
        {"a reworded outcome",
            [](Opportunity&, Opportunity& c) { c.workflow->outcome = "Every deal shows the invoice amount"; }, false},
        {"an outcome sharing too few words",
            [](Opportunity&, Opportunity& c) { c.workflow->outcome = "Totals reach the CRM"; }, true},
        {"an empty outcome", [](Opportunity&, Opportunity& c) { c.workflow->outcome.clear(); }, false},
        {"an outcome where the existing version had no group",
            [](Opportunity& e, Opportunity& c) {
                e.workflow.reset();
                c.workflow->fieldRelationships.clear();
                c.workflow->requiredResults.reset();
                c.workflow->toolRoles->clear();
            },
            true},
        {"a candidate that only drops items",
            [](Opportunity&, Opportunity& c) {
                c.workflow->fieldRelationships.clear();
                c.workflow->requiredResults->clear();
                (*c.workflow->toolRoles)[1].visibleFields = {"Deal name"};
                c.workflow->outcome = "Each deal shows the invoice  amount";
            },
            false},
        {"a candidate without a group", [](Opportunity&, Opportunity& c) { c.workflow.reset(); }, false},
        {"the same texts with an accent encoded decomposed",
            [](Opportunity& e, Opportunity& c) {
                nameAmountField(e, "Montant d\xC3\xA9" "but");
                nameAmountField(c, "Montant de\xCC\x81" "but");
            },
            false},
    };
    for (const auto& c : cases) {
        Opportunity existing = versionedTask();
        Opportunity candidate = versionedTask();
        c.change(existing, candidate);
        EXPECT_EQ(TaskVersions::hasNewInformation(existing, candidate), c.isNew) << c.name;
    }
}

std::vector<std::string> ruleTexts(const Opportunity& suggestion)
{
    std::vector<std::string> texts;
    for (const FieldRelationship& relationship : suggestion.workflow->fieldRelationships)
        texts.push_back(AutomaticSuggestions::fieldRule(relationship));
    return texts;
}

TEST(TaskVersionsTest, PreserveEstablishedFacts)
{
    const std::string established = "total|120.00|amount|120.00";
    const std::string customer = "customer|Ada|contact|Ada";
    const struct {
        std::string name;
        std::function<void(Opportunity& candidate)> change;
        std::string outcome;
        std::vector<std::string> rules;
        std::optional<std::vector<std::string>> resultValues;
        std::optional<std::vector<std::string>> unresolved;
    } cases[] = {
        {"a repeated mapping is not added twice", [](Opportunity&) {}, "Each deal shows the invoice amount",
            {established}, std::vector<std::string>{"120.00"}, std::nullopt},
        {"a similar outcome takes the established wording",
            [](Opportunity& c) { c.workflow->outcome = "Every deal shows the invoice amount"; },
            "Each deal shows the invoice amount", {established}, std::vector<std::string>{"120.00"}, std::nullopt},
        {"another outcome stays", [](Opportunity& c) { c.workflow->outcome = "Totals reach the CRM"; },
            "Totals reach the CRM", {established}, std::vector<std::string>{"120.00"}, std::nullopt},
        {"mappings and results are carried over to a candidate without results",
            [](Opportunity& c) {
                c.workflow->fieldRelationships = {fieldRelationship("Customer", "Ada", "Contact", "Ada")};
                c.workflow->requiredResults.reset();
                c.workflow->unresolvedResults = std::vector<std::string>{"Stage"};
            },
            "Each deal shows the invoice amount", {customer, established}, std::vector<std::string>{"120.00"},
            std::nullopt},
        {"a mapping the candidate's results still set is kept",
            [](Opportunity& c) {
                c.workflow->fieldRelationships = {fieldRelationship("Customer", "Ada", "Contact", "Ada")};
            },
            "Each deal shows the invoice amount", {customer, established}, std::vector<std::string>{"120.00"},
            std::nullopt},
        {"a mapping of the same fields replaces it",
            [](Opportunity& c) {
                c.workflow->fieldRelationships = {fieldRelationship("TOTAL", "99.00", " amount", "99.00")};
                c.workflow->requiredResults.reset();
            },
            "Each deal shows the invoice amount", {"total|99.00|amount|99.00"}, std::vector<std::string>{"120.00"},
            std::nullopt},
        {"results that set another value drop it",
            [](Opportunity& c) {
                c.workflow->fieldRelationships.clear();
                firstResult(c).value = "150.00";
            },
            "Each deal shows the invoice amount", {}, std::vector<std::string>{"150.00"}, std::nullopt},
        {"an empty result list is kept and keeps nothing",
            [](Opportunity& c) {
                c.workflow->fieldRelationships.clear();
                c.workflow->requiredResults->clear();
            },
            "Each deal shows the invoice amount", {}, std::vector<std::string>{}, std::nullopt},
    };
    for (const auto& c : cases) {
        Opportunity existing = versionedTask();
        existing.workflow->unresolvedResults = std::vector<std::string>{"Owner"};
        Opportunity candidate = versionedTask();
        candidate.workflow->task = "Move invoice totals";
        c.change(candidate);
        const bool tookResults = !candidate.workflow->requiredResults.has_value();
        TaskVersions::preserveEstablishedFacts(existing, candidate);

        const WorkflowGroup& group = *candidate.workflow;
        EXPECT_EQ(group.task, "Copy paid invoice totals into deals") << c.name;
        EXPECT_EQ(group.outcome, c.outcome) << c.name;
        EXPECT_EQ(ruleTexts(candidate), c.rules) << c.name;
        std::optional<std::vector<std::string>> values;
        if (group.requiredResults) {
            values.emplace();
            for (const WorkflowResult& result : *group.requiredResults)
                values->push_back(result.value);
        }
        EXPECT_EQ(values, c.resultValues) << c.name;
        // The unresolved results come with the established results only.
        if (tookResults)
            EXPECT_EQ(group.unresolvedResults, std::vector<std::string>{"Owner"}) << c.name;
        else
            EXPECT_EQ(group.unresolvedResults, c.unresolved) << c.name;
    }
}

TEST(TaskVersionsTest, PreserveEstablishedFactsNeedsBothGroups)
{
    Opportunity existing = versionedTask();
    Opportunity candidate = versionedTask();
    candidate.workflow->task = "Move invoice totals";
    existing.workflow.reset();
    TaskVersions::preserveEstablishedFacts(existing, candidate);
    EXPECT_EQ(candidate.workflow->task, "Move invoice totals");

    Opportunity bare = versionedTask();
    bare.workflow.reset();
    TaskVersions::preserveEstablishedFacts(versionedTask(), bare);
    EXPECT_FALSE(bare.workflow.has_value());
}

} // namespace
} // namespace skeinwell
