#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Foundation/PaddedText.hpp"

namespace skeinwell {

class JsonReader;

// Reads a large JSON object member by member, without a tree of the whole
// document: each member's key and text in document order, and the elements
// of an array of objects each parsed on its own through a JsonReader (with
// the reader's checks and messages), on any thread. At most one element per
// thread is held in parsed form at a time.
// The stream reads the documents the system writes; what it cannot read (text
// that is not JSON to it, a top level that is not an object, a key given
// twice, a top-level key with escapes or beyond printable ASCII) is
// Unreadable, and the caller reads the document as a tree instead, which
// gives the exact answer and message for any text. Member texts other than
// elements are not checked here: the caller parses them.
class JsonStream {
public:
    // Bytes the parser may read past the end of the text. A string with
    // this much spare capacity is read in place; any other is copied once.
    static constexpr std::size_t padding = PaddedText::padding;

    class Unreadable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // One member of the top-level object, valid during the call it is given to.
    class Member {
    public:
        const std::string& key() const { return m_key; }
        bool isArray() const;
        // Unreadable for a word that starts like null but is not.
        bool isNull() const;
        // The value's JSON text, as it stands in the document.
        std::string_view json() const;
        // The text of every element of the array, in array order, for
        // readElement; each lies in the stream's text and lives as long as
        // the stream. An element that is not an object is Unreadable.
        std::vector<std::string_view> objectTexts() const;
        // The elements of an array of strings written without a single
        // escape, as the writer writes ids. Nothing for a value that is not
        // an array or holds an escape, which the caller leaves to a tree;
        // Unreadable for an element that is not a string.
        std::optional<std::vector<std::string>> plainStrings() const;

    private:
        friend class JsonStream;
        struct Field;
        Member(std::string key, Field& field) : m_key(std::move(key)), m_field(field) {}

        std::string m_key;
        Field& m_field;
    };

    explicit JsonStream(std::string text);
    explicit JsonStream(PaddedText text);
    ~JsonStream();
    JsonStream(const JsonStream&) = delete;
    JsonStream& operator=(const JsonStream&) = delete;

    // The document's text as given.
    std::string_view text() const { return m_text.view(); }

    // Reads one element text of objectTexts() through a reader whose path is
    // `path`. Safe to call from several threads at once: each thread parses
    // with its own buffers, kept for its next element. Text the parser
    // refuses is Unreadable.
    static void readElement(
        std::string_view json, std::string path, const std::function<void(const JsonReader&)>& read);

    // Calls `each` for every member of the top-level object, in document
    // order, once. Throws Unreadable as above.
    void forEachMember(const std::function<void(Member&)>& each);
    // The whole document through one reader (path empty), parsed in one
    // piece: for documents small enough to hold parsed. Text the parser
    // refuses is Unreadable; a top level that is not an object fails as the
    // reader's constructor does.
    void readObject(const std::function<void(const JsonReader&)>& read);

private:
    struct Parsers;
    struct ElementParser;
    // Reads `json`, which lies inside the padded text, through a reader.
    static void readParsed(ElementParser& parser, std::string_view json, std::string path,
        const std::function<void(const JsonReader&)>& read);

    PaddedText m_text;
    std::unique_ptr<Parsers> m_parsers;
};

} // namespace skeinwell
