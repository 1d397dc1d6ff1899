#pragma once

#include <span>
#include <string>
#include <string_view>

// Literal substring search for privacy and classification rules. Both sides
// are expected in matching form (Text::matchingForm: lower-cased and
// precomposed); an occurrence counts only when it starts and ends on
// character boundaries of the haystack, so a needle never matches part of a
// character made of several code points.
namespace skeinwell::LiteralSearch {

// An empty needle never matches.
bool contains(std::string_view needle, std::string_view haystack);
// True at the first needle that `contains` accepts; empty needles are skipped.
bool containsAny(std::span<const std::string> needles, std::string_view haystack);
bool containsAny(std::span<const std::string_view> needles, std::string_view haystack);

} // namespace skeinwell::LiteralSearch
