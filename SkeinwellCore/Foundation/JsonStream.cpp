#include "SkeinwellCore/Foundation/JsonStream.hpp"

#include <bit>
#include <set>

#include <simdjson.h>

#include "SkeinwellCore/Foundation/Json.hpp"

namespace skeinwell {

namespace {

static_assert(JsonStream::padding == simdjson::SIMDJSON_PADDING);

[[noreturn]] void unreadable(const char* what) { throw JsonStream::Unreadable(what); }

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The top level is walked by hand: it only finds where each member's value
// and each element of an observation list begins and ends. It checks the
// text between them (blanks, colons, commas, brackets, plain keys) and
// leaves every value's own text to a full parser (the element parser, or
// the tree of the other members), so together they see every byte. A value
// whose text is not JSON is therefore refused there even when the walk
// finds its end somewhere; the walk never touches memory beyond the text.
class TopLevelWalk {
public:
    explicit TopLevelWalk(std::string_view text) : m_text(text) {}

    std::size_t at() const { return m_at; }
    bool atEnd() const { return m_at == m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }

    void skipSpace()
    {
        while (!atEnd() && isJsonSpace(m_text[m_at]))
            ++m_at;
    }

    void expect(char c)
    {
        skipSpace();
        if (peek() != c)
            unreadable("the stream cannot read the document");
        ++m_at;
    }

    // A key of printable ASCII without escapes, as the writer writes them;
    // any other is left to the tree.
    std::string_view plainKey()
    {
        expect('"');
        const std::size_t begin = m_at;
        while (!atEnd() && m_text[m_at] != '"') {
            const char c = m_text[m_at];
            if (c < 0x20 || c > 0x7E || c == '\\')
                unreadable("a key the stream does not read");
            ++m_at;
        }
        if (atEnd())
            unreadable("the stream cannot read the document");
        return m_text.substr(begin, m_at++ - begin);
    }

    // The text of the value that starts here (after blanks).
    std::string_view value()
    {
        skipSpace();
        const std::size_t begin = m_at;
        switch (peek()) {
        case '"': skipString(); break;
        case '{':
        case '[': skipNested(); break;
        default: skipScalar(); break;
        }
        return m_text.substr(begin, m_at - begin);
    }

private:
    // From an opening quote to just past its closing one: a quote is
    // escaped when an odd number of backslashes stands before it.
    void skipString()
    {
        const std::size_t open = m_at;
        std::size_t from = open + 1;
        for (;;) {
            const std::size_t quote = m_text.find('"', from);
            if (quote == std::string_view::npos)
                unreadable("the stream cannot read the document");
            std::size_t backslashes = 0;
            while (quote - backslashes > open + 1 && m_text[quote - backslashes - 1] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0) {
                m_at = quote + 1;
                return;
            }
            from = quote + 1;
        }
    }

    // An object or array up to its closing bracket, strings skipped whole.
    void skipNested()
    {
        std::size_t depth = 0;
        while (!atEnd()) {
            switch (m_text[m_at]) {
            case '"': skipString(); continue;
            case '{':
            case '[': ++depth; break;
            case '}':
            case ']':
                if (--depth == 0) {
                    ++m_at;
                    return;
                }
                break;
            default: break;
            }
            ++m_at;
        }
        unreadable("the stream cannot read the document");
    }

