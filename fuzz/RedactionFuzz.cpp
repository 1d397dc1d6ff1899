// Redaction of arbitrary bytes: never fails, keeps repaired text valid
// UTF-8, with and without an e-mail key; and each linear-time scanner finds
// exactly its pattern's matches (on short texts, where the pattern is cheap).
#include <array>

#include "SkeinwellCore/Foundation/Regex.hpp"
#include "SkeinwellCore/Privacy/RedactionScan.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<std::uint8_t, Privacy::minimumEmailKeyBytes> key{7};
    const std::string_view raw = fuzzing::textOf(data, size);
    Privacy::redact(raw);
    const std::string text = Text::repairUtf8(raw);
    fuzzing::require(Text::isValidUtf8(Privacy::redact(text)), "redacting valid UTF-8 keeps it valid");
    fuzzing::require(Text::isValidUtf8(Privacy::redact(text, key)), "keyed redaction keeps UTF-8 valid");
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
