#include "SkeinwellRuntime/Recognition/TextLanguage.hpp"

#include <algorithm>
#include <array>

namespace skeinwell {

namespace {

// The languages of the Latin script that the Latin-script model reads with
// letters English does not have (ISO 639-1 codes, "nb" and "nn" both for
// Norwegian).
constexpr std::array latinLanguages
    = {"af", "bs", "ca", "cs", "cy", "da", "de", "es", "et", "eu", "fi", "fo", "fr", "ga", "gl", "hr", "hu", "is", "it",
        "lb", "lt", "lv", "mt", "nb", "nl", "nn", "no", "pl", "pt", "ro", "sk", "sl", "sq", "sv", "tr"};

} // namespace

TextLanguage localeTextLanguage(std::string_view locale)
{
    const auto end = locale.find_first_of("_.@-");
    const std::string_view language = locale.substr(0, end);
    const bool latin = std::ranges::any_of(latinLanguages, [&](std::string_view code) { return code == language; });
    return latin ? TextLanguage::other : TextLanguage::english;
}

} // namespace skeinwell
