#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {
namespace {

ToolRole toolRole(std::string tool, std::string role, std::string evidenceID)
{
    return {
        .id = "frag-" + evidenceID,
        .tool = tool,
        .role = std::move(role),
        .observation = tool + " shows the customer",
        .visibleFields = {},
        .evidenceIDs = {std::move(evidenceID)},
        .changeObserved = false,
        .changeEvidenceIDs = {},
    };
}

WorkflowGroup groupWith(std::optional<std::vector<ToolRole>> toolRoles)
{
    return {
        .id = "workflow-7",
        .candidateIDs = {"frag-obs-1"},
        .task = "Check customers",
        .outcome = "Unknown",
        .groupingReason = "Same customer",
        .distinctFromOtherGroups = "Only group",
        .evidenceIDs = {"obs-3", "obs-1"},
        .fieldRelationships = {},
        .requiredResults = std::nullopt,
        .unresolvedResults = std::nullopt,
        .toolRoles = std::move(toolRoles),
    };
}

TEST(OpportunityTest, FreshSuggestionWritesOnlyItsRequiredKeysAndTheGivenOptionals)
{
    Opportunity suggestion{
        .id = "S-1",
        .title = "T",
        .summary = "S",
        .tools = {},
        .trigger = "Trigger",
        .steps = {"One"},
        .evidenceIDs = {},
        .question = "Q",
        .caveat = "C",
        .hypothesis = WorkflowHypothesis{"p", "possible", {}, {}, {}, "b"},
        .feedback = "unreviewed",
    };
    const auto keys = [](const Opportunity& opportunity) {
        const nlohmann::json json = opportunity.toJson();
        std::vector<std::string> names;
        for (const auto& [key, value] : json.items())
            names.push_back(key);
        return names;
    };
    const std::vector<std::string> required
        = {"caveat", "evidenceIDs", "feedback", "id", "question", "steps", "summary", "title", "tools", "trigger"};
    std::vector<std::string> withHypothesis = required;
    withHypothesis.insert(withHypothesis.begin() + 3, "hypothesis");
    EXPECT_EQ(keys(suggestion), withHypothesis);

    suggestion.hypothesis.reset();
    EXPECT_EQ(keys(suggestion), required);
}

TEST(OpportunityTest, ClarificationListsDistinctToolsInCodePointOrderAndOneStepPerRole)
{
    const WorkflowGroup group = groupWith(std::vector<ToolRole>{
        toolRole("Sheets", "reference", "obs-1"),
        toolRole("Gmail", "uncertain", "obs-2"),
        toolRole("Sheets", "reference", "obs-3"),
    });
    const Opportunity suggestion = clarificationOpportunity(group);

    EXPECT_EQ(suggestion.tools, (std::vector<std::string>{"Gmail", "Sheets"}));
    EXPECT_EQ(suggestion.summary,
        "You appear to be checking information across Gmail, Sheets. The saved screens do not establish which tool "
        "receives the updates, so an automation plan would be premature.");
    ASSERT_TRUE(suggestion.hypothesis);
    ASSERT_EQ(suggestion.hypothesis->observedSteps.size(), 3u);
    EXPECT_EQ(suggestion.hypothesis->observedSteps[2].tool, "Sheets");
    EXPECT_EQ(suggestion.hypothesis->observedSteps[2].evidenceIDs, (std::vector<std::string>{"obs-3"}));

    EXPECT_EQ(suggestion.id, "workflow-7");
    EXPECT_EQ(suggestion.title, "Possible cross-referencing task — confirm where changes happen");
    EXPECT_EQ(suggestion.evidenceIDs, group.evidenceIDs);
    EXPECT_EQ(suggestion.needsClarification, true);
    EXPECT_EQ(suggestion.feedback, "unreviewed");
    EXPECT_EQ(suggestion.workflow, group);
    EXPECT_FALSE(suggestion.episodes || suggestion.workflowMap || suggestion.manualTiming || suggestion.manualAction);
}

TEST(OpportunityTest, ClarificationOrdersUpperCaseBeforeLowerCaseAndComposedAccentsAlike)
{
    const WorkflowGroup group = groupWith(std::vector<ToolRole>{
        toolRole("airtable", "reference", "obs-1"),
        toolRole("Zendesk", "reference", "obs-2"),
        toolRole("Cafe\xCC\x81", "reference", "obs-3"), // "e" + combining acute
        toolRole("Caff", "reference", "obs-4"),
        toolRole("Caf\xC3\xA9", "reference", "obs-5"), // the same name, precomposed: listed once
    });
    EXPECT_EQ(clarificationOpportunity(group).tools,
        (std::vector<std::string>{"Caff", "Cafe\xCC\x81", "Zendesk", "airtable"}));
}

TEST(OpportunityTest, ClarificationOfAGroupWithoutToolRolesNeedsNoToolList)
{
    for (const auto& toolRoles : {std::optional<std::vector<ToolRole>>(), std::optional(std::vector<ToolRole>{})}) {
        const Opportunity suggestion = clarificationOpportunity(groupWith(toolRoles));
        EXPECT_TRUE(suggestion.tools.empty());
        EXPECT_EQ(suggestion.summary,
            "You appear to be checking information across several tools. The saved screens do not establish which "
            "tool receives the updates, so an automation plan would be premature.");
        EXPECT_TRUE(suggestion.hypothesis->observedSteps.empty());
    }
}

} // namespace
} // namespace skeinwell
