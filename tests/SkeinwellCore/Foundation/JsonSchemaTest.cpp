#include <gtest/gtest.h>

#include <stdexcept>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Foundation/JsonSchema.hpp"

namespace skeinwell {
namespace {

TEST(JsonSchemaTest, ObjectRequiresEveryPropertyInCodePointOrder)
{
    const nlohmann::json schema = JsonSchema::object({
        {"field", JsonSchema::string(160)},
        {"destinationField", JsonSchema::string()},
        {"destinationEvidenceIDs", JsonSchema::strings({.minItems = 1, .maxItems = 12})},
    });
    EXPECT_EQ(JsonWriter().write(schema),
        R"({"additionalProperties":false,"properties":{"destinationEvidenceIDs":{"items":{"type":"string"},"maxItems":12,)"
        R"("minItems":1,"type":"array"},"destinationField":{"type":"string"},"field":{"maxLength":160,"type":"string"}},)"
        R"("required":["destinationEvidenceIDs","destinationField","field"],"type":"object"})");
}

TEST(JsonSchemaTest, FixedRequiredOrderMustNameEachPropertyOnce)
{
    const std::vector<JsonSchema::Property> properties = {{"summary", JsonSchema::string()}, {"observations", JsonSchema::boolean()}};
    EXPECT_EQ(JsonSchema::object(properties, {"summary", "observations"})["required"], nlohmann::json({"summary", "observations"}));
    EXPECT_THROW(JsonSchema::object(properties, {"summary"}), std::invalid_argument);
    EXPECT_THROW(JsonSchema::object(properties, {"summary", "summary"}), std::invalid_argument);
    EXPECT_THROW(JsonSchema::object(properties, {"summary", "observations", "extra"}), std::invalid_argument);
}

TEST(JsonSchemaTest, EnumerationKeepsTheGivenOrder)
{
    constexpr std::string_view values[] = {"tag", "field", "file"};
    EXPECT_EQ(JsonWriter().write(JsonSchema::enumeration(values)), R"({"enum":["tag","field","file"],"type":"string"})");
}

} // namespace
} // namespace skeinwell
