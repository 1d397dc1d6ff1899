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

    static std::optional<Url> parse(std::string_view text);
};

} // namespace skeinwell
