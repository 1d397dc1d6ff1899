// Redaction of arbitrary bytes: never fails, and keeps repaired text valid
// UTF-8, with and without an e-mail key.
#include <array>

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
    return 0;
}
