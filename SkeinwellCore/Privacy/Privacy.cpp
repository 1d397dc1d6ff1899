#include "SkeinwellCore/Privacy/Privacy.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"
#include "SkeinwellCore/Privacy/LiteralSearch.hpp"
#include "SkeinwellCore/Privacy/PercentEncodedEmail.hpp"
#include "SkeinwellCore/Privacy/RedactionScan.hpp"

namespace skeinwell::Privacy {

namespace {

const Regex& onboardingCodePattern()
{
    static const Regex pattern(R"((?i)\bonboarding[_ ]?code\s*[:=]\s*)" + std::string(RedactionScan::wordPattern));
    return pattern;
}

// A key: "sk" or "pk", "-" or "_", and 16 or more key characters; or the
// start of one as it is being typed ("sk-live-9ZYx8WvU74"), 10 to 15 key
// characters that already hold letters and digits, so a word such as
// "sk-learn" stays. One pattern, so the text is searched once for both.
const Regex& keyPattern()
{
    static const Regex pattern(R"((?i)\b(?:sk|pk)[-_](?:[A-Za-z0-9_-]{16,}|)"
                               R"((?=[A-Za-z0-9_-]{0,14}[0-9])(?=[A-Za-z0-9_-]{0,14}[A-Za-z])[A-Za-z0-9_-]{10,15})\b)");
    return pattern;
}

const Regex& bearerPattern()
{
    static const Regex pattern(R"((?i)\bBearer\s+[A-Za-z0-9._~+/-]+=*)");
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

std::string emailMask(std::string_view address, EmailScopeKey key)
{
    if (key.size() < minimumEmailKeyBytes)
        return "[EMAIL]";
    return emailPseudonym(address, key);
}

const RedactionScan::Span& spanOfFound(const RedactionScan::Span& span) { return span; }
const RedactionScan::Span& spanOfFound(const RedactionScan::LabelledValue& found) { return found.whole; }
const RedactionScan::Span& spanOfFound(const RedactionScan::EmailFragment& found) { return found.span; }

// `text` with every span replaced by what `replacement` returns for it.
template <class Found, class Replace>
std::string replaceFound(std::string_view text, const std::vector<Found>& found, Replace&& replacement)
{
    if (found.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const Found& item : found) {
        const RedactionScan::Span& span = spanOfFound(item);
        out.append(text, copied, span.begin - copied);
        out += replacement(item);
        copied = span.end;
    }
    out.append(text, copied);
    return out;
}

} // namespace

// Every step costs time linear in the text, whatever it holds: the rules
// whose patterns backtrack on long runs are found by the scanners, which
// find exactly those patterns' matches.
std::string redact(std::string_view raw, EmailScopeKey emailScopeKey)
{
    using namespace RedactionScan;
    const auto fixed = [](std::string_view replacement) { return [replacement](const auto&) { return replacement; }; };
    std::string text = Text::repairUtf8(raw);
    // Before anything else reads the "@" of "scheme://user:password@host".
    text = replaceFound(text, addressPasswords(text), fixed("[REDACTED]"));
    // In this order, each on the result of the one before: a long token that
    // starts with "sk-" must already be "[LONG TOKEN]" when the key rule runs,
    // and labelled values come late so their labels survive.
    text = onboardingCodePattern().replaceAll(text, "onboardingCode: [REDACTED]");
    text = replaceFound(text, longTokens(text), fixed("[LONG TOKEN]"));
    text = keyPattern().replaceAll(text, "[KEY]");
    text = bearerPattern().replaceAll(text, "Bearer [TOKEN]");
    // A key that recognition read with a blank inside: its tail joins the mask.
    text = replaceFound(text, splitKeyTails(text), fixed(""));
    text = replaceFound(text, labelledValues(text), [&text](const LabelledValue& found) {
        return text.substr(found.label.begin, found.label.end - found.label.begin) + ": [REDACTED]";
    });
    text = replaceFound(text, privateKeyBlocks(text), fixed("[PRIVATE KEY]"));
    text = replaceFound(text, emailAddresses(text), [&text, emailScopeKey](const Span& found) {
        return emailMask(std::string_view(text).substr(found.begin, found.end - found.begin), emailScopeKey);
    });
    // An address encoded in a web address is the same address: the same mask.
    text = replaceFound(text, percentEncodedEmailAddresses(text), [&text, emailScopeKey](const Span& found) {
        return emailMask(
            percentDecoded(std::string_view(text).substr(found.begin, found.end - found.begin)), emailScopeKey);
    });
    // Then what is left of addresses: cut, half typed or wrapped. Only an
    // address whose domain is whole can take its pseudonym; a fragment
    // cannot be told apart from other addresses that share its start.
    text = replaceFound(text, emailFragments(text), [emailScopeKey](const EmailFragment& found) {
        return found.address ? emailMask(*found.address, emailScopeKey) : std::string("[EMAIL]");
    });
    return longNumberPattern().replaceAll(text, "[LONG NUMBER]");
}

ExclusionMatcher::ExclusionMatcher(std::string_view terms)
{
    m_needles.assign(builtInExclusionTerms.begin(), builtInExclusionTerms.end());
    std::size_t start = 0;
    while (start <= terms.size()) {
        const std::size_t end = std::min(terms.find('\n', start), terms.size());
        std::string needle = Text::matchingForm(Text::trimmed(terms.substr(start, end - start)));
        if (!needle.empty())
            m_needles.push_back(std::move(needle));
        start = end + 1;
    }
    m_search = LiteralSearch::NeedleSet(m_needles);
}

namespace {

const LiteralSearch::NeedleSet& desktopTerms()
{
    static const LiteralSearch::NeedleSet terms(desktopExclusionTerms);
    return terms;
}

} // namespace

bool ExclusionMatcher::excludes(std::string_view app, std::string_view bundleID, std::string_view title) const
{
    std::string haystack;
    haystack.reserve(app.size() + bundleID.size() + title.size() + 2);
    haystack.append(app).append(" ").append(bundleID);
    if (desktopTerms().foundIn(Text::matchingForm(haystack)))
        return true;
    haystack.append(" ").append(title);
    return m_search.foundIn(Text::matchingForm(haystack));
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
