#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

using namespace skeinwell;

namespace {

std::string canonicalText(const nlohmann::json& value) { return JsonWriter::canonical().write(value); }

std::vector<std::string> requiredOf(const nlohmann::json& object)
{
    return object.at("required").get<std::vector<std::string>>();
}

// Every object schema in `schema` except those under `skipped` (schemas
// embedded from elsewhere) must be closed and require its properties in
// ascending order.
void expectSortedClosedObjects(const nlohmann::json& schema, const nlohmann::json* skipped, const std::string& path)
{
    if (&schema == skipped)
        return;
    if (schema.is_object()) {
        if (schema.value("type", "") == "object") {
            EXPECT_EQ(schema.at("additionalProperties"), false) << path;
            std::vector<std::string> names;
            for (const auto& [name, _] : schema.at("properties").items())
                names.push_back(name);
            EXPECT_EQ(requiredOf(schema), names) << path; // the map iterates in sorted order
        }
        for (const auto& [key, value] : schema.items())
            expectSortedClosedObjects(value, skipped, path + "." + key);
    } else if (schema.is_array()) {
        for (std::size_t i = 0; i < schema.size(); ++i)
            expectSortedClosedObjects(schema[i], skipped, path + "[" + std::to_string(i) + "]");
    }
}

} // namespace

TEST(AnalysisSchemaTest, RequiredOrdersAreTheContractsOwn)
{
    const nlohmann::json schema = AnalysisAPI::schema();
    EXPECT_EQ(requiredOf(schema), (std::vector<std::string>{"summary", "opportunities"}));
    const nlohmann::json& opportunity = schema["properties"]["opportunities"]["items"];
    EXPECT_EQ(requiredOf(opportunity),
        (std::vector<std::string>{"automationChain", "caveat", "episodes", "evidenceIDs", "feedback", "hypothesis",
            "id", "manualAction", "question", "quickSteps", "steps", "summary", "title", "tools", "trigger",
            "workflowMap"}));
    const nlohmann::json& hypothesis = opportunity["properties"]["hypothesis"];
    EXPECT_EQ(requiredOf(hypothesis),
        (std::vector<std::string>{
            "pattern", "confidence", "observedSteps", "assumptions", "feasibilityChecks", "benefit"}));
    EXPECT_EQ(requiredOf(hypothesis["properties"]["observedSteps"]["items"]),
        (std::vector<std::string>{"tool", "observation", "evidenceIDs"}));
    EXPECT_EQ(requiredOf(opportunity["properties"]["workflowMap"]["items"]),
        (std::vector<std::string>{"apps", "action"}));
    EXPECT_EQ(requiredOf(opportunity["properties"]["episodes"]["items"]),
        (std::vector<std::string>{"sourceID", "destinationID"}));
    EXPECT_EQ(canonicalText(opportunity["properties"]["automationChain"]),
        R"({"items":{"items":{"type":"string"},"type":"array"},"type":"array"})");
    EXPECT_EQ(canonicalText(hypothesis["properties"]["confidence"]),
        R"({"enum":["possible","likely"],"type":"string"})");
    EXPECT_EQ(canonicalText(AnalysisAPI::schema()), canonicalText(schema)) << "identical on every call";
}

TEST(AnalysisSchemaTest, DesignSchemaKeepsTheCallersOrderWithANullableSlotEach)
{
    EXPECT_EQ(canonicalText(AnalysisAPI::designSchema({})),
        R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");

    const std::vector<std::string> ids = {"workflow-2", "workflow-10", "workflow-1"};
    const nlohmann::json design = AnalysisAPI::designSchema(ids);
    EXPECT_EQ(requiredOf(design), ids);
    const nlohmann::json opportunity = AnalysisAPI::schema()["properties"]["opportunities"]["items"];
    for (const std::string& id : ids)
        EXPECT_EQ(canonicalText(design["properties"][id]),
            R"({"anyOf":[)" + canonicalText(opportunity) + R"(,{"type":"null"}]})");
}

TEST(AnalysisSchemaTest, DirectReviewSchemaEmbedsTheGroupingPartsUnchanged)
{
    const nlohmann::json schema = AutomaticWorkflowReview::schema();
    const nlohmann::json grouping = WorkflowReview::schema();
    const nlohmann::json& observed = schema["properties"]["decisions"]["items"]["properties"]["observed"];
    EXPECT_EQ(canonicalText(observed), canonicalText(grouping["properties"]["groups"]["items"]));
    EXPECT_EQ(canonicalText(schema["properties"]["discardedCandidates"]),
        canonicalText(grouping["properties"]["discardedCandidates"]));
    EXPECT_NE(canonicalText(observed).find(R"("maxItems":12)"), std::string::npos) << "limits included";

    expectSortedClosedObjects(schema, &observed, "$");
    EXPECT_EQ(requiredOf(schema), (std::vector<std::string>{"decisions", "discardedCandidates", "summary"}));
    const nlohmann::json& slot = schema["properties"]["decisions"]["items"]["properties"]["suggestion"]["anyOf"];
    ASSERT_EQ(slot.size(), 2u);
    EXPECT_EQ(canonicalText(slot[1]), R"({"type":"null"})");
    EXPECT_EQ(requiredOf(slot[0]),
        (std::vector<std::string>{"assumptions", "benefit", "confidence", "feasibilityChecks", "manualAction",
            "manualWork", "needsClarification", "question", "steps", "title", "trigger", "workflow"}));
    EXPECT_EQ(requiredOf(slot[0]["properties"]["workflow"]["items"]), (std::vector<std::string>{"action", "apps"}));
    EXPECT_EQ(canonicalText(slot[0]["properties"]["needsClarification"]), R"({"type":"boolean"})");
}

TEST(AnalysisSchemaTest, LunaExtractionModelNamesTheFamilyOrARealDate)
{
    const struct {
        std::optional<std::string> name;
        bool accepted;
    } cases[] = {
        {std::nullopt, false},
        {"gpt-6-luna", true},
        {"gpt-6-luna-2028-02-29", true},
        {"gpt-6-luna-2026-02-29", false},
        {"gpt-6-luna-2026-04-31", false},
        {"gpt-6-luna-2026-13-01", false},
        {"gpt-6-luna-2026-00-10", false},
        {"gpt-6-luna-0000-01-01", false},
        {"gpt-6-luna-2026-3-04", false},
        {"gpt-6-luna-2026-03-04\n", false},
        {"gpt-6-luna\n", false},
        {"GPT-6-LUNA-2026-03-04", false},
        {"gpt-6-luna-2026-03-04", true},
        {"xgpt-6-luna-2026-03-04", false},
        {"gpt-6-luna-٢٠٢٦-03-04", false},
        {"gpt-6.1-sol", false},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(AnalysisAPI::isLunaExtractionModel(name), accepted) << name.value_or("(none)");
}
