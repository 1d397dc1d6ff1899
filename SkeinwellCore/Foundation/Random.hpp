#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Randomness from OpenSSL's generator only.
namespace skeinwell::Random {

// Throws std::runtime_error when the generator cannot deliver.
std::vector<std::uint8_t> bytes(std::size_t count);
// A random version-4 UUID, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string uuidUpper();
// The same form in lower case, for task and fact ids.
std::string uuidLower();

} // namespace skeinwell::Random
