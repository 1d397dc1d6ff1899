#include "SkeinwellCore/Foundation/JsonStream.hpp"

#include <bit>
#include <set>

#include <simdjson.h>

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

namespace {

static_assert(JsonStream::padding == simdjson::SIMDJSON_PADDING);

namespace ondemand = simdjson::ondemand;

template <class T>
T checked(simdjson::simdjson_result<T>&& result)
{
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS)
        throw JsonStream::Unreadable("the stream cannot read the document");
    return value;
}

} // namespace

// Parses one value in full; it keeps its buffers from one value to the next.
struct JsonStream::ElementParser {
    simdjson::dom::parser parser;
};

// The top level is read on demand, so the document is never held parsed; a
// document read whole goes through the second parser.
struct JsonStream::Parsers {
    ondemand::parser document;
    ElementParser element;
};

struct JsonStream::Member::Field {
    ondemand::value value;
    ondemand::json_type type;
};

JsonStream::JsonStream(std::string text) : m_size(text.size()), m_parsers(std::make_unique<Parsers>())
{
    text.resize(m_size + padding, ' '); // in place when the spare room is there
    m_text = std::move(text);
}

JsonStream::~JsonStream() = default;

bool JsonStream::Member::isArray() const { return m_field.type == ondemand::json_type::array; }

bool JsonStream::Member::isNull() const
{
    if (m_field.type != ondemand::json_type::null)
        return false;
    // The type is told by the first letter only: the rest of the word is
    // checked here.
    std::string_view token = m_field.value.raw_json_token();
    token = token.substr(0, token.find_last_not_of(" \t\r\n") + 1);
    if (token != "null")
        throw Unreadable("a value that only starts like null");
    return true;
}

std::string_view JsonStream::Member::json() const
{
    switch (m_field.type) {
    case ondemand::json_type::object: return checked(checked(m_field.value.get_object()).raw_json());
    case ondemand::json_type::array: return checked(checked(m_field.value.get_array()).raw_json());
    default: return m_field.value.raw_json_token();
    }
}

// The bytes after `json` are readable (the rest of the text and its
// padding), so the parser reads it in place.
void JsonStream::readParsed(ElementParser& parser, std::string_view json, std::string path,
    const std::function<void(const JsonReader&)>& read)
{
    simdjson::dom::element element;
    if (parser.parser.parse(json.data(), json.size(), false).get(element) != simdjson::SUCCESS)
        throw Unreadable("the stream cannot read a value");
    read(JsonReader(std::bit_cast<JsonReader::StreamedValue>(element), std::move(path)));
}

std::vector<std::string_view> JsonStream::Member::objectTexts() const
{
    std::vector<std::string_view> elements;
    for (auto item : checked(m_field.value.get_array()))
        elements.push_back(checked(checked(checked(std::move(item)).get_object()).raw_json()));
    return elements;
}

void JsonStream::readElement(
    std::string_view json, std::string path, const std::function<void(const JsonReader&)>& read)
{
    thread_local ElementParser parser;
    readParsed(parser, json, std::move(path), read);
}

void JsonStream::forEachMember(const std::function<void(Member&)>& each)
{
    ondemand::document document = checked(m_parsers->document.iterate(m_text.data(), m_size, m_text.size()));
    std::set<std::string, std::less<>> seen;
    for (auto item : checked(document.get_object())) {
        ondemand::field field = checked(std::move(item));
        std::string key(checked(field.unescaped_key()));
        if (!seen.insert(key).second)
            throw Unreadable("a key appears twice");
        Member::Field value{field.value(), checked(field.value().type())};
        Member member(std::move(key), value);
        each(member);
    }
    // Nothing may follow the object.
    const char* rest = nullptr;
    if (document.current_location().get(rest) == simdjson::SUCCESS)
        throw Unreadable("text follows the document");
}

void JsonStream::readObject(const std::function<void(const JsonReader&)>& read)
{
    readParsed(m_parsers->element, text(), {}, read);
}

} // namespace skeinwell
