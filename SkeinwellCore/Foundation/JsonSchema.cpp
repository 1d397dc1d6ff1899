#include "SkeinwellCore/Foundation/JsonSchema.hpp"

#include <algorithm>
#include <stdexcept>

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell::JsonSchema {

namespace {

std::vector<std::string> namesOf(const std::vector<Property>& properties)
{
    std::vector<std::string> names;
    names.reserve(properties.size());
    for (const auto& property : properties)
        names.push_back(property.first);
    return names;
}

bool sameNames(std::vector<std::string> a, std::vector<std::string> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b && std::adjacent_find(a.begin(), a.end()) == a.end();
}

} // namespace

nlohmann::json object(std::vector<Property> properties)
{
    std::vector<std::string> required = namesOf(properties);
    // std::string compares bytes, and UTF-8 byte order is code-point order.
    std::sort(required.begin(), required.end());
    return object(std::move(properties), std::move(required));
}

nlohmann::json object(std::vector<Property> properties, std::vector<std::string> required)
{
    if (!sameNames(namesOf(properties), required))
        throw std::invalid_argument("a strict schema must require each of its properties exactly once");
    nlohmann::json map = nlohmann::json::object();
    for (auto& [name, schema] : properties)
        map[name] = std::move(schema);
    return {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", std::move(required)},
        {"properties", std::move(map)},
    };
}

nlohmann::json string(std::optional<std::size_t> maxLength)
{
    nlohmann::json schema = {{"type", "string"}};
    if (maxLength)
        schema["maxLength"] = *maxLength;
    return schema;
}

nlohmann::json boolean() { return {{"type", "boolean"}}; }

nlohmann::json integer() { return {{"type", "integer"}}; }

nlohmann::json null() { return {{"type", "null"}}; }

nlohmann::json anyOf(std::vector<nlohmann::json> alternatives)
{
    nlohmann::json list = nlohmann::json::array();
    for (nlohmann::json& alternative : alternatives)
        list.push_back(std::move(alternative));
    return {{"anyOf", std::move(list)}};
}

nlohmann::json enumeration(std::span<const std::string_view> values)
{
    nlohmann::json list = nlohmann::json::array();
    for (std::string_view value : values)
        list.push_back(std::string(value));
    return {{"type", "string"}, {"enum", std::move(list)}};
}

nlohmann::json array(nlohmann::json items, ArrayLimits limits)
{
    nlohmann::json schema = {{"type", "array"}, {"items", std::move(items)}};
    if (limits.minItems)
        schema["minItems"] = *limits.minItems;
    if (limits.maxItems)
        schema["maxItems"] = *limits.maxItems;
    return schema;
}

nlohmann::json strings(ArrayLimits limits) { return array(string(), limits); }

} // namespace skeinwell::JsonSchema
