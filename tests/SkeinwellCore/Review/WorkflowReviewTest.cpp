#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"
#include "tests/Support/RoundTrip.hpp"

namespace skeinwell {
namespace {

ToolRole reviewedFragment(std::string tool, std::string role)
{
    return {
        .id = "frag-" + tool,
        .tool = tool,
        .role = std::move(role),
        .observation = tool + " screen",
        .visibleFields = {"Level"},
        .evidenceIDs = {"obs-1"},
        .changeObserved = false,
        .changeEvidenceIDs = {},
    };
}

// A job with every optional part filled in.
WorkflowGroup fullGroup()
{
    return {
        .id = "workflow-1",
        .candidateIDs = {"frag-Form", "frag-Mailing list"},
        .task = "Tag new sign-ups by level",
        .outcome = "Each contact carries its level tag",
        .groupingReason = "The same contact appears in both tools",
        .distinctFromOtherGroups = "Only group",
        .evidenceIDs = {"obs-1", "obs-2"},
        .fieldRelationships = {{
            .sourceField = "Level",
            .sourceValue = "Beginner",
            .sourceEvidenceIDs = {"obs-1"},
            .destinationField = "Tags",
            .destinationValue = "beginner",
            .destinationEvidenceIDs = {"obs-2"},
            .proposedRule = "Copy the level as a tag",
        }},
        .requiredResults = {{
            {
                .kind = "tag",
                .destinationTool = "Mailing list",
                .field = "Tags",
                .value = "beginner",
                .requirement = "Add the level tag",
                .evidenceIDs = {"obs-2"},
                .sourceInputs = {{{.tool = "Form", .field = "Level", .evidenceIDs = {"obs-1"}}}},
            },
            {
                .kind = "tag",
                .destinationTool = "Mailing list",
                .field = "Country",
                .value = "",
                .requirement = "Add the country tag",
                .evidenceIDs = {"obs-2"},
                .sourceInputs = std::nullopt,
            },
        }},
        .unresolvedResults = {{"Discipline"}},
        .toolRoles = {{reviewedFragment("Form", "reference"), reviewedFragment("Mailing list", "destination")}},
    };
}

WorkflowReview fullReview()
{
    return {
        .summary = "One job.",
        .groups = {fullGroup()},
        .discardedCandidates = {{.candidateID = "frag-9", .reason = "Browsing only"}},
    };
}

// Every object schema nested anywhere in `schema`, with its path.
void collectObjects(const nlohmann::json& schema, const std::string& path, std::vector<std::pair<std::string, nlohmann::json>>& out)
{
    if (schema.value("type", "") == "object") {
        out.emplace_back(path, schema);
        for (const auto& [name, property] : schema["properties"].items())
            collectObjects(property, path + "." + name, out);
    } else if (schema.value("type", "") == "array") {
        collectObjects(schema["items"], path + "[]", out);
    }
}

TEST(WorkflowReviewTest, EverySchemaObjectIsStrictWithSortedRequiredNames)
{
    std::vector<std::pair<std::string, nlohmann::json>> objects;
    collectObjects(WorkflowReview::schema(), "$", objects);
    // root, group, relationship, result, input, tool role, discarded candidate
    ASSERT_EQ(objects.size(), 7u);
    for (const auto& [path, object] : objects) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"additionalProperties", "properties", "required", "type"})) << path;
        EXPECT_EQ(object["additionalProperties"], false) << path;
        std::vector<std::string> names;
        for (const auto& [name, value] : object["properties"].items())
            names.push_back(name); // nlohmann keeps object keys sorted by bytes
        EXPECT_EQ(object["required"].get<std::vector<std::string>>(), names) << path;
    }
}

