#include "SkeinwellCore/Foundation/Json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell {

namespace {

void appendEscaped(std::string& out, std::string_view raw, bool escapeSlash)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Text from outside is repaired where it enters; this is the last guard.
    const std::string repaired = Text::isValidUtf8(raw) ? std::string() : Text::repairUtf8(raw);
    const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
    out += '"';
    // Plain runs are copied whole: stored documents are mostly plain text.
    const auto plain = [escapeSlash](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && (c != '/' || !escapeSlash);
    };
    for (auto it = text.begin(); it != text.end(); ++it) {
        const auto special = std::find_if_not(it, text.end(), plain);
        out.append(it, special);
        if (special == text.end())
            break;
        it = special;
        switch (*it) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += "\\/"; break;
        default:
            out += "\\u00";
            out += hex[(*it >> 4) & 0x0F];
            out += hex[*it & 0x0F];
        }
    }
    out += '"';
}

template <class Json>
void appendNumber(std::string& out, const Json& value)
{
    char buffer[32];
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.template get<std::int64_t>());
        (void)ec;
        out.append(buffer, end);
    } else if (value.is_number_unsigned()) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.template get<std::uint64_t>());
        (void)ec;
        out.append(buffer, end);
    } else {
        out += JsonWriter::formatDouble(value.template get<double>());
    }
}

template <class Json>
void appendValue(std::string& out, const Json& value, const JsonWriter::Options& options)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null: out += "null"; break;
    case Type::boolean: out += value.template get<bool>() ? "true" : "false"; break;
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float: appendNumber(out, value); break;
    case Type::string: appendEscaped(out, value.template get_ref<const std::string&>(), options.escapeSlash); break;
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, element, options);
        }
        out += ']';
        break;
    }
    case Type::object: {
        out += '{';
        bool first = true;
        const auto appendMember = [&](const std::string& key, const Json& member) {
            if (!first)
                out += ',';
            first = false;
            appendEscaped(out, key, options.escapeSlash);
            out += ':';
            appendValue(out, member, options);
        };
        // nlohmann::json keeps its keys in a std::map, already in byte order;
        // only insertion-ordered objects need sorting for the sorted form.
        if (std::is_same_v<Json, nlohmann::json> || options.keyOrder == JsonWriter::KeyOrder::declaration) {
            for (auto it = value.begin(); it != value.end(); ++it)
                appendMember(it.key(), it.value());
        } else {
            std::vector<std::pair<const std::string*, const Json*>> members;
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it)
                members.emplace_back(&it.key(), &it.value());
            std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
            for (const auto& [key, member] : members)
                appendMember(*key, *member);
        }
        out += '}';
        break;
    }
    case Type::binary:
    case Type::discarded: throw std::domain_error("binary or discarded JSON values cannot be written");
    }
}

std::string typeName(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return "an integer";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a string";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_array())
        return "an array";
    if (value.is_object())
        return "an object";
    return "null";
}

[[noreturn]] void failAt(const std::string& path, const std::string& reason) { throw DecodingError(path, reason); }

void expect(bool ok, const nlohmann::json& value, const std::string& path, const char* wanted)
{
    if (!ok)
        failAt(path, std::string("expected ") + wanted + ", found " + typeName(value));
}

} // namespace

std::string JsonWriter::formatDouble(double value)
{
    if (!std::isfinite(value))
        throw std::domain_error("a number that is not finite cannot be written as JSON");
    // Fixed notation with the shortest round-trip digits: never "7.95e+08".
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        throw std::domain_error("number too long to write as JSON");
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string JsonWriter::write(const nlohmann::json& value) const
{
    std::string out;
    appendValue(out, value, m_options);
    return out;
}

std::string JsonWriter::write(const nlohmann::ordered_json& value) const
{
    std::string out;
    appendValue(out, value, m_options);
    return out;
}

void JsonBuffer::separate()
{
    if (m_needsComma)
        m_out += ',';
    m_needsComma = true;
}

JsonBuffer& JsonBuffer::beginObject()
{
    separate();
    m_out += '{';
    m_needsComma = false;
    return *this;
}

JsonBuffer& JsonBuffer::endObject()
{
    m_out += '}';
    m_needsComma = true;
    return *this;
}

JsonBuffer& JsonBuffer::beginArray()
{
    separate();
    m_out += '[';
    m_needsComma = false;
    return *this;
}

JsonBuffer& JsonBuffer::endArray()
{
    m_out += ']';
    m_needsComma = true;
    return *this;
}

JsonBuffer& JsonBuffer::key(std::string_view key)
{
    separate();
    appendEscaped(m_out, key, m_options.escapeSlash);
    m_out += ':';
    m_needsComma = false; // the value follows the colon directly
    return *this;
}

JsonBuffer& JsonBuffer::string(std::string_view text)
{
    separate();
    appendEscaped(m_out, text, m_options.escapeSlash);
    return *this;
}

JsonBuffer& JsonBuffer::integer(std::int64_t value)
{
    separate();
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, written.ptr);
    return *this;
}

JsonBuffer& JsonBuffer::number(double value)
{
    const std::string text = JsonWriter::formatDouble(value); // throws before anything is written
    separate();
    m_out += text;
    return *this;
}

JsonBuffer& JsonBuffer::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
    return *this;
}

JsonBuffer& JsonBuffer::raw(std::string_view json)
{
    separate();
    m_out += json;
    return *this;
}

JsonReader::JsonReader(const nlohmann::json& value, std::string path) : m_value(value), m_path(std::move(path))
{
    expect(value.is_object(), value, m_path, "an object");
}

