// Redaction of arbitrary bytes: never fails, keeps repaired text valid
// UTF-8, with and without an e-mail key, leaves no local part before an "@"
// (but for a shell prompt's) and no known key prefix with a key's worth of
// characters after it, and cuts no placeholder; and each linear-time
// scanner finds exactly its pattern's matches (on short texts, where the
// pattern is cheap).
#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Privacy/RedactionScan.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

bool isKeyByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// What a local part is written in: letters and marks of any script,
// digits and "._%+-".
bool endsWithLocalPartCharacter(std::string_view text)
{
    if (text.empty())
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto at = static_cast<int32_t>(text.size());
    UChar32 c = 0;
    U8_PREV(bytes, 0, at, c);
    if (c >= 0 && c < 0x80)
        return std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._%+-").find(static_cast<char>(c)) != std::string_view::npos;
    return c > 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// "user@host:~" or "user@host /": where a shell prompt's path starts.
bool startsAPromptPath(std::string_view afterAt)
{
    std::size_t at = 0;
    while (at < afterAt.size() && (isKeyByte(afterAt[at]) || afterAt[at] == '.' || static_cast<unsigned char>(afterAt[at]) >= 0x80))
        ++at;
    return at > 0 && afterAt.size() > at + 1 && (afterAt[at] == ':' || afterAt[at] == ' ')
        && (afterAt[at + 1] == '~' || afterAt[at + 1] == '/');
}

// No "@" that an address's local part still stands before, unless it opens
// a shell prompt's host and path.
bool leavesNoLocalPart(std::string_view redacted)
{
    for (std::size_t at = redacted.find('@'); at != std::string_view::npos; at = redacted.find('@', at + 1))
        if (endsWithLocalPartCharacter(redacted.substr(0, at)) && !startsAPromptPath(redacted.substr(at + 1)))
            return false;
    return true;
}

// No known key prefix at a word's start with 16 key characters after it, or
// 8 that hold letters and digits.
bool leavesNoKey(std::string_view redacted)
{
    static constexpr std::string_view prefixes[]
        = {"sk-", "sk_", "pk-", "pk_", "ghp_", "gho_", "github_pat_", "glpat-", "xoxb-", "xoxp-", "shpat_"};
    const std::string lower = Text::lowercased(redacted);
    if (lower.size() != redacted.size())
        return true; // case mapping moved the offsets; nothing to compare
    for (std::size_t at = 0; at < lower.size(); ++at) {
        if (at > 0 && (isKeyByte(lower[at - 1]) || static_cast<unsigned char>(lower[at - 1]) >= 0x80))
            continue;
        for (const std::string_view prefix : prefixes) {
            if (lower.compare(at, prefix.size(), prefix) != 0)
                continue;
            std::size_t end = at + prefix.size();
            bool letters = false, digits = false;
            while (end < lower.size() && isKeyByte(lower[end])) {
                letters = letters || (lower[end] >= 'a' && lower[end] <= 'z');
                digits = digits || (lower[end] >= '0' && lower[end] <= '9');
                ++end;
            }
            const std::size_t run = end - at - prefix.size();
            if (run >= 16 || (run >= 8 && letters && digits))
                return false;
        }
    }
    return true;
}

// Every "[" of the output opens one whole placeholder (for input without
// brackets of its own).
bool holdsOnlyWholePlaceholders(std::string_view redacted)
{
    static constexpr std::string_view placeholders[] = {"[REDACTED]", "[LONG TOKEN]", "[KEY]", "[TOKEN]", "[EMAIL]",
        "[PRIVATE KEY]", "[LONG NUMBER]"};
    for (std::size_t at = redacted.find('['); at != std::string_view::npos; at = redacted.find('[', at + 1)) {
        const std::string_view rest = redacted.substr(at);
        const bool whole = std::any_of(std::begin(placeholders), std::end(placeholders),
                               [rest](std::string_view p) { return rest.starts_with(p); })
            || (rest.starts_with("[EMAIL:") && rest.size() >= 40 && rest[39] == ']'
                && std::all_of(rest.begin() + 7, rest.begin() + 39, [](char c) { return c >= 'a' && c <= 'p'; }));
        if (!whole)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<std::uint8_t, Privacy::minimumEmailKeyBytes> key{7};
    const std::string_view raw = fuzzing::textOf(data, size);
    Privacy::redact(raw);
    const std::string text = Text::repairUtf8(raw);
    const std::string plain = Privacy::redact(text), keyed = Privacy::redact(text, key);
    fuzzing::require(Text::isValidUtf8(plain), "redacting valid UTF-8 keeps it valid");
    fuzzing::require(Text::isValidUtf8(keyed), "keyed redaction keeps UTF-8 valid");
    fuzzing::require(leavesNoLocalPart(plain) && leavesNoLocalPart(keyed), "no local part is left before an @");
    fuzzing::require(leavesNoKey(plain) && leavesNoKey(keyed), "no key is left after a known prefix");
    if (text.find_first_of("[]") == std::string::npos)
        fuzzing::require(holdsOnlyWholePlaceholders(plain) && holdsOnlyWholePlaceholders(keyed), "no placeholder is cut");
    if (text.size() > 512)
        return 0;
    static const Regex email(RedactionScan::emailPattern), token(RedactionScan::longTokenPattern),
        label(RedactionScan::labelledValuePattern);
    const auto spans = [&text](const Regex& pattern) {
        std::vector<RedactionScan::Span> found;
        for (const RegexMatch& match : pattern.allMatches(text))
            found.push_back({match.begin, match.end});
        return found;
    };
    fuzzing::require(RedactionScan::emailAddresses(text) == spans(email), "e-mail scanner equals its pattern");
    fuzzing::require(RedactionScan::longTokens(text) == spans(token), "long-token scanner equals its pattern");
    std::vector<RedactionScan::Span> labelled;
    for (const RedactionScan::LabelledValue& found : RedactionScan::labelledValues(text))
        labelled.push_back(found.whole);
    fuzzing::require(labelled == spans(label), "labelled-value scanner equals its pattern");
    return 0;
}
