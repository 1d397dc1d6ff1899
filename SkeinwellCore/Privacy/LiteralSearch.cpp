#include "SkeinwellCore/Privacy/LiteralSearch.hpp"

#include "SkeinwellCore/Foundation/Text.hpp"

namespace skeinwell::LiteralSearch {

bool contains(std::string_view needle, std::string_view haystack)
{
    return Text::findOnGraphemeBoundaries(haystack, needle).has_value();
}

bool containsAny(std::span<const std::string> needles, std::string_view haystack)
{
    for (const std::string& needle : needles)
        if (contains(needle, haystack))
            return true;
    return false;
}

bool containsAny(std::span<const std::string_view> needles, std::string_view haystack)
{
    for (std::string_view needle : needles)
        if (contains(needle, haystack))
            return true;
    return false;
}

} // namespace skeinwell::LiteralSearch
