// Redaction of arbitrary bytes: never fails, keeps repaired text valid
// UTF-8, with and without an e-mail key, leaves no local part before an "@"
// and cuts no placeholder; and each linear-time scanner finds exactly its
// pattern's matches (on short texts, where the pattern is cheap).
#include <algorithm>
#include <array>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Privacy/RedactionScan.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

namespace {

// No "@" that an address's local part still stands before.
bool leavesNoLocalPart(std::string_view redacted)
{
    for (std::size_t at = redacted.find('@'); at != std::string_view::npos; at = redacted.find('@', at + 1))
        if (at > 0 && std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._%+-").find(redacted[at - 1]) != std::string_view::npos)
            return false;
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
