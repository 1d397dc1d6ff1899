#include "SkeinwellCore/Foundation/Json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <simdjson.h>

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
            std::stable_sort(
                members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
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

[[noreturn]] void failAt(const std::string& path, const std::string& reason) { throw DecodingError(path, reason); }

} // namespace

namespace {

// Fixed notation with the shortest round-trip digits: never "7.95e+08".
void appendDouble(std::string& out, double value)
{
    if (!std::isfinite(value))
        throw std::domain_error("a number that is not finite cannot be written as JSON");
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        throw std::domain_error("number too long to write as JSON");
    out.append(buffer, end);
    if (std::find(buffer, end, '.') == end)
        out += ".0";
}

} // namespace

std::string JsonWriter::formatDouble(double value)
{
    std::string text;
    appendDouble(text, value);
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
    if (!std::isfinite(value))
        throw std::domain_error("a number that is not finite cannot be written as JSON"); // before anything is written
    separate();
    appendDouble(m_out, value);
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

namespace {

using Element = simdjson::dom::element;

static_assert(std::is_trivially_copyable_v<Element>);

template <class Streamed>
Element elementOf(const Streamed& streamed)
{
    return std::bit_cast<Element>(streamed);
}

// A value of a kind already checked, as that kind.
template <class T>
T as(Element element)
{
    T value{};
    if (element.get(value) != simdjson::SUCCESS)
        throw std::logic_error("a JSON value read as a kind it is not");
    return value;
}

} // namespace

// One JSON value of a parsed tree or of a streamed document, as the checks
// see it: its kind, its contents, and for containers their members.
class JsonReader::Value {
public:
    enum class Kind { null, boolean, integer, unsignedInteger, floating, string, array, object };

    explicit Value(const nlohmann::json& tree) : m_tree(&tree), m_kind(treeKind(tree)) {}
    explicit Value(Element element) : m_element(element), m_kind(elementKind(element)) {}

    Kind kind() const { return m_kind; }
    const nlohmann::json* tree() const { return m_tree; }
    Element element() const { return m_element; }

    std::string typeName() const
    {
        switch (m_kind) {
        case Kind::integer:
        case Kind::unsignedInteger: return "an integer";
        case Kind::floating: return "a number";
        case Kind::string: return "a string";
        case Kind::boolean: return "a boolean";
        case Kind::array: return "an array";
        case Kind::object: return "an object";
        case Kind::null: break;
        }
        return "null";
    }

    // `path` gives the value's key path, built only for a failure.
    template <class Path>
    void expect(Kind wanted, const Path& path, const char* wantedName) const
    {
        if (m_kind != wanted)
            failAt(path(), std::string("expected ") + wantedName + ", found " + typeName());
    }

    std::string string() const
    {
        return m_tree ? m_tree->get<std::string>() : std::string(as<std::string_view>(m_element));
    }
    bool boolean() const { return m_tree ? m_tree->get<bool>() : as<bool>(m_element); }
    std::int64_t signedInteger() const { return m_tree ? m_tree->get<std::int64_t>() : as<std::int64_t>(m_element); }
    std::uint64_t unsignedInteger() const
    {
        return m_tree ? m_tree->get<std::uint64_t>() : as<std::uint64_t>(m_element);
    }
    // Any number as a double.
    double number() const
    {
        if (m_tree)
            return m_tree->get<double>();
        switch (m_kind) {
        case Kind::integer: return static_cast<double>(signedInteger());
        case Kind::unsignedInteger: return static_cast<double>(unsignedInteger());
        default: return as<double>(m_element);
        }
    }

    // Members of an object; `find` gives the value at a key, if any.
    std::optional<Value> find(std::string_view key) const
    {
        if (m_tree) {
            const auto it = m_tree->find(key);
            return it == m_tree->end() ? std::nullopt : std::optional(Value(*it));
        }
        Element found;
        if (as<simdjson::dom::object>(m_element).at_key(key).get(found))
            return std::nullopt;
        return Value(found);
    }
    template <class Each>
    void forEachKey(Each&& each) const
    {
        if (m_tree) {
            for (auto it = m_tree->begin(); it != m_tree->end(); ++it)
                each(std::string_view(it.key()));
            return;
        }
        for (const simdjson::dom::key_value_pair field : as<simdjson::dom::object>(m_element))
            each(field.key);
    }
    // Elements of an array, in order, with their index.
    template <class Each>
    void forEachElement(Each&& each) const
    {
        std::size_t index = 0;
        if (m_tree) {
            for (const nlohmann::json& element : *m_tree)
                each(Value(element), index++);
            return;
        }
        for (const Element element : as<simdjson::dom::array>(m_element))
            each(Value(element), index++);
    }
    std::size_t size() const { return m_tree ? m_tree->size() : as<simdjson::dom::array>(m_element).size(); }

private:
    static Kind treeKind(const nlohmann::json& value)
    {
        using Type = nlohmann::json::value_t;
        switch (value.type()) {
        case Type::boolean: return Kind::boolean;
        case Type::number_integer: return Kind::integer;
        case Type::number_unsigned: return Kind::unsignedInteger;
        case Type::number_float: return Kind::floating;
        case Type::string: return Kind::string;
        case Type::array: return Kind::array;
        case Type::object: return Kind::object;
        default: return Kind::null;
        }
    }
    static Kind elementKind(Element element)
    {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
        case Type::BOOL: return Kind::boolean;
        case Type::INT64: return Kind::integer;
        case Type::UINT64: return Kind::unsignedInteger;
        case Type::DOUBLE: return Kind::floating;
        case Type::STRING: return Kind::string;
        case Type::ARRAY: return Kind::array;
        case Type::OBJECT: return Kind::object;
        case Type::NULL_VALUE: break;
        }
        return Kind::null;
    }

    const nlohmann::json* m_tree = nullptr;
    Element m_element;
    Kind m_kind;
};