TEST(WorkflowReviewTest, SchemaNamesTheContractsPropertiesAndLimits)
{
    const nlohmann::json schema = WorkflowReview::schema();
    const nlohmann::json& group = schema["properties"]["groups"]["items"];
    EXPECT_EQ(group["required"],
        nlohmann::json({"candidateIDs", "distinctFromOtherGroups", "evidenceIDs", "fieldRelationships", "groupingReason", "id",
            "outcome", "requiredResults", "task", "toolRoles"}));
    EXPECT_EQ(group["properties"]["fieldRelationships"]["items"]["required"],
        nlohmann::json({"destinationEvidenceIDs", "destinationField", "destinationValue", "proposedRule", "sourceEvidenceIDs",
            "sourceField", "sourceValue"}));
    EXPECT_EQ(group["properties"]["toolRoles"]["items"], ToolRole::schema());
    EXPECT_EQ(schema["properties"]["discardedCandidates"]["items"]["required"], nlohmann::json({"candidateID", "reason"}));

    const nlohmann::json& results = group["properties"]["requiredResults"];
    EXPECT_EQ(results["minItems"], 1);
    EXPECT_EQ(results["maxItems"], 12);
    const nlohmann::json& result = results["items"]["properties"];
    EXPECT_EQ(result["kind"], nlohmann::json::parse(R"({"type":"string","enum":["tag","field","file","content","other"]})"));
    for (const char* name : {"destinationTool", "field", "value"})
        EXPECT_EQ(result[name], nlohmann::json::parse(R"({"type":"string","maxLength":160})")) << name;
    EXPECT_EQ(result["requirement"]["maxLength"], 240);
    EXPECT_EQ(result["evidenceIDs"]["maxItems"], 12);
    EXPECT_EQ(result["sourceInputs"]["maxItems"], 4);
    EXPECT_FALSE(result["sourceInputs"].contains("minItems"));
    EXPECT_EQ(JsonWriter().write(result["sourceInputs"]["items"]),
        R"({"additionalProperties":false,"properties":{"evidenceIDs":{"items":{"type":"string"},"maxItems":12,"type":"array"},)"
        R"("field":{"maxLength":160,"type":"string"},"tool":{"maxLength":160,"type":"string"}},)"
        R"("required":["evidenceIDs","field","tool"],"type":"object"})");
    // Only the results carry limits; lists elsewhere are unbounded.
    EXPECT_FALSE(schema["properties"]["groups"].contains("maxItems"));
    EXPECT_FALSE(group["properties"]["evidenceIDs"].contains("maxItems"));
}

TEST(WorkflowReviewTest, InstructionsAreTheGroupingPromptAroundTheDestinationParagraph)
{
    const std::string_view text = WorkflowReview::instructions();
    const std::string_view destination = WorkflowReview::destinationResultInstructions();
    EXPECT_EQ(text.size(), 4927u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 49);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(destination.size(), 1568u);
    EXPECT_EQ(text.substr(2751, destination.size()), destination);
    EXPECT_EQ(text.substr(2750, 1), "\n");
    EXPECT_EQ(text.substr(2751 + 1568, 1), "\n");

    EXPECT_TRUE(text.starts_with("WORKFLOW GROUPING: reconstruct business jobs before designing any automation.\n"));
    EXPECT_NE(text.find("\nseparate group explain that difference in distinctFromOtherGroups; use 'Only group' for a sole group.\n"),
        std::string_view::npos);
    EXPECT_TRUE(text.ends_with("\nDo not propose connectors, schedules, workflow implementation steps or time savings at this stage."));
    EXPECT_TRUE(destination.starts_with("Separately record EVERY supported destination result in requiredResults, including results whose\n"));
    EXPECT_TRUE(destination.ends_with(
        "\nlabel. Files/content can cite their current source fields without inventing scalar field mappings."));
}

