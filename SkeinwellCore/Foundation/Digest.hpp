#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Digests of the system: always SHA-256, written as lowercase hexadecimal.
namespace skeinwell {

std::string sha256Hex(std::string_view text);
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 32> sha256(std::string_view text);

std::array<std::uint8_t, 32> hmacSha256(std::span<const std::uint8_t> key, std::string_view message);

std::string hexEncoded(std::span<const std::uint8_t> bytes);

// A running SHA-256 for fingerprints over several fields. `field` frames each
// value as its UTF-8 byte count in decimal, a colon and the bytes
// ("hello" → "5:hello"), so no two field lists can feed the same bytes;
// `raw` feeds bytes unframed, for the fixed ASCII prefixes some
// fingerprints start with.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    Sha256Hasher& raw(std::string_view bytes);
    Sha256Hasher& raw(std::span<const std::uint8_t> bytes);
    Sha256Hasher& field(std::string_view value);
    // Lowercase hex digest of everything fed so far; the hasher is spent.
    std::string finalHex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace skeinwell
