#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skeinwell {

// "1 observation", "2 observations": the count in plain digits and the noun
// that agrees with it.
inline std::string countedText(std::size_t count, std::string_view singular, std::string_view plural)
{
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

} // namespace skeinwell
