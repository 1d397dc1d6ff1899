#include "SkeinwellCore/Privacy/Privacy.hpp"

#include <algorithm>
#include <utility>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/LiteralSearch.hpp"

namespace skeinwell::Privacy {

namespace {

struct RedactionRule {
    Regex pattern;
    std::string_view replacement; // a template: "$1" names the first group
    // A run of at least this many token characters (ASCII letters, digits,
    // "_" and "-") that any match needs; texts without one skip the pattern,
    // which is the costliest one on ordinary screens.
    std::size_t requiredTokenRun = 0;
};

// Applied in this order, each to the result of the one before: a long token
// that starts with "sk-" must already be "[LONG TOKEN]" when the key rule
// runs, and labelled values come last so their labels survive.
const std::array<RedactionRule, 5>& redactionRules()
{
    static const std::array<RedactionRule, 5> rules = {{
        {Regex(R"((?i)\bonboarding[_ ]?code\s*[:=]\s*\S+)"), "onboardingCode: [REDACTED]"},
        {Regex(R"(\b(?=[A-Za-z0-9_-]{32,}\b)(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{32,}\b)"),
            "[LONG TOKEN]", 32},
        {Regex(R"((?i)\b(?:sk|pk)[-_][A-Za-z0-9_-]{16,}\b)"), "[KEY]"},
        {Regex(R"((?i)\bBearer\s+[A-Za-z0-9._~+/-]+=*)"), "Bearer [TOKEN]"},
        {Regex(R"((?i)\b(password|passwd|api[_ -]?key|secret|access[_ -]?token)\s*[:=]\s*\S+)"), "$1: [REDACTED]"},
    }};
    return rules;
}

bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool hasTokenRun(std::string_view text, std::size_t length)
{
    if (length == 0)
        return true;
    std::size_t run = 0;
    for (char c : text) {
        run = isTokenCharacter(c) ? run + 1 : 0;
        if (run >= length)
            return true;
    }
    return false;
}

const Regex& emailPattern()
{
    static const Regex pattern(R"((?i)[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})");
    return pattern;
}

const Regex& longNumberPattern()
{
    static const Regex pattern(R"(\b(?:\d[ -]*?){13,19}\b)");
    return pattern;
}

// "[EMAIL:" + the first 16 bytes of HMAC-SHA256(key, lower-cased address),
// each byte as two letters a–p (high nibble first) + "]". Lower-casing first
// makes every letter-case variant of one address the same pseudonym.
std::string emailPseudonym(std::string_view address, EmailScopeKey key)
{
    static constexpr std::string_view alphabet = "abcdefghijklmnop";
    const auto mac = hmacSha256(key, Text::lowercased(address));
    std::string pseudonym;
    pseudonym.reserve(40);
    pseudonym += "[EMAIL:";
    for (std::size_t i = 0; i < 16; ++i) {
        pseudonym += alphabet[mac[i] >> 4];
        pseudonym += alphabet[mac[i] & 0x0F];
    }
    pseudonym += ']';
    return pseudonym;
}

// A byte that may belong to an e-mail match: the pattern's ASCII characters
// and, to stay on the safe side of case-insensitive matching, every byte of a
// non-ASCII character.
bool mayBelongToEmail(char c)
{
    return static_cast<unsigned char>(c) >= 0x80 || isTokenCharacter(c) || c == '.' || c == '%' || c == '+' || c == '@';
}

std::string redactEmailsIn(std::string_view segment, EmailScopeKey key)
{
    if (key.size() < minimumEmailKeyBytes)
        return emailPattern().replaceAll(segment, "[EMAIL]");
    return emailPattern().replaceAll(
        segment, [key](const RegexMatch& match) { return emailPseudonym(match.text, key); });
}

// Every match holds an at sign and no byte outside mayBelongToEmail, and the
// pattern has no anchors or look-around, so matching only the run of such
// bytes around each at sign finds exactly the matches of the whole text,
// without the pattern trying every position of an ordinary screen.
std::string redactEmails(std::string text, EmailScopeKey key)
{
    std::size_t at = text.find('@');
    if (at == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    while (at != std::string::npos) {
        std::size_t begin = at;
        while (begin > copied && mayBelongToEmail(text[begin - 1]))
            --begin;
        std::size_t end = at;
        while (end < text.size() && mayBelongToEmail(text[end]))
            ++end;
        out.append(text, copied, begin - copied);
        out += redactEmailsIn(std::string_view(text).substr(begin, end - begin), key);
        copied = end;
        at = text.find('@', end);
    }
    out.append(text, copied);
    return out;
}

} // namespace

std::string redact(std::string_view text, EmailScopeKey emailScopeKey)
{
    std::string redacted(text);
    for (const RedactionRule& rule : redactionRules())
        if (hasTokenRun(redacted, rule.requiredTokenRun))
            redacted = rule.pattern.replaceAll(redacted, rule.replacement);
    redacted = redactEmails(std::move(redacted), emailScopeKey);
    return longNumberPattern().replaceAll(redacted, "[LONG NUMBER]");
}

ExclusionMatcher::ExclusionMatcher(std::string_view terms)
{
    m_needles.reserve(builtInExclusionTerms.size() + desktopExclusionTerms.size());
    m_needles.assign(builtInExclusionTerms.begin(), builtInExclusionTerms.end());
    m_needles.insert(m_needles.end(), desktopExclusionTerms.begin(), desktopExclusionTerms.end());
    std::size_t start = 0;
    while (start <= terms.size()) {
        const std::size_t end = std::min(terms.find('\n', start), terms.size());
        std::string needle = Text::matchingForm(Text::trimmed(terms.substr(start, end - start)));
        if (!needle.empty())
            m_needles.push_back(std::move(needle));
        start = end + 1;
    }
}

bool ExclusionMatcher::excludes(std::string_view app, std::string_view bundleID, std::string_view title) const
{
    std::string haystack;
    haystack.reserve(app.size() + bundleID.size() + title.size() + 2);
    haystack.append(app).append(" ").append(bundleID).append(" ").append(title);
    return LiteralSearch::containsAny(m_needles, Text::matchingForm(haystack));
}

const ExclusionMatcher& defaultExclusions()
{
    static const ExclusionMatcher matcher;
    return matcher;
}

bool excluded(std::string_view app, std::string_view bundleID, std::string_view title, std::string_view terms)
{
    if (terms.empty())
        return defaultExclusions().excludes(app, bundleID, title);
    return ExclusionMatcher(terms).excludes(app, bundleID, title);
}

} // namespace skeinwell::Privacy
