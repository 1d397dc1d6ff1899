#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace skeinwell {

// One match of a Regex, in UTF-8: byte offsets into the searched text and
// the captured groups (absent when a group did not take part).
struct RegexMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    std::vector<std::optional<std::string>> groups; // groups[0] is the whole match

    const std::optional<std::string>& group(std::size_t index) const { return groups.at(index); }
};

// An ICU regular expression compiled once and shared read-only; every call
// works on a fresh matcher, so one Regex serves any number of threads.
// Fixed patterns are kept in function-local statics.
class Regex {
public:
    enum Flag : uint32_t { none = 0, caseInsensitive = 1u << 0, multiline = 1u << 1, dotAll = 1u << 2 };

    // Throws std::invalid_argument for a pattern ICU does not accept.
    explicit Regex(std::string_view pattern, uint32_t flags = none);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // True when the pattern matches somewhere in `text`.
    bool search(std::string_view text) const;
    // True when the pattern matches the whole of `text`.
    bool fullMatch(std::string_view text) const;
    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    // Replaces every match with `replacement`, in which "$1" names a group.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;
    // Replaces every match with what `replacer` returns for it, verbatim.
    std::string replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replacer) const;

    // A pattern that matches `literal` and nothing else: each metacharacter
    // is backslashed (never \Q…\E, since the literal may contain "\E").
    static std::string escape(std::string_view literal);
    // A replacement template that inserts `literal` verbatim.
    static std::string escapeReplacement(std::string_view literal);

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace skeinwell
