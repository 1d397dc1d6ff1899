#pragma once

#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// `date` written the way the locale writes the fields of an ICU skeleton
// ("yMMMd": "Dec 14, 2026" in en_US), in the given IANA zone. Empty when
// ICU cannot format it.
std::string skeletonDate(Date date, std::string_view skeleton, std::string_view localeID, std::string_view timeZoneID);

} // namespace skeinwell
