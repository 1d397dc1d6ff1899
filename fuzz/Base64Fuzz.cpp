// Base64 of arbitrary bytes: only canonical text decodes, so whatever
// decodes encodes back to the same text; any bytes survive a round trip.
#include "SkeinwellCore/Foundation/Base64.hpp"
#include "fuzz/FuzzSupport.hpp"

using namespace skeinwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzzing::textOf(data, size);
    if (const auto decoded = Base64::decode(text))
        fuzzing::require(Base64::encode(*decoded) == text, "decoded Base64 encodes to the same text");
    const std::span<const std::uint8_t> bytes(data, size);
    const auto back = Base64::decode(Base64::encode(bytes));
    fuzzing::require(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()),
        "any bytes survive encoding and decoding");
    return 0;
}
