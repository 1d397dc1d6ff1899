#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skeinwell {

// An absolute or relative address split into its RFC 3986 components. Only
// well-formed text parses: a character outside the URI grammar (a space,
// raw non-ASCII, "<", a stray "%") makes the whole address unusable, so a
// rule never has to guess what a malformed address meant.
struct Url {
    std::string scheme;                  // as written; empty for a relative reference
    std::optional<std::string> user;     // percent-decoded
    std::optional<std::string> password; // percent-decoded
    std::optional<std::string> host;     // percent-decoded, as written; absent when empty or no authority
    std::optional<std::string> port;     // digits only
    std::string path;                    // percent-decoded, without query or fragment
    std::optional<std::string> query;    // as written
    std::optional<std::string> fragment; // as written

    // The authority and path exactly as they stand in the text. The decoded
    // fields cannot form the text again ("%2F" and "/" decode alike, an
    // empty port is dropped); these can.
    struct Written {
        std::optional<std::string> userInfo; // before "@", when there is one
        std::optional<std::string> host;     // present (maybe empty) whenever there is an authority;
                                             // an IP literal keeps its brackets
        std::optional<std::string> port;     // after ":", maybe empty
        std::string path;
    };
    Written written;

    static std::optional<Url> parse(std::string_view text);

    // The text formed again from the scheme, the written components, the
    // query and the fragment: the parsed text itself until a field is
    // changed. None when the fields no longer make a reference that reads
    // back the same (an authority with a relative path, a path starting
    // with "//" without one, a first segment with ":" and no scheme).
    std::optional<std::string> formatted() const;
};

// Every complete "%HH" escape decoded to its byte; a "%" without two hex
// digits after it stays as written. Bytes that do not form UTF-8 become
// U+FFFD.
std::string percentDecoded(std::string_view text);

} // namespace skeinwell
