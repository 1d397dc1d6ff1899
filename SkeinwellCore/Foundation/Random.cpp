#include "SkeinwellCore/Foundation/Random.hpp"

#include <array>
#include <stdexcept>

#include <openssl/rand.h>


namespace skeinwell::Random {

namespace {

void fill(std::uint8_t* out, std::size_t count)
{
    if (count > 0 && RAND_bytes(out, static_cast<int>(count)) != 1)
        throw std::runtime_error("The system random number generator failed.");
}

// Each call into OpenSSL's generator takes its locks and runs its DRBG setup
// whatever the length asked for, which cost more than the rest of a reused
// capture pass. Ids are drawn sixteen bytes at a time, so each thread takes a
// batch of the generator's output at once and hands out unused bytes: every
// byte is still the generator's and none is handed out twice. The app never
// forks without exec, so no two processes share a batch.
class UuidBytes {
public:
    std::array<std::uint8_t, 16> next()
    {
        if (m_used == m_pool.size()) {
            fill(m_pool.data(), m_pool.size());
            m_used = 0;
        }
        std::array<std::uint8_t, 16> out{};
        for (std::uint8_t& byte : out)
            byte = m_pool[m_used++];
        return out;
    }

private:
    std::array<std::uint8_t, 16 * 64> m_pool{};
    std::size_t m_used = m_pool.size();
};

} // namespace

std::vector<std::uint8_t> bytes(std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    fill(out.data(), count);
    return out;
}

std::string uuidLower()
{
    thread_local UuidBytes source;
    std::array<std::uint8_t, 16> raw = source.next();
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
