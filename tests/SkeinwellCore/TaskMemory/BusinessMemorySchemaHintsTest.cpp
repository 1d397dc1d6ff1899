#include <algorithm>

#include <gtest/gtest.h>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/TaskMemory/BusinessMemoryLearning.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

using Fact = BusinessFact;
using Strings = std::vector<std::string>;

const std::string hintScope = "scope-a";

Activity screenWith(std::string id, double at, std::string text, std::vector<ObservationControl> controls = {})
{
    Activity observation;
    observation.id = std::move(id);
    observation.timestamp = Date{at};
    observation.lastSeen = Date{at + 1000};
    observation.app = "Ledgerly";
    observation.title = "Ledgerly";
    observation.text = std::move(text);
    if (!controls.empty())
        observation.controls = std::move(controls);
    return observation;
}

// A workflow that reads Ledgerly (citing `ledgerlyEvidence`) and writes
// Crmly, with one required result fed by `inputs`.
Opportunity hintWorkflow(std::vector<WorkflowResult::Input> inputs, Strings ledgerlyEvidence = {"o1", "o2"})
{
    Opportunity item = fixtures::groupedSuggestion({"Ledgerly", "Crmly"},
        {fixtures::toolRole("Ledgerly", "reference", {}, std::move(ledgerlyEvidence)),
            fixtures::toolRole("Crmly", "destination", {}, {"o9"})});
    WorkflowResult result;
    result.kind = "field";
    result.destinationTool = "Crmly";
    result.field = "Company";
    result.sourceInputs = std::move(inputs);
    item.workflow->requiredResults = std::vector<WorkflowResult>{result};
    return item;
}

AnalysisResult reviewOf(std::vector<Opportunity> suggestions)
{
    return {.summary = "", .opportunities = std::move(suggestions)};
}

BusinessMemory learned(const AnalysisResult& result, const std::vector<Activity>& entries,
    const BusinessMemory& memory = {.notes = "", .updatedAt = Date{0}}, const std::string& scope = hintScope)
{
    return learningSchemaHints(memory, result, entries, scope, fixtures::sequentialFactIDs());
}

Strings hintStatements(const BusinessMemory& memory)
{
    Strings out;
    if (memory.facts)
        for (const Fact& fact : *memory.facts)
            out.push_back(fact.statement);
    return out;
}

std::string hintKey(std::string_view toolKey, std::string_view normalizedLabel)
{
    return "observed-field-" + Fact::digest(std::string(toolKey) + '\0' + std::string(normalizedLabel));
}

TEST(SchemaHints, LabelLineOnACitedScreenMakesOneTentativeHint)
{
    const std::vector<Activity> entries = {screenWith("o1", 300, "Invoice 7\nCompany: Acme"),
        screenWith("o2", 100, "Nothing here"), screenWith("o3", 50, "x")};
    const AnalysisResult result = reviewOf({hintWorkflow({{"Ledgerly", " Company ", {"o2", "o1", "o2"}}})});
    const BusinessMemory memory = learned(result, entries);
    ASSERT_TRUE(memory.facts);
    const Fact expected{
        .id = "id-1",
        .key = hintKey("ledgerly", "company"),
        .kind = Fact::Kind::observationHint,
        .statement = "Ledgerly has a field labelled \u201CCompany\u201D.",
        .tools = {"Ledgerly"},
        .accountScope = hintScope,
        .source = Fact::Source::observedSchema,
        .sourceReference = "Observed source field label",
        .evidenceIDs = {"o1", "o2"},
        .createdAt = Date{100},
        .lastConfirmedAt = Date{300},
        .status = Fact::Status::tentative,
    };
    EXPECT_EQ(*memory.facts, std::vector<Fact>{expected});

    const BusinessMemory unscoped{.notes = "kept", .updatedAt = Date{7}};
    EXPECT_EQ(learned(result, entries, unscoped, ""), unscoped);
}

