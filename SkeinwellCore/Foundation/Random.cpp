#include "SkeinwellCore/Foundation/Random.hpp"

#include <stdexcept>

#include <openssl/rand.h>


namespace skeinwell::Random {

std::vector<std::uint8_t> bytes(std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("The system random number generator failed.");
    return out;
}

std::string uuidLower()
{
    std::vector<std::uint8_t> raw = bytes(16);
    raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0F) | 0x40); // version 4
    raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[raw[i] >> 4];
        out += digits[raw[i] & 0x0F];
    }
    return out;
}

std::string uuidUpper()
{
    std::string out = uuidLower();
    for (char& c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace skeinwell::Random