nlohmann::json JsonReader::parse(std::string_view text)
{
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        throw DecodingError({}, "The data is not valid JSON.");
    return parsed;
}

std::string JsonReader::keyPath(std::string_view key) const
{
    return m_path.empty() ? std::string(key) : m_path + "." + std::string(key);
}

std::string JsonReader::elementPath(std::string_view key, std::size_t index) const
{
    return keyPath(key) + "[" + std::to_string(index) + "]";
}

void JsonReader::fail(std::string_view key, const std::string& reason) const { failAt(keyPath(key), reason); }

const nlohmann::json* JsonReader::present(std::string_view key) const
{
    const auto it = m_value.find(key);
    if (it == m_value.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool JsonReader::has(std::string_view key) const { return present(key) != nullptr; }

const nlohmann::json& JsonReader::required(std::string_view key) const
{
    const nlohmann::json* value = present(key);
    if (!value)
        fail(key, "required key is missing");
    return *value;
}

std::string JsonReader::stringValue(const nlohmann::json& value, const std::string& path)
{
    expect(value.is_string(), value, path, "a string");
    return value.get<std::string>();
}

std::int64_t JsonReader::integerValue(const nlohmann::json& value, const std::string& path)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            failAt(path, "integer out of range");
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // 5.0 is an integer written by a writer that keeps doubles; 5.5 is not.
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
        failAt(path, "expected an integer, found a number with a fraction");
    }
    expect(false, value, path, "an integer");
    return 0;
}

double JsonReader::numberValue(const nlohmann::json& value, const std::string& path)
{
    expect(value.is_number(), value, path, "a number");
    const double number = value.get<double>();
    // "1e999" parses as infinity, which no writer can write back.
    if (!std::isfinite(number))
        failAt(path, "the number is too large");
    return number;
}

bool JsonReader::booleanValue(const nlohmann::json& value, const std::string& path)
{
    expect(value.is_boolean(), value, path, "a boolean");
    return value.get<bool>();
}

std::string JsonReader::string(std::string_view key) const { return stringValue(required(key), keyPath(key)); }

std::optional<std::string> JsonReader::optionalString(std::string_view key) const
{
    const nlohmann::json* value = present(key);
    return value ? std::optional(stringValue(*value, keyPath(key))) : std::nullopt;
}

bool JsonReader::boolean(std::string_view key) const { return booleanValue(required(key), keyPath(key)); }

std::optional<bool> JsonReader::optionalBoolean(std::string_view key) const
{
    const nlohmann::json* value = present(key);
    return value ? std::optional(booleanValue(*value, keyPath(key))) : std::nullopt;
}

std::int64_t JsonReader::integer(std::string_view key) const { return integerValue(required(key), keyPath(key)); }

std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const
{
    const nlohmann::json* value = present(key);
    return value ? std::optional(integerValue(*value, keyPath(key))) : std::nullopt;
}

double JsonReader::number(std::string_view key) const { return numberValue(required(key), keyPath(key)); }

std::optional<double> JsonReader::optionalNumber(std::string_view key) const
{
    const nlohmann::json* value = present(key);
    return value ? std::optional(numberValue(*value, keyPath(key))) : std::nullopt;
}

// Stored times must be writable again, also as ISO 8601 text: years 1 to 9999.
Date JsonReader::checkedDate(double seconds, std::string_view key) const
{
    static const double earliest = Date::fromISO8601("0001-01-01T00:00:00Z")->seconds;
    static const double latest = Date::fromISO8601("9999-12-31T23:59:59Z")->seconds + 1;
    if (!(seconds >= earliest && seconds < latest))
        fail(key, "the date is outside the years 1 to 9999");
    return Date{seconds};
}

Date JsonReader::date(std::string_view key) const { return checkedDate(number(key), key); }

std::optional<Date> JsonReader::optionalDate(std::string_view key) const
{
    const auto seconds = optionalNumber(key);
    return seconds ? std::optional(checkedDate(*seconds, key)) : std::nullopt;
}

std::optional<float> JsonReader::optionalFloat(std::string_view key) const
{
    const auto number = optionalNumber(key);
    if (!number)
        return std::nullopt;
    if (std::abs(*number) > std::numeric_limits<float>::max())
        fail(key, "the number does not fit a 32-bit float");
    return static_cast<float>(*number);
}

double JsonWriter::floatValue(float value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = value;
    std::from_chars(buffer, written.ptr, widened);
    return widened;
}

JsonReader JsonReader::object(std::string_view key) const { return JsonReader(required(key), keyPath(key)); }

std::optional<JsonReader> JsonReader::optionalObject(std::string_view key) const
{
    const nlohmann::json* value = present(key);
    if (!value)
        return std::nullopt;
    return JsonReader(*value, keyPath(key));
}

const nlohmann::json& JsonReader::arrayAt(std::string_view key) const
{
    const nlohmann::json& value = required(key);
    expect(value.is_array(), value, keyPath(key), "an array");
    return value;
}

std::vector<std::string> JsonReader::strings(std::string_view key) const
{
    const nlohmann::json& array = arrayAt(key);
    std::vector<std::string> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(stringValue(array[i], elementPath(key, i)));
    return out;
}

std::optional<std::vector<std::string>> JsonReader::optionalStrings(std::string_view key) const
{
    if (!has(key))
        return std::nullopt;
    return strings(key);
}

void JsonReader::requireOnlyKeys(std::initializer_list<std::string_view> keys) const
{
    for (auto it = m_value.begin(); it != m_value.end(); ++it)
        if (std::find(keys.begin(), keys.end(), std::string_view(it.key())) == keys.end())
            fail(it.key(), "unexpected key");
}

} // namespace skeinwell