TEST(WorkflowReviewTest, DestinationNeedsAnExactDestinationOrBothRole)
{
    struct Case {
        std::optional<std::vector<std::string>> roles;
        bool expected;
    };
    const Case cases[] = {
        {{{"reference", "both"}}, true},
        {{{"destination"}}, true},
        {{{"reference", "context", "uncertain"}}, false},
        {{{"Destination", "BOTH", "destination "}}, false},
        {{{}}, false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::optional<std::vector<ToolRole>> roles;
        if (c.roles) {
            roles.emplace();
            for (const std::string& role : *c.roles)
                roles->push_back(reviewedFragment("Tool", role));
        }
        WorkflowGroup group = fullGroup();
        group.toolRoles = std::move(roles);
        EXPECT_EQ(group.hasDestination(), c.expected) << (c.roles ? c.roles->size() : 0);
    }
}

TEST(WorkflowReviewTest, RecordsRoundTripWithAndWithoutOptionalParts)
{
    skeinwell::fixtures::expectRoundTrip(fullReview());

    WorkflowGroup older = fullGroup();
    older.requiredResults.reset();
    older.unresolvedResults.reset();
    older.toolRoles.reset();
    skeinwell::fixtures::expectRoundTrip(older);
    const nlohmann::json written = older.toJson();
    for (const char* key : {"requiredResults", "unresolvedResults", "toolRoles"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(WorkflowGroup::fromJson(JsonReader(written)), older);

    const nlohmann::json result = (*fullGroup().requiredResults)[1].toJson();
    EXPECT_FALSE(result.contains("sourceInputs"));
    EXPECT_EQ(WorkflowResult::fromJson(JsonReader(result)).sourceInputs, std::nullopt);
    // An empty list is not the same as an absent one.
    WorkflowResult noInputs = (*fullGroup().requiredResults)[1];
    noInputs.sourceInputs.emplace();
    const nlohmann::json emptyInputs = noInputs.toJson();
    EXPECT_EQ(WorkflowResult::fromJson(JsonReader(emptyInputs)), noInputs);
}

TEST(WorkflowReviewTest, AMissingRequiredKeyFailsTheWholeReview)
{
    const nlohmann::json valid = fullReview().toJson();
    using Edit = std::function<void(nlohmann::json&)>;
    std::vector<std::pair<std::string, Edit>> edits;
    for (const char* key : {"summary", "groups", "discardedCandidates"})
        edits.emplace_back(std::string("review ") + key, [key](nlohmann::json& j) { j.erase(key); });
    for (const char* key :
        {"id", "candidateIDs", "task", "outcome", "groupingReason", "distinctFromOtherGroups", "evidenceIDs", "fieldRelationships"})
        edits.emplace_back(std::string("group ") + key, [key](nlohmann::json& j) { j["groups"][0].erase(key); });
    for (const char* key : {"sourceField", "sourceValue", "sourceEvidenceIDs", "destinationField", "destinationValue",
             "destinationEvidenceIDs", "proposedRule"})
        edits.emplace_back(std::string("relationship ") + key,
            [key](nlohmann::json& j) { j["groups"][0]["fieldRelationships"][0].erase(key); });
    for (const char* key : {"kind", "destinationTool", "field", "value", "requirement", "evidenceIDs"})
        edits.emplace_back(std::string("result ") + key, [key](nlohmann::json& j) { j["groups"][0]["requiredResults"][0].erase(key); });
    for (const char* key : {"tool", "field", "evidenceIDs"})
        edits.emplace_back(std::string("input ") + key,
            [key](nlohmann::json& j) { j["groups"][0]["requiredResults"][0]["sourceInputs"][0].erase(key); });
    for (const char* key : {"candidateID", "reason"})
        edits.emplace_back(std::string("discarded ") + key, [key](nlohmann::json& j) { j["discardedCandidates"][0].erase(key); });
    edits.emplace_back("tool role without changeObserved", [](nlohmann::json& j) { j["groups"][0]["toolRoles"][0].erase("changeObserved"); });
    edits.emplace_back("toolRoles as an object", [](nlohmann::json& j) { j["groups"][0]["toolRoles"] = nlohmann::json::object(); });
    edits.emplace_back("unresolved result as a number", [](nlohmann::json& j) { j["groups"][0]["unresolvedResults"] = {3}; });

    for (const auto& [name, edit] : edits) {
        nlohmann::json broken = valid;
        edit(broken);
        EXPECT_THROW(WorkflowReview::fromJson(JsonReader(broken)), DecodingError) << name;
    }
}

} // namespace
} // namespace skeinwell
