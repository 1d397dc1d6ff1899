#pragma once

#include <optional>
#include <string>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// Midnight at the start of the calendar day `dayOffset` days after the one
// holding `moment` in the zone `timeZoneID`; none when the calendar cannot
// say.
std::optional<Date> localMidnight(Date moment, const std::string& timeZoneID, int dayOffset = 0);

} // namespace skeinwell
