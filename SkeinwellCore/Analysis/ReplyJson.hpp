#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// Lenient reading of model replies for accounting and retry decisions: a
// member of the wrong JSON type reads as absent, never as an error.
namespace skeinwell::ReplyJson {

// The body as JSON, or a discarded value when it is not JSON.
nlohmann::json parse(std::string_view data);

inline constexpr std::string_view notJsonMessage
    = "The AI service's reply is not valid JSON. Your local history is safe; try again later.";
// The body as JSON for a reply that must be JSON: one that is not fails
// with a DecodingError of `notJsonMessage`, which tells the owner that
// nothing was lost, where a stored file's damage would say which file.
nlohmann::json document(std::string_view data);

// The member `key` of `value` when `value` is an object that has it.
const nlohmann::json* member(const nlohmann::json* value, std::string_view key);

// The member when it is an object, a text or an array.
const nlohmann::json* object(const nlohmann::json* value, std::string_view key);
const std::string* text(const nlohmann::json* value, std::string_view key);
const nlohmann::json* array(const nlohmann::json* value, std::string_view key);
// The member when it is an array whose every item is an object.
const nlohmann::json* arrayOfObjects(const nlohmann::json* value, std::string_view key);

// A JSON integer or an integral double inside the signed 64-bit range;
// a Boolean, a fraction or anything larger reads as absent.
std::optional<std::int64_t> wholeNumber(const nlohmann::json* value);

} // namespace skeinwell::ReplyJson
