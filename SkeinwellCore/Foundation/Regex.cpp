#include "SkeinwellCore/Foundation/Regex.hpp"

#include <stdexcept>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace skeinwell {

namespace {

icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Maps UTF-16 offsets of the searched text to UTF-8 byte offsets, walking
// forward only, since matches come in order.
class OffsetMap {
public:
    explicit OffsetMap(const icu::UnicodeString& text) : m_text(text) {}

    std::size_t byteOffset(int32_t unit)
    {
        if (unit < m_unit) {
            m_unit = 0;
            m_byte = 0;
        }
        while (m_unit < unit) {
            const UChar32 c = m_text.char32At(m_unit);
            m_byte += static_cast<std::size_t>(U8_LENGTH(c));
            m_unit += U16_LENGTH(c);
        }
        return m_byte;
    }

private:
    const icu::UnicodeString& m_text;
    int32_t m_unit = 0;
    std::size_t m_byte = 0;
};

RegexMatch currentMatch(icu::RegexMatcher& matcher, std::string_view text, OffsetMap& offsets)
{
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups) + 1);
    for (int32_t g = 0; g <= groups; ++g) {
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        if (U_FAILURE(status) || start < 0) {
            status = U_ZERO_ERROR;
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        const std::size_t byteStart = offsets.byteOffset(start);
        const std::size_t byteEnd = offsets.byteOffset(end);
        match.groups.emplace_back(std::string(text.substr(byteStart, byteEnd - byteStart)));
        if (g == 0) {
            match.begin = byteStart;
            match.end = byteEnd;
        }
    }
    match.text = match.groups.front().value_or(std::string());
    return match;
}

} // namespace

Regex::Regex(std::string_view pattern, uint32_t flags)
{
    uint32_t icuFlags = 0;
    if (flags & caseInsensitive)
        icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (flags & multiline)
        icuFlags |= UREGEX_MULTILINE;
    if (flags & dotAll)
        icuFlags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    m_pattern.reset(icu::RegexPattern::compile(toUnicode(pattern), icuFlags, parseError, status));
    if (U_FAILURE(status) || !m_pattern)
        throw std::invalid_argument("invalid regular expression: " + std::string(pattern));
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const
{
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

bool Regex::fullMatch(std::string_view text) const
{
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const
{
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    OffsetMap offsets(input);
    return currentMatch(*matcher, text, offsets);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const
{
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    std::vector<RegexMatch> matches;
    if (U_FAILURE(status))
        return matches;
    OffsetMap offsets(input);
    while (matcher->find(status) && U_SUCCESS(status))
        matches.push_back(currentMatch(*matcher, text, offsets));
    return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const
{
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::string(text);
    const icu::UnicodeString result = matcher->replaceAll(toUnicode(replacement), status);
    if (U_FAILURE(status))
        throw std::invalid_argument("invalid replacement template: " + std::string(replacement));
    return toUtf8(result);
}

std::string Regex::replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replacer) const
{
    std::string out;
    std::size_t copied = 0;
    for (const RegexMatch& match : allMatches(text)) {
        out.append(text.substr(copied, match.begin - copied));
        out += replacer(match);
        copied = match.end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string Regex::escape(std::string_view literal)
{
    static constexpr std::string_view metacharacters = "\\^$.|?*+()[]{}-/#&~ \t\n\r";
    std::string out;
    out.reserve(literal.size() * 2);
    for (char c : literal) {
        if (metacharacters.find(c) != std::string_view::npos) {
            switch (c) {
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            default: out += '\\';
            }
        }
        out += c;
    }
    return out;
}

std::string Regex::escapeReplacement(std::string_view literal)
{
    std::string out;
    out.reserve(literal.size());
    for (char c : literal) {
        if (c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace skeinwell