TEST(SchemaHints, LabelMustHaveTheShapeOfAFieldAndBeShownAsOne)
{
    const auto control = [](std::string role, std::string label, std::optional<std::string> value) {
        ObservationControl shown;
        shown.role = std::move(role);
        shown.label = std::move(label);
        shown.value = std::move(value);
        return shown;
    };
    struct Case {
        std::string label;
        std::string text;
        std::vector<ObservationControl> controls;
        bool learned;
    };
    const Case cases[] = {
        {"Company", "company:", {}, true},
        {"Company", "  COMPANY \uFF1A Acme", {}, true},
        {"Company", "Name and Company: Acme", {}, false},
        {"Company", "Company Acme", {}, false},
        {"Order 2", "Order 2: 17", {}, false},
        {"Company:", "Company:: Acme", {}, false},
        {"Company/Org", "Company/Org: Acme", {}, false},
        {"Company.Name", "Company.Name: Acme", {}, false},
        {"Company-Name", "Company-Name: Acme", {}, true},
        {"Company_Name", "Company_Name: Acme", {}, true},
        {"Soci\u00E9t\u00E9", "soci\u00E9t\u00E9: Acme", {}, true},
        {"Region", "", {control("popup", "Region", "North")}, true},
        {"Region", "", {control("popup", " region ", "REGION")}, false},
        {"Region", "", {control("textField", "Region", std::nullopt)}, true},
        {"Region", "", {control("button", "Region", std::nullopt)}, false},
    };
    for (const Case& c : cases) {
        const std::vector<Activity> entries = {screenWith("o1", 10, c.text, c.controls)};
        const AnalysisResult result = reviewOf({hintWorkflow({{"Ledgerly", c.label, {"o1"}}})});
        EXPECT_EQ(hintStatements(learned(result, entries)).size(), c.learned ? 1u : 0u) << c.label << " / " << c.text;
    }
    // An observation withheld from review keeps no controls.
    std::vector<Activity> withheld = {screenWith("o1", 10, "", {control("popup", "Region", "North")})};
    withheld.front().app = "Bitwarden";
    EXPECT_EQ(hintStatements(learned(reviewOf({hintWorkflow({{"Ledgerly", "Region", {"o1"}}})}), withheld)), Strings{});
}

