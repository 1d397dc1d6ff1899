#include "Skeinwell/Components/LocalMidnight.hpp"

#include <memory>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace skeinwell {

std::optional<Date> localMidnight(Date moment, const std::string& timeZoneID, int dayOffset)
{
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(*zone, icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !calendar)
        return std::nullopt;
    calendar->setTime(moment.unixSeconds() * 1000.0, status);
    if (dayOffset != 0)
        calendar->add(UCAL_DATE, dayOffset, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate midnight = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUnix(midnight / 1000.0);
}

} // namespace skeinwell
