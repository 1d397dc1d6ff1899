#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>

#include "SkeinwellCore/Foundation/Date.hpp"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace skeinwell {

// The time of day of an instant in the short style of a locale, in a time
// zone, as the status line shows it after each capture. Making an ICU
// formatter loads locale and zone data, and formatting clones a calendar, so
// the formatter is made once and the last text is kept with the span of
// instants that show it: a capture a second asks for the same minute about
// sixty times, and then costs two comparisons, not a look-up of the zone.
class TimeOfDayText {
public:
    TimeOfDayText(std::string localeID, std::string timeZoneID);
    ~TimeOfDayText();
    TimeOfDayText(const TimeOfDayText&) = delete;
    TimeOfDayText& operator=(const TimeOfDayText&) = delete;

    const std::string& localeID() const { return m_localeID; }
    const std::string& timeZoneID() const { return m_timeZoneID; }

    // ISO 8601 when ICU has no formatter for the locale.
    std::string text(Date time);

private:
    // The instants, in milliseconds since 1970 UTC, of one local minute under
    // one offset from UTC: each shows the same hours and minutes, and the
    // same zone if one is shown.
    struct Span {
        double from = 0;
        double until = 0;
        bool contains(double instant) const { return from <= instant && instant < until; }
    };

    std::optional<Span> spanOf(double unixMilliseconds) const;
    std::string formatted(double unixMilliseconds) const;

    std::string m_localeID;
    std::string m_timeZoneID;
    std::unique_ptr<icu::DateFormat> m_format;
    // Whether the pattern shows anything finer than a minute (seconds,
    // fractions, milliseconds in the day): then no text is kept.
    bool m_showsSeconds = false;
    std::optional<Span> m_lastSpan;
    std::string m_lastText;
};

} // namespace skeinwell