namespace {

using Kind = JsonReader::Value::Kind;

// A streamed object read by key must hold each key once: its reader finds
// the first of two, where a tree keeps the last. Keys written in ascending
// order, as every stored document writes them, are checked in one pass.
void refuseRepeatedKeys(const JsonReader::Value& object, const std::string& path)
{
    bool ascending = true;
    std::optional<std::string_view> previous;
    object.forEachKey([&](std::string_view key) {
        ascending = ascending && (!previous || *previous < key);
        previous = key;
    });
    if (ascending)
        return;
    std::vector<std::string_view> keys;
    object.forEachKey([&](std::string_view key) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    const auto repeated = std::adjacent_find(keys.begin(), keys.end());
    if (repeated != keys.end())
        failAt(path.empty() ? std::string(*repeated) : path + "." + std::string(*repeated), "the key appears twice");
}

// Each reading function takes the key path as a function, so that reading a
// sound document builds no path.
template <class Path>
std::string readString(const JsonReader::Value& value, const Path& path)
{
    value.expect(Kind::string, path, "a string");
    return value.string();
}

template <class Path>
std::int64_t readInteger(const JsonReader::Value& value, const Path& path)
{
    switch (value.kind()) {
    case Kind::unsignedInteger: {
        const std::uint64_t n = value.unsignedInteger();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            failAt(path(), "integer out of range");
        return static_cast<std::int64_t>(n);
    }
    case Kind::integer: return value.signedInteger();
    case Kind::floating: {
        // 5.0 is an integer written by a writer that keeps doubles; 5.5 is not.
        const double d = value.number();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
        failAt(path(), "expected an integer, found a number with a fraction");
    }
    default: value.expect(Kind::integer, path, "an integer");
    }
    return 0;
}

template <class Path>
double readNumber(const JsonReader::Value& value, const Path& path)
{
    if (value.kind() != Kind::integer && value.kind() != Kind::unsignedInteger)
        value.expect(Kind::floating, path, "a number");
    const double number = value.number();
    // "1e999" parses as infinity, which no writer can write back.
    if (!std::isfinite(number))
        failAt(path(), "the number is too large");
    return number;
}

template <class Path>
bool readBoolean(const JsonReader::Value& value, const Path& path)
{
    value.expect(Kind::boolean, path, "a boolean");
    return value.boolean();
}

} // namespace

JsonReader::JsonReader(const nlohmann::json& value, std::string path)
    : JsonReader(OfValue(), Value(value), std::move(path))
{
}

JsonReader::JsonReader(OfValue, const Value& value, std::string path) : m_tree(value.tree()), m_path(std::move(path))
{
    value.expect(
        Kind::object, [this] { return m_path; }, "an object");
    if (!m_tree) {
        m_streamed = std::bit_cast<StreamedValue>(value.element());
        refuseRepeatedKeys(value, m_path);
    }
}

JsonReader::JsonReader(StreamedValue value, std::string path)
    : JsonReader(OfValue(), Value(elementOf(value)), std::move(path))
{
}

JsonReader::Value JsonReader::value() const { return m_tree ? Value(*m_tree) : Value(elementOf(m_streamed)); }

const nlohmann::json& JsonReader::json() const
{
    if (!m_tree)
        throw std::logic_error("a streamed JSON value has no tree");
    return *m_tree;
}

namespace {

// Builds the tree as the library's own parser does, and stops at a key that
// an object already holds, which the tree would silently replace: a stream
// reader sees the first value and a tree the last, so a repeated key is
// refused on every reading path alike. Keys written in ascending order, as
// every stored document writes them, cost one comparison each.
class TreeWithoutRepeatedKeys {
public:
    using Json = nlohmann::json;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit TreeWithoutRepeatedKeys(Json& root) : m_tree(root, false) {}

