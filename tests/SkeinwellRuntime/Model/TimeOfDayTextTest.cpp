#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "SkeinwellRuntime/Model/TimeOfDayText.hpp"

using namespace skeinwell;

namespace {

// What a formatter made for this one instant writes.
std::string freshlyFormatted(Date time, const char* localeID, const char* timeZoneID)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(localeID)));
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
    icu::UnicodeString text;
    format->format(time.unixSeconds() * 1000.0, text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

// Unix seconds of 2026-11-01 05:30:00 UTC: 01:30 daylight time in New York,
// an hour before the same local minute comes round again in standard time.
constexpr double beforeFallBack = 1793511000;
// Unix seconds of 1972-01-07 00:44:30 UTC: Monrovia left its -0:44:30 offset
// for UTC, so the first local minute after (00:44) began thirty seconds before,
// at 23:59:30 under the old offset.
constexpr double monroviaOnUTC = 63593070;

TEST(TimeOfDayText, EachTextIsTheOneAFreshFormatterGivesWhateverCameBefore)
{
    struct Case {
        const char* localeID;
        const char* timeZoneID;
        // Unix seconds, asked for in this order.
        std::vector<double> instants;
    };
    const std::vector<Case> cases{
        // Through a minute, its last millisecond, the next minute, and back.
        {"en_US", "UTC", {1797310380, 1797310381, 1797310439.999, 1797310440, 1797310439, 1797310380}},
        {"de_DE", "Europe/Berlin", {1797310380, 1797310410, 1797310440, 1797314000}},
        // A quarter-hour offset: local minutes still start on whole minutes.
        {"en_IN", "Asia/Kathmandu", {1797310380, 1797310439, 1797310440}},
        {"ja_JP", "Australia/Eucla", {1797310380, 1797310440}},
        // The same local minute twice, an hour apart, under two offsets.
        {"en_US", "America/New_York", {beforeFallBack, beforeFallBack + 30, beforeFallBack + 3600,
                                           beforeFallBack + 3630, beforeFallBack}},
        // An offset change within a local minute, met from either side.
        {"en_US", "Africa/Monrovia", {monroviaOnUTC, monroviaOnUTC - 10, monroviaOnUTC - 31, monroviaOnUTC - 10,
                                         monroviaOnUTC, monroviaOnUTC + 29, monroviaOnUTC + 30}},
        // A zone ICU does not know is UTC under another name.
        {"fr_FR", "Nowhere/Special", {1797310380, 1797310440}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::string(item.localeID) + " " + item.timeZoneID);
        TimeOfDayText shown(item.localeID, item.timeZoneID);
        for (const double instant : item.instants) {
            const Date time = Date::fromUnix(instant);
            EXPECT_EQ(shown.text(time), freshlyFormatted(time, item.localeID, item.timeZoneID)) << instant;
        }
    }
}

} // namespace