TEST(SchemaHints, EvidenceMustBeCitedByTheSourceRoleAndBeAmongTheEntries)
{
    const std::vector<Activity> entries
        = {screenWith("o1", 10, "Company: Acme"), screenWith("o3", 20, "Company: Acme")};
    struct Case {
        std::string name;
        Opportunity suggestion;
        bool learned;
    };
    Opportunity relationshipOfOneTool = hintWorkflow({});
    FieldRelationship relationship = fixtures::fieldRelationship("Company", "Acme", "Company", "Acme");
    relationship.sourceEvidenceIDs = {"o1"};
    relationshipOfOneTool.workflow->fieldRelationships = {relationship};
    Opportunity relationshipOfTwoTools = relationshipOfOneTool;
    relationshipOfTwoTools.tools.push_back("Billable");
    relationshipOfTwoTools.workflow->toolRoles->push_back(fixtures::toolRole("Billable", "both", {}, {"o1"}));
    Opportunity destinationOnly = hintWorkflow({{"Crmly", "Company", {"o9"}}});
    const Case cases[] = {
        {"cited input", hintWorkflow({{"Ledgerly", "Company", {"o1"}}}), true},
        {"id among no entries", hintWorkflow({{"Ledgerly", "Company", {"o1", "o2"}}}), false},
        {"screen the role does not cite", hintWorkflow({{"Ledgerly", "Company", {"o3"}}}), false},
        {"no evidence", hintWorkflow({{"Ledgerly", "Company", {}}}), false},
        {"tool without a source role", destinationOnly, false},
        {"relationship cited by one tool", relationshipOfOneTool, true},
        {"relationship cited by two tools", relationshipOfTwoTools, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hintStatements(learned(reviewOf({c.suggestion}), entries)).size(), c.learned ? 1u : 0u) << c.name;
}

TEST(SchemaHints, RedactionThatChangesTheLabelOrToolGivesNoHint)
{
    const std::string mailTool = "Ledgerly ops@example.com";
    struct Case {
        std::string tool;
        std::string label;
        bool learned;
    };
    const Case cases[] = {
        {"Ledgerly", "Company", true},
        {"Ledgerly", "Bearer token", false},
        {mailTool, "Company", false},
    };
    for (const Case& c : cases) {
        Opportunity item = hintWorkflow({{c.tool, c.label, {"o1"}}});
        item.tools.push_back(mailTool);
        item.workflow->toolRoles->push_back(fixtures::toolRole(mailTool, "reference", {}, {"o1"}));
        const std::vector<Activity> entries = {screenWith("o1", 10, c.label + ": 1")};
        EXPECT_EQ(hintStatements(learned(reviewOf({item}), entries)).size(), c.learned ? 1u : 0u)
            << c.tool << " / " << c.label;
    }
}

TEST(SchemaHints, OneHintPerKeyAndAtMostSixteenKeysEvenWhenRecordingRefusesOne)
{
    std::vector<WorkflowResult::Input> inputs = {{"Ledgerly", "Field a", {"o1"}}, {"Ledgerly", " field A ", {"o1"}}};
    std::string text;
    for (char letter = 'a'; letter <= 'r'; ++letter) {
        const std::string label = std::string("Field ") + letter;
        inputs.push_back({"Ledgerly", label, {"o1"}});
        text += label + ": 1\n";
    }
    const std::vector<Activity> entries = {screenWith("o1", 10, text)};
    const AnalysisResult result = reviewOf({hintWorkflow(inputs)});

    const Strings hints = hintStatements(learned(result, entries));
    ASSERT_EQ(hints.size(), 16u);
    EXPECT_EQ(hints.front(), "Ledgerly has a field labelled \u201CField a\u201D.");
    EXPECT_EQ(hints.back(), "Ledgerly has a field labelled \u201CField p\u201D.");

    // The owner forgot the first hint: its key is still made, so one fewer
    // hint is learned.
    Fact forgotten = fixtures::observedHint("f", hintKey("ledgerly", "field a"), "Forgotten.", {"Ledgerly"}, {"o1"});
    forgotten.accountScope = hintScope;
    forgotten.status = Fact::Status::superseded;
    forgotten.supersededByID = std::string(BusinessMemory::ownerForgotten);
    const Strings afterForgetting = hintStatements(learned(result, entries, fixtures::memoryWithFacts({forgotten})));
    ASSERT_EQ(afterForgetting.size(), 16u); // the forgotten marker and 15 hints
    EXPECT_EQ(afterForgetting.back(), "Ledgerly has a field labelled \u201CField p\u201D.");
}

TEST(SchemaHints, KeepsTheFirstEightIdsInCodePointOrderAndDatesFromEveryScreen)
{
    const Strings ids = {"o-\u00E9", "o-b", "o-B", "o-a", "o-c", "o-d", "o-e", "o-f", "o-g", "o-h"};
    std::vector<Activity> entries;
    for (std::size_t i = 0; i < ids.size(); ++i)
        entries.push_back(screenWith(ids[i], 100 + static_cast<double>(i), i == 3 ? "Company: Acme" : "other"));
    const BusinessMemory memory = learned(reviewOf({hintWorkflow({{"Ledgerly", "Company", ids}}, ids)}), entries);
    ASSERT_TRUE(memory.facts);
    const Fact& hint = memory.facts->front();
    EXPECT_EQ(hint.evidenceIDs, (Strings{"o-B", "o-a", "o-b", "o-c", "o-d", "o-e", "o-f", "o-g"}));
    EXPECT_EQ(hint.createdAt, Date{100}); // "o-é", sorted last and not kept
    EXPECT_EQ(hint.lastConfirmedAt, Date{109});
}

} // namespace
} // namespace skeinwell