    bool null() { return element() && m_tree.null(); }
    bool boolean(bool value) { return element() && m_tree.boolean(value); }
    bool number_integer(number_integer_t value) { return element() && m_tree.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return element() && m_tree.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return element() && m_tree.number_float(value, text); }
    bool string(string_t& value) { return element() && m_tree.string(value); }
    bool binary(binary_t& value) { return element() && m_tree.binary(value); }
    bool start_object(std::size_t size)
    {
        if (!element())
            return false;
        m_levels.push_back(Level(true));
        return m_tree.start_object(size);
    }
    bool key(string_t& key)
    {
        Level& level = m_levels.back();
        if (!level.isNewKey(key)) {
            m_repeated = pathTo(key);
            return false;
        }
        return m_tree.key(key);
    }
    bool end_object()
    {
        m_levels.pop_back();
        return m_tree.end_object();
    }
    bool start_array(std::size_t size)
    {
        if (!element())
            return false;
        m_levels.push_back(Level(false));
        return m_tree.start_array(size);
    }
    bool end_array()
    {
        m_levels.pop_back();
        return m_tree.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error)
    {
        return m_tree.parse_error(position, token, error);
    }

    // The key path of the repeated key, when parsing stopped at one.
    const std::optional<std::string>& repeated() const { return m_repeated; }

private:
    struct Level {
        explicit Level(bool object) : isObject(object) {}

        bool isObject = false;
        // An array's elements so far.
        std::size_t elements = 0;
        // An object's keys: in order while they ascend, else as a set.
        std::vector<std::string> ascending;
        std::optional<std::set<std::string, std::less<>>> unordered;
        // The key being read, once they no longer ascend.
        std::string current;

        bool isNewKey(const std::string& key)
        {
            if (!unordered) {
                if (ascending.empty() || ascending.back() < key) {
                    ascending.push_back(key);
                    return true;
                }
                unordered.emplace(std::make_move_iterator(ascending.begin()), std::make_move_iterator(ascending.end()));
                ascending.clear();
            }
            current = key;
            return unordered->insert(key).second;
        }
        const std::string& lastKey() const { return unordered || ascending.empty() ? current : ascending.back(); }
    };

