#include "SkeinwellRuntime/Model/TimeOfDayText.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <unicode/basictz.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

namespace skeinwell {

namespace {

// Whether a date pattern has a field that changes within a minute. Text in
// quotes is literal; a formatter that is not pattern-based counts as one.
bool patternShowsSeconds(const icu::DateFormat& format)
{
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(&format);
    if (simple == nullptr)
        return true;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    bool quoted = false;
    for (std::int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u's' || c == u'S' || c == u'A'))
            return true;
    }
    return false;
}

} // namespace

TimeOfDayText::TimeOfDayText(std::string localeID, std::string timeZoneID)
    : m_localeID(std::move(localeID)), m_timeZoneID(std::move(timeZoneID)),
      m_format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(m_localeID.c_str())))
{
    if (!m_format)
        return;
    m_format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(m_timeZoneID)));
    m_showsSeconds = patternShowsSeconds(*m_format);
}

TimeOfDayText::~TimeOfDayText() = default;

std::string TimeOfDayText::text(Date time)
{
    if (!m_format)
        return time.iso8601();
    const double instant = time.unixSeconds() * 1000.0;
    if (m_lastSpan && m_lastSpan->contains(instant))
        return m_lastText;
    m_lastText = formatted(instant);
    m_lastSpan = spanOf(instant);
    return m_lastText;
}

// The local minute's instants under the instant's offset, cut at the zone's
// transitions on either side: an offset that changes within a minute (as the
// old local mean times did) starts or ends the span there.
std::optional<TimeOfDayText::Span> TimeOfDayText::spanOf(double unixMilliseconds) const
{
    const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(&m_format->getTimeZone());
    if (m_showsSeconds || zone == nullptr)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0;
    std::int32_t daylight = 0;
    zone->getOffset(unixMilliseconds, false, raw, daylight, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const double offset = raw + daylight;
    const double from = std::floor((unixMilliseconds + offset) / 60000.0) * 60000.0 - offset;
    Span span{from, from + 60000.0};
    icu::TimeZoneTransition transition;
    if (zone->getPreviousTransition(unixMilliseconds, true, transition))
        span.from = std::max(span.from, transition.getTime());
    if (zone->getNextTransition(unixMilliseconds, false, transition))
        span.until = std::min(span.until, transition.getTime());
    return span;
}

std::string TimeOfDayText::formatted(double unixMilliseconds) const
{
    icu::UnicodeString text;
    m_format->format(unixMilliseconds, text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

} // namespace skeinwell
