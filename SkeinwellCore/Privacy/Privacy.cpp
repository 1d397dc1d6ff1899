#include "SkeinwellCore/Privacy/Privacy.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Digest.hpp"
#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Foundation/Url.hpp"
#include "SkeinwellCore/Privacy/BrokenSecretScan.hpp"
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
const RedactionScan::Span& spanOfFound(const RedactionScan::EnvironmentValue& found) { return found.whole; }
const RedactionScan::Span& spanOfFound(const RedactionScan::EmailFragment& found) { return found.span; }

std::vector<RedactionScan::Span> matchesOf(const Regex& pattern, std::string_view text)
{
    std::vector<RedactionScan::Span> found;
    for (const RegexMatch& match : pattern.allMatches(text))
        found.push_back({match.begin, match.end});
    return found;
}

// The text as the rules rewrite it one after the other and, when asked for,
// where each of its bytes came from in the text the first rule read: a
// kept byte from itself, a byte of a mask from the whole stretch the mask
// replaced. Every stretch a rule replaces is recorded in those first
// offsets, so the masked parts of the original are known however later
// rules rewrote earlier masks.
class RedactedText {
public:
    RedactedText(std::string text, bool tracksOrigins)
        : m_text(std::move(text))
        , m_tracksOrigins(tracksOrigins)
    {
        if (!m_tracksOrigins)
            return;
        m_originBegin.resize(m_text.size());
        m_originEnd.resize(m_text.size());
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            m_originBegin[i] = i;
            m_originEnd[i] = i + 1;
        }
    }

    const std::string& text() const { return m_text; }

    // Replaces every span of `found` (in order, apart) by what
    // `replacement` returns for it.
    template <class Found, class Replace>
    void replace(const std::vector<Found>& found, Replace&& replacement)
    {
        if (found.empty())
            return;
        std::string out;
        out.reserve(m_text.size());
        std::vector<std::size_t> begins, ends;
        if (m_tracksOrigins) {
            begins.reserve(m_text.size());
            ends.reserve(m_text.size());
        }
        std::size_t copied = 0;
        const auto keep = [&](std::size_t end) {
            out.append(m_text, copied, end - copied);
            if (m_tracksOrigins) {
                begins.insert(begins.end(), m_originBegin.begin() + copied, m_originBegin.begin() + end);
                ends.insert(ends.end(), m_originEnd.begin() + copied, m_originEnd.begin() + end);
            }
        };
        for (const Found& item : found) {
            const RedactionScan::Span& span = spanOfFound(item);
            keep(span.begin);
            const std::string mask = replacement(item);
            out += mask;
            if (m_tracksOrigins && span.end > span.begin) {
                // Origins only grow along the text, so the first and last
                // bytes bound the whole stretch.
                const std::size_t begin = m_originBegin[span.begin], end = m_originEnd[span.end - 1];
                m_masked.push_back({begin, end});
                begins.insert(begins.end(), mask.size(), begin);
                ends.insert(ends.end(), mask.size(), end);
            }
            copied = span.end;
        }
        keep(m_text.size());
        m_text = std::move(out);
        m_originBegin = std::move(begins);
        m_originEnd = std::move(ends);
    }

    void replaceMatches(const Regex& pattern, std::string_view mask)
    {
        replace(matchesOf(pattern, m_text), [mask](const auto&) { return std::string(mask); });
    }

    // The masked stretches of the first text, sorted and merged.
    std::vector<MaskedRange> maskedRanges() const
    {
        std::vector<MaskedRange> ranges = m_masked;
        std::ranges::sort(ranges, [](const MaskedRange& a, const MaskedRange& b) { return a.begin < b.begin; });
        std::vector<MaskedRange> merged;
        for (const MaskedRange& range : ranges) {
            if (!merged.empty() && range.begin <= merged.back().end)
                merged.back().end = std::max(merged.back().end, range.end);
            else
                merged.push_back(range);
        }
        return merged;
    }

private:
    std::string m_text;
    bool m_tracksOrigins = false;
    std::vector<std::size_t> m_originBegin;
    std::vector<std::size_t> m_originEnd;
    std::vector<MaskedRange> m_masked;
};

// Every step costs time linear in the text, whatever it holds: the rules
// whose patterns backtrack on long runs are found by the scanners, which
// find exactly those patterns' matches.
void applyRules(RedactedText& redacted, EmailScopeKey emailScopeKey)
{
    using namespace RedactionScan;
    const auto fixed = [](std::string_view replacement) { return [replacement](const auto&) { return std::string(replacement); }; };
    const auto email = [emailScopeKey](std::string_view address) { return emailMask(address, emailScopeKey); };
    const auto slice = [&redacted](const Span& span) {
        return std::string_view(redacted.text()).substr(span.begin, span.end - span.begin);
    };
    // Before anything else reads the "@" of "scheme://user:password@host".
    redacted.replace(addressPasswords(redacted.text()), fixed("[REDACTED]"));
    // In this order, each on the result of the one before: a long token that
    // starts with "sk-" must already be "[LONG TOKEN]" when the key rule runs,
    // and labelled values come late so their labels survive.
    redacted.replaceMatches(onboardingCodePattern(), "onboardingCode: [REDACTED]");
    redacted.replace(longTokens(redacted.text()), fixed("[LONG TOKEN]"));
    redacted.replace(prefixedKeys(redacted.text()), fixed("[KEY]"));
    redacted.replaceMatches(bearerPattern(), "Bearer [TOKEN]");
    redacted.replace(environmentValues(redacted.text()), [&slice](const EnvironmentValue& found) {
        return std::string(slice(found.kept)) + (found.quoted ? "[REDACTED]" : ": [REDACTED]");
    });
    redacted.replace(labelledValues(redacted.text()),
        [&slice](const LabelledValue& found) { return std::string(slice(found.label)) + ": [REDACTED]"; });
    redacted.replace(privateKeyBlocks(redacted.text()), fixed("[PRIVATE KEY]"));
    // An address whose local part recognition cut after a "." is the
    // address without the cut: the same pseudonym.
    redacted.replace(addressesCutAfterADot(redacted.text()),
        [&email](const EmailFragment& found) { return email(*found.address); });
    redacted.replace(emailAddresses(redacted.text()), [&email, &slice](const Span& found) { return email(slice(found)); });
    // An address encoded in a web address is the same address: the same mask.
    redacted.replace(percentEncodedEmailAddresses(redacted.text()),
        [&email, &slice](const Span& found) { return email(percentDecoded(slice(found))); });
    // Then what is left of addresses: cut, half typed or wrapped. Only an
    // address whose domain is whole can take its pseudonym; a fragment
    // cannot be told apart from other addresses that share its start.
    redacted.replace(emailFragments(redacted.text()), [&email](const EmailFragment& found) {
        return found.address ? email(*found.address) : std::string("[EMAIL]");
    });
    redacted.replaceMatches(longNumberPattern(), "[LONG NUMBER]");
    // Last, what recognition split off any of those masks joins it.
    redacted.replace(maskContinuations(redacted.text()), fixed(""));
}

} // namespace

std::string redact(std::string_view raw, EmailScopeKey emailScopeKey)
{
    RedactedText redacted(Text::repairUtf8(raw), false);
    applyRules(redacted, emailScopeKey);
    return redacted.text();
}

std::vector<MaskedRange> maskedRanges(std::string_view raw)
{
    RedactedText redacted(Text::repairUtf8(raw), true);
    applyRules(redacted, {});
    return redacted.maskedRanges();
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
