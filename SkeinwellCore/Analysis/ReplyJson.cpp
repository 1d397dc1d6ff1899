#include "SkeinwellCore/Analysis/ReplyJson.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell::ReplyJson {

nlohmann::json parse(std::string_view data)
{
    return nlohmann::json::parse(data, nullptr, false);
}

nlohmann::json document(std::string_view data)
{
    nlohmann::json parsed = parse(data);
    if (parsed.is_discarded())
        throw DecodingError({}, std::string(notJsonMessage));
    return parsed;
}

const nlohmann::json* member(const nlohmann::json* value, std::string_view key)
{
    if (!value || !value->is_object())
        return nullptr;
    const auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

const nlohmann::json* object(const nlohmann::json* value, std::string_view key)
{
    const nlohmann::json* found = member(value, key);
    return found && found->is_object() ? found : nullptr;
}

const std::string* text(const nlohmann::json* value, std::string_view key)
{
    const nlohmann::json* found = member(value, key);
    return found && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

const nlohmann::json* array(const nlohmann::json* value, std::string_view key)
{
    const nlohmann::json* found = member(value, key);
    return found && found->is_array() ? found : nullptr;
}

const nlohmann::json* arrayOfObjects(const nlohmann::json* value, std::string_view key)
{
    const nlohmann::json* found = array(value, key);
    if (!found)
        return nullptr;
    for (const nlohmann::json& item : *found)
        if (!item.is_object())
            return nullptr;
    return found;
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 2^63 is the first double past the range; -2^63 itself fits.
        constexpr double limit = 9'223'372'036'854'775'808.0;
        if (!std::isfinite(number) || number != std::trunc(number) || number >= limit || number < -limit)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace skeinwell::ReplyJson
