#include "SkeinwellCore/Foundation/Digest.hpp"

#include <charconv>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace skeinwell {

std::string hexEncoded(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view text)
{
    std::array<std::uint8_t, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

std::string sha256Hex(std::string_view text) { return hexEncoded(sha256(text)); }

std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    return sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 32> hmacSha256(std::span<const std::uint8_t> key, std::string_view message)
{
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length)
        || length != digest.size())
        throw std::runtime_error("HMAC-SHA256 failed");
    return digest;
}

namespace {

// Fetched once: given the built-in handle, every digest start looks the
// implementation up again under the library's locks, and each capture
// starts two (the fingerprints of the new screen and of the last one).
const EVP_MD* fetchedSha256()
{
    static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return digest;
}

} // namespace

struct Sha256Hasher::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Hasher::Sha256Hasher() : m_state(std::make_unique<State>())
{
    const EVP_MD* digest = fetchedSha256();
    if (!m_state->context || !digest || EVP_DigestInit_ex2(m_state->context, digest, nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable");
}

Sha256Hasher::~Sha256Hasher() = default;

Sha256Hasher& Sha256Hasher::raw(std::string_view bytes)
{
    EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
    return *this;
}

Sha256Hasher& Sha256Hasher::raw(std::span<const std::uint8_t> bytes)
{
    EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size());
    return *this;
}

Sha256Hasher& Sha256Hasher::field(std::string_view value)
{
    char length[24];
    auto [end, ec] = std::to_chars(length, length + sizeof length, value.size());
    (void)ec;
    raw(std::string_view(length, static_cast<std::size_t>(end - length)));
    raw(std::string_view(":", 1));
    return raw(value);
}

std::string Sha256Hasher::finalHex()
{
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->context, digest.data(), &length);
    return hexEncoded(digest);
}

} // namespace skeinwell