    // Counts an array's elements, for the path of a key found later.
    bool element()
    {
        if (!m_levels.empty() && !m_levels.back().isObject)
            ++m_levels.back().elements;
        return true;
    }
    // Each array level above the key's object as its index, each object
    // level as the key being read.
    std::string pathTo(std::string_view key) const
    {
        std::string path;
        for (std::size_t i = 0; i + 1 < m_levels.size(); ++i) {
            const Level& level = m_levels[i];
            if (level.isObject) {
                path += (path.empty() ? "" : ".") + level.lastKey();
            } else {
                path += "[" + std::to_string(level.elements - 1) + "]";
            }
        }
        return (path.empty() ? "" : path + ".") + std::string(key);
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_tree;
    std::vector<Level> m_levels;
    std::optional<std::string> m_repeated;
};

} // namespace

nlohmann::json JsonReader::parse(std::string_view text)
{
    nlohmann::json parsed;
    TreeWithoutRepeatedKeys tree(parsed);
    const bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &tree);
    if (tree.repeated())
        failAt(*tree.repeated(), "the key appears twice");
    if (!read || parsed.is_discarded())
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

namespace {

// A member that is present and not null.
std::optional<JsonReader::Value> present(const JsonReader::Value& object, std::string_view key)
{
    std::optional<JsonReader::Value> found = object.find(key);
    if (found && found->kind() == Kind::null)
        return std::nullopt;
    return found;
}

JsonReader::Value required(const JsonReader& reader, const JsonReader::Value& object, std::string_view key)
{
    const std::optional<JsonReader::Value> found = present(object, key);
    if (!found)
        reader.fail(key, "required key is missing");
    return *found;
}

template <class Path>
JsonReader::Value arrayAt(
    const JsonReader& reader, const JsonReader::Value& object, std::string_view key, const Path& path)
{
    const JsonReader::Value array = required(reader, object, key);
    array.expect(Kind::array, path, "an array");
    return array;
}

} // namespace

bool JsonReader::has(std::string_view key) const { return present(value(), key).has_value(); }

std::string JsonReader::stringValue(const nlohmann::json& value, const std::string& path)
{
    return readString(Value(value), [&path] { return path; });
}

std::int64_t JsonReader::integerValue(const nlohmann::json& value, const std::string& path)
{
    return readInteger(Value(value), [&path] { return path; });
}

double JsonReader::numberValue(const nlohmann::json& value, const std::string& path)
{
    return readNumber(Value(value), [&path] { return path; });
}

bool JsonReader::booleanValue(const nlohmann::json& value, const std::string& path)
{
    return readBoolean(Value(value), [&path] { return path; });
}

std::string JsonReader::string(std::string_view key) const
{
    return readString(required(*this, value(), key), [&] { return keyPath(key); });
}

std::optional<std::string> JsonReader::optionalString(std::string_view key) const
{
    const std::optional<Value> found = present(value(), key);
    return found ? std::optional(readString(*found, [&] { return keyPath(key); })) : std::nullopt;
}

bool JsonReader::boolean(std::string_view key) const
{
    return readBoolean(required(*this, value(), key), [&] { return keyPath(key); });
}

std::optional<bool> JsonReader::optionalBoolean(std::string_view key) const
{
    const std::optional<Value> found = present(value(), key);
    return found ? std::optional(readBoolean(*found, [&] { return keyPath(key); })) : std::nullopt;
}

std::int64_t JsonReader::integer(std::string_view key) const
{
    return readInteger(required(*this, value(), key), [&] { return keyPath(key); });
}

std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const
{
    const std::optional<Value> found = present(value(), key);
    return found ? std::optional(readInteger(*found, [&] { return keyPath(key); })) : std::nullopt;
}

double JsonReader::number(std::string_view key) const
{
    return readNumber(required(*this, value(), key), [&] { return keyPath(key); });
}

std::optional<double> JsonReader::optionalNumber(std::string_view key) const
{
    const std::optional<Value> found = present(value(), key);
    return found ? std::optional(readNumber(*found, [&] { return keyPath(key); })) : std::nullopt;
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

JsonReader JsonReader::object(std::string_view key) const
{
    return JsonReader(OfValue(), required(*this, value(), key), keyPath(key));
}

std::optional<JsonReader> JsonReader::optionalObject(std::string_view key) const
{
    const std::optional<Value> found = present(value(), key);
    if (!found)
        return std::nullopt;
    return JsonReader(OfValue(), *found, keyPath(key));
}

void JsonReader::forEachObject(std::string_view key, const std::function<void(const JsonReader&)>& each) const
{
    const Value array = arrayAt(*this, value(), key, [&] { return keyPath(key); });
    array.forEachElement([&](const Value& element, std::size_t index) {
        each(JsonReader(OfValue(), element, elementPath(key, index)));
    });
}

std::vector<std::string> JsonReader::strings(std::string_view key) const
{
    const Value array = arrayAt(*this, value(), key, [&] { return keyPath(key); });
    std::vector<std::string> out;
    out.reserve(array.size());
    array.forEachElement([&](const Value& element, std::size_t index) {
        out.push_back(readString(element, [&] { return elementPath(key, index); }));
    });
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
    value().forEachKey([&](std::string_view key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            fail(key, "unexpected key");
    });
}

double JsonWriter::floatValue(float value)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = value;
    std::from_chars(buffer, written.ptr, widened);
    return widened;
}

} // namespace skeinwell
