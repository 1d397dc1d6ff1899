#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Building blocks of the strict JSON schemas sent with model requests. Every
// object is closed to additional properties and requires all of its
// properties, because the model is asked for exactly the shape the decoder
// reads. Request bodies are hashed for the reply cache, so a schema must come
// out byte-identical every time: write it through JsonWriter (sorted keys).
namespace skeinwell::JsonSchema {

using Property = std::pair<std::string, nlohmann::json>;

// {"type":"object","additionalProperties":false,"required":[...],"properties":{...}}
// with "required" naming every property in ascending code-point order.
nlohmann::json object(std::vector<Property> properties);
// The same with "required" in the given order, for contracts that fix it.
// Throws std::invalid_argument unless `required` names exactly the properties.
nlohmann::json object(std::vector<Property> properties, std::vector<std::string> required);

nlohmann::json string(std::optional<std::size_t> maxLength = std::nullopt);
nlohmann::json boolean();
nlohmann::json integer();
// {"type":"null"}: with anyOf, the way a strict schema lets a value be absent.
nlohmann::json null();
// {"anyOf":[...]} with the alternatives in the given order.
nlohmann::json anyOf(std::vector<nlohmann::json> alternatives);
// {"type":"string","enum":[...]} with the values in the given order.
nlohmann::json enumeration(std::span<const std::string_view> values);

struct ArrayLimits {
    std::optional<std::size_t> minItems = std::nullopt;
    std::optional<std::size_t> maxItems = std::nullopt;
};
nlohmann::json array(nlohmann::json items, ArrayLimits limits = {});
// A list of unlimited texts.
nlohmann::json strings(ArrayLimits limits = {});

} // namespace skeinwell::JsonSchema