    // A number or word: letters, digits, signs and points.
    void skipScalar()
    {
        const std::size_t begin = m_at;
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+'
                    || c == '.'))
                break;
            ++m_at;
        }
        if (m_at == begin)
            unreadable("the stream cannot read the document");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// Parses one value in full; it keeps its buffers from one value to the next.
struct JsonStream::ElementParser {
    simdjson::dom::parser parser;
};

struct JsonStream::Parsers {
    ElementParser element;
};

struct JsonStream::Member::Field {
    std::string_view json;
    // For an array: each element's text while every element is an object.
    std::vector<std::string_view> objects;
    bool onlyObjects = true;
};

JsonStream::JsonStream(std::string text) : JsonStream(PaddedText(std::move(text))) {}

JsonStream::JsonStream(PaddedText text) : m_text(std::move(text)), m_parsers(std::make_unique<Parsers>()) {}

JsonStream::~JsonStream() = default;

bool JsonStream::Member::isArray() const { return m_field.json.starts_with('['); }

bool JsonStream::Member::isNull() const
{
    // The type is told by the first letter; the rest of the word must follow.
    if (!m_field.json.starts_with('n'))
        return false;
    if (m_field.json != "null")
        throw Unreadable("a value that only starts like null");
    return true;
}

std::string_view JsonStream::Member::json() const { return m_field.json; }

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
    if (!isArray() || !m_field.onlyObjects)
        throw Unreadable("an element is not an object");
    return m_field.objects;
}

void JsonStream::readElement(
    std::string_view json, std::string path, const std::function<void(const JsonReader&)>& read)
{
    thread_local ElementParser parser;
    readParsed(parser, json, std::move(path), read);
}

// Without escapes a string's text is its value, which any parser reads
// alike; a list of tens of thousands of ids is read here without a tree.
// The parser's buffers go with the call: a list is read once per load.
std::optional<std::vector<std::string>> JsonStream::Member::plainStrings() const
{
    if (!isArray() || m_field.json.find('\\') != std::string_view::npos)
        return std::nullopt;
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    if (parser.parse(m_field.json.data(), m_field.json.size(), false).get_array().get(array)
        != simdjson::SUCCESS)
        throw Unreadable("the stream cannot read a value");
    std::vector<std::string> strings;
    strings.reserve(array.size());
    for (const simdjson::dom::element element : array) {
        std::string_view text;
        if (element.get_string().get(text) != simdjson::SUCCESS)
            throw Unreadable("an element is not a string");
        strings.emplace_back(text);
    }
    return strings;
}

namespace {

// The array that starts at the walk, element by element, noting each
// object's text (the array's own text is the caller's).
void walkArray(TopLevelWalk& walk, std::vector<std::string_view>& objects, bool& onlyObjects)
{
    walk.expect('[');
    walk.skipSpace();
    if (walk.peek() == ']') {
        walk.expect(']');
        return;
    }
    for (;;) {
        walk.skipSpace();
        const bool object = walk.peek() == '{';
        const std::string_view element = walk.value();
        if (object && onlyObjects)
            objects.push_back(element);
        else
            onlyObjects = false;
        walk.skipSpace();
        if (walk.peek() == ']') {
            walk.expect(']');
            return;
        }
        walk.expect(',');
    }
}

} // namespace

void JsonStream::forEachMember(const std::function<void(Member&)>& each)
{
    TopLevelWalk walk(text());
    std::set<std::string, std::less<>> seen;
    walk.expect('{');
    walk.skipSpace();
    bool more = walk.peek() != '}';
    while (more) {
        std::string key(walk.plainKey());
        if (!seen.insert(key).second)
            throw Unreadable("a key appears twice");
        walk.expect(':');
        walk.skipSpace();
        Member::Field value;
        if (walk.peek() == '[') {
            const std::size_t begin = walk.at();
            walkArray(walk, value.objects, value.onlyObjects);
            value.json = text().substr(begin, walk.at() - begin);
        } else {
            value.json = walk.value();
        }
        Member member(std::move(key), value);
        each(member);
        walk.skipSpace();
        more = walk.peek() == ',';
        if (more)
            walk.expect(',');
    }
    walk.expect('}');
    // Nothing may follow the object.
    walk.skipSpace();
    if (!walk.atEnd())
        throw Unreadable("text follows the document");
}

void JsonStream::readObject(const std::function<void(const JsonReader&)>& read)
{
    readParsed(m_parsers->element, text(), {}, read);
}

} // namespace skeinwell
