#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 with padding and without line breaks.
namespace skeinwell::Base64 {

std::string encode(std::span<const std::uint8_t> bytes);
// Absent for text that is not canonical Base64 (wrong alphabet, length or padding).
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace skeinwell::Base64
