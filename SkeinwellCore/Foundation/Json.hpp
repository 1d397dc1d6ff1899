#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// The one JSON writer of the system: every stored file and every hashed body
// goes through it, so stored bytes and digests can never drift apart.
// Output is compact. Numbers have one format, fixed forever: integers as
// integers; doubles as the shortest text that reads back to the same double,
// in plain decimal (never an exponent), with ".0" when it has no "."; a
// 32-bit float as the shortest text that reads back to the same float.
// Nothing depends on the locale.
class JsonWriter {
public:
    enum class KeyOrder {
        sorted, // ascending UTF-8 byte order at every level
        declaration, // the order the record inserted them (ordered_json only)
    };
    struct Options {
        KeyOrder keyOrder = KeyOrder::sorted;
        bool escapeSlash = true; // "/" as "\/", as the hashed forms require
    };

    JsonWriter() = default;
    explicit JsonWriter(Options options) : m_options(options) {}

    // Sorted keys, "/" escaped: the form digests are taken of.
    static JsonWriter canonical() { return JsonWriter(); }

    // Throws std::domain_error for a number that is not finite.
    std::string write(const nlohmann::json& value) const;
    std::string write(const nlohmann::ordered_json& value) const;

    static std::string formatDouble(double value);
    // The double whose shortest text is the float's shortest text, so a
    // float is written as "0.8" and not as "0.800000011920929".
    static double floatValue(float value);

private:
    Options m_options;
};

// The tree writer's streaming form: a record writes its members straight
// into a buffer, with the same escaping, invalid-UTF-8 repair and number
// format, and no tree in between. Keys go out in the order given, so a
// record writing the sorted form names its keys in ascending byte order.
// Large documents are written this way from parts encoded once.
class JsonBuffer {
public:
    explicit JsonBuffer(std::string& out, JsonWriter::Options options = {}) : m_out(out), m_options(options) {}

    JsonBuffer& beginObject();
    JsonBuffer& endObject();
    JsonBuffer& beginArray();
    JsonBuffer& endArray();
    JsonBuffer& key(std::string_view key);
    JsonBuffer& string(std::string_view text);
    JsonBuffer& integer(std::int64_t value);
    // Throws std::domain_error for a number that is not finite.
    JsonBuffer& number(double value);
    JsonBuffer& floatNumber(float value) { return number(JsonWriter::floatValue(value)); }
    JsonBuffer& boolean(bool value);
    JsonBuffer& date(Date value) { return number(value.seconds); }
    // A value that is already JSON text, such as a part encoded earlier.
    JsonBuffer& raw(std::string_view json);

    // An optional member is written only when present.
    template <class T>
    JsonBuffer& member(std::string_view name, const std::optional<T>& value)
    {
        if (value)
            member(name, *value);
        return *this;
    }
    JsonBuffer& member(std::string_view name, std::string_view text) { return key(name).string(text); }
    JsonBuffer& member(std::string_view name, const std::string& text) { return key(name).string(text); }
    JsonBuffer& member(std::string_view name, const char* text) { return key(name).string(text); }
    JsonBuffer& member(std::string_view name, std::int64_t value) { return key(name).integer(value); }
    JsonBuffer& member(std::string_view name, bool value) { return key(name).boolean(value); }
    JsonBuffer& member(std::string_view name, float value) { return key(name).floatNumber(value); }
    JsonBuffer& member(std::string_view name, Date value) { return key(name).date(value); }

private:
    void separate();

    std::string& m_out;
    JsonWriter::Options m_options;
    bool m_needsComma = false;
};

// A JSON array of records, each written through its own toJson().
template <class Record>
nlohmann::json toJsonArray(const std::vector<Record>& records)
{
    nlohmann::json array = nlohmann::json::array();
    for (const Record& record : records)
        array.push_back(record.toJson());
    return array;
}

// Writes an optional field only when present: an absent value has no key and
// is never written as null. Records and lists of records write themselves.
template <class T>
void setIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, Date>)
        object[key] = value->seconds; // stored dates are seconds since 2001
    else if constexpr (std::is_same_v<T, float>)
        object[key] = JsonWriter::floatValue(*value);
    else if constexpr (requires { value->toJson(); })
        object[key] = value->toJson();
    else if constexpr (requires { value->front().toJson(); })
        object[key] = toJsonArray(*value);
    else
        object[key] = *value;
}

