#include "SkeinwellCore/Review/WorkReviewPresentation.hpp"

#include <memory>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace skeinwell::WorkReviewPresentation {

namespace {

UDate icuDate(Date date) { return date.unixSeconds() * 1000.0; }

// True when both moments fall on the same day of `calendar`, which is left
// at `second`.
bool sameDay(icu::Calendar& calendar, UDate first, UDate second)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(first, status);
    const int32_t era = calendar.get(UCAL_ERA, status);
    const int32_t year = calendar.get(UCAL_YEAR, status);
    const int32_t day = calendar.get(UCAL_DAY_OF_YEAR, status);
    calendar.setTime(second, status);
    const bool same = era == calendar.get(UCAL_ERA, status) && year == calendar.get(UCAL_YEAR, status)
        && day == calendar.get(UCAL_DAY_OF_YEAR, status);
    return U_SUCCESS(status) && same;
}

// `now` plus one calendar day; `now` itself when the calendar cannot add it.
UDate nextDay(icu::Calendar& calendar, UDate now)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(now, status);
    calendar.add(UCAL_DATE, 1, status);
    const UDate next = calendar.getTime(status);
    return U_SUCCESS(status) ? next : now;
}

std::optional<std::string> formatted(icu::DateFormat* formatter, const icu::TimeZone& zone, UDate moment)
{
    if (!formatter)
        return std::nullopt;
    const std::unique_ptr<icu::DateFormat> owned(formatter);
    owned->setTimeZone(zone);
    icu::UnicodeString text;
    owned->format(moment, text);
    std::string out;
    return text.toUTF8String(out);
}

std::optional<std::string> resumeSentence(Date retryAt, Date now, std::string_view timeZoneID, std::string_view localeID)
{
    const icu::Locale locale(std::string(localeID).c_str());
    const std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneID.data(),
            static_cast<int32_t>(timeZoneID.size())))));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(*zone, locale, status));
    if (U_FAILURE(status) || !calendar)
        return std::nullopt;
    const UDate retry = icuDate(retryAt);
    const UDate current = icuDate(now);
    const std::optional<std::string> time
        = formatted(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale), *zone, retry);
    if (!time)
        return std::nullopt;
    if (sameDay(*calendar, retry, current))
        return "Suggestions resume at " + *time + ".";
    if (sameDay(*calendar, retry, nextDay(*calendar, current)))
        return "Suggestions resume tomorrow at " + *time + ".";
    const std::optional<std::string> dateAndTime = formatted(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort, locale), *zone, retry);
    if (!dateAndTime)
        return std::nullopt;
    return "Suggestions resume " + *dateAndTime + ".";
}

} // namespace

std::string_view message(const ReviewState& state) { return state.isWatching ? "Active" : "Paused"; }

std::optional<std::string> attentionMessage(
    const ReviewState& state, Date now, std::string_view timeZoneID, std::string_view localeID)
{
    if (!state.isWatching || !state.automaticEnabled || !state.aiReady)
        return std::nullopt;
    if (state.holdRetryAt && state.holdRetryAt->isFinite() && now.isFinite())
        return resumeSentence(*state.holdRetryAt, now, timeZoneID, localeID);
    if (state.holdRetryAt)
        return std::nullopt;
    if (state.needsAttention)
        return std::string("Open Settings to resume suggestions.");
    return std::nullopt;
}

} // namespace skeinwell::WorkReviewPresentation