// Reading side: checked access to one JSON object. Every failure throws
// DecodingError naming the key path. Required keys must be present, non-null
// and of the right type with no silent conversion (a double field accepts an
// integer; an integer field refuses a number with a fraction). Optional keys
// read absent when missing or null, but a present value of the wrong type
// fails like a required one. Unknown keys are ignored unless the record asks
// for an exact key set.
// A reader reads either a parsed tree or a value of a streamed document
// (JsonStream), with the same checks and the same messages; only a tree's
// reader hands out the tree itself.
class JsonReader {
public:
    // Fails unless `value` is an object.
    explicit JsonReader(const nlohmann::json& value, std::string path = {});
    // A reader only borrows its value: keep parsed JSON in a variable first.
    JsonReader(nlohmann::json&&, std::string = {}) = delete;

    // Parses text; invalid JSON fails with DecodingError.
    static nlohmann::json parse(std::string_view text);

    // The tree read; throws std::logic_error for a streamed value, which has
    // none.
    const nlohmann::json& json() const;
    const std::string& path() const { return m_path; }
    // True when `key` is present and not null.
    bool has(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    Date date(std::string_view key) const;
    std::optional<Date> optionalDate(std::string_view key) const;
    // Refuses a number outside the float's range.
    std::optional<float> optionalFloat(std::string_view key) const;

    JsonReader object(std::string_view key) const;
    std::optional<JsonReader> optionalObject(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;
    std::optional<std::vector<std::string>> optionalStrings(std::string_view key) const;

    // Reads a nested object that may be missing or null through `read`; a
    // present value must still be a well-formed object.
    template <class Read>
    auto optionalObject(std::string_view key, Read&& read) const
    {
        using T = decltype(read(std::declval<const JsonReader&>()));
        const std::optional<JsonReader> nested = optionalObject(key);
        return nested ? std::optional<T>(read(*nested)) : std::optional<T>();
    }

    // Reads an array of objects, each through `read`.
    template <class Read>
    auto objects(std::string_view key, Read&& read) const
    {
        using T = decltype(read(std::declval<const JsonReader&>()));
        std::vector<T> out;
        forEachObject(key, [&out, &read](const JsonReader& element) { out.push_back(read(element)); });
        return out;
    }
    template <class Read>
    auto optionalObjects(std::string_view key, Read&& read) const
    {
        using T = decltype(read(std::declval<const JsonReader&>()));
        if (!has(key))
            return std::optional<std::vector<T>>();
        return std::optional<std::vector<T>>(objects(key, std::forward<Read>(read)));
    }
    // Calls `each` with a reader of every element of the array at `key`, in
    // order; an element that is not an object fails.
    void forEachObject(std::string_view key, const std::function<void(const JsonReader&)>& each) const;

    // Fails when the object holds a key outside `keys`.
    void requireOnlyKeys(std::initializer_list<std::string_view> keys) const;
    [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

    // The value read as each kind, for arrays of plain values and free-form
    // fields; `path` names it in errors.
    static std::string stringValue(const nlohmann::json& value, const std::string& path);
    static std::int64_t integerValue(const nlohmann::json& value, const std::string& path);
    static double numberValue(const nlohmann::json& value, const std::string& path);
    static bool booleanValue(const nlohmann::json& value, const std::string& path);

    // One value of either kind, as the reader's checks see it; defined and
    // used only beside the reader's code.
    class Value;

private:
    friend class JsonStream;
    // A streamed document's value (a simdjson element: its document and its
    // place on the document's tape), held as plain data so that this header
    // stays light.
    struct StreamedValue {
        const void* document = nullptr;
        std::size_t index = 0;
    };
    // The tag keeps this constructor out of the overloads that a tree's
    // reader is built through.
    struct OfValue {};
    JsonReader(OfValue, const Value& value, std::string path);
    // Fails unless the streamed value is an object.
    JsonReader(StreamedValue value, std::string path);

    // The object read; its members' lookups live beside the reader's code.
    Value value() const;
    Date checkedDate(double seconds, std::string_view key) const;
    std::string keyPath(std::string_view key) const;
    std::string elementPath(std::string_view key, std::size_t index) const;

    const nlohmann::json* m_tree = nullptr; // null for a streamed value
    StreamedValue m_streamed;
    std::string m_path;
};

} // namespace skeinwell
