#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {
namespace {

TEST(DateTest, Iso8601IsUtcWithWholeSecondsFloored)
{
    const std::pair<double, std::string> cases[] = {
        {0, "2001-01-01T00:00:00Z"},
        {0.999, "2001-01-01T00:00:00Z"},
        {-0.5, "2000-12-31T23:59:59Z"},
        {-978307200.0, "1970-01-01T00:00:00Z"},
        {818'000'000.25, "2026-12-03T14:13:20Z"},
        {Date::fromUnix(951782400).seconds, "2000-02-29T00:00:00Z"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(Date{seconds}.iso8601(), text) << seconds;
        EXPECT_EQ(Date::fromISO8601(text)->seconds, std::floor(seconds)) << text;
    }
    EXPECT_EQ(Date{std::numeric_limits<double>::infinity()}.iso8601(), "");
    EXPECT_FALSE(Date{std::nan("")}.isFinite());
}

TEST(DateTest, ParsesOnlyUtcIsoText)
{
    EXPECT_DOUBLE_EQ(Date::fromISO8601("2001-01-01T00:00:01.5Z")->seconds, 1.5);
    for (const char* bad : {"2001-01-01T00:00:00", "2001-01-01T00:00:00+01:00", "2001-13-01T00:00:00Z", "yesterday", ""})
        EXPECT_FALSE(Date::fromISO8601(bad)) << bad;
}

TEST(DateTest, ReadsInternetDateTimesWithOffsetsAndFractions)
{
    const double noon = Date::fromISO8601("2026-03-04T12:00:00Z")->seconds;
    const std::pair<const char*, double> accepted[] = {
        {"2026-03-04T12:00:00Z", noon},
        {"2026-03-04T13:30:00+01:30", noon},
        {"2026-03-04T07:00:00-05:00", noon},
        {"2026-03-04T12:00:00.5Z", noon + 0.5},
        {"2026-03-04T12:00:00.123456789+00:00", noon + 0.123456789},
    };
    for (const auto& [text, seconds] : accepted) {
        ASSERT_TRUE(Date::fromInternetDateTime(text)) << text;
        EXPECT_NEAR(Date::fromInternetDateTime(text)->seconds, seconds, 1e-6) << text;
    }
    for (const char* bad : {"2026-03-04T12:00:00", "2026-03-04T12:00:00.Z", "2026-03-04T12:00:00.1234567890Z",
             "2026-03-04T12:00:00+0100", "2026-03-04T12:00:00+24:00", "2026-03-04T12:00:00+01:60",
             "2026-03-04 12:00:00Z", "2026-03-04T12:00:00Zjunk", "2026-03-04T12:00:00+01:00 "})
        EXPECT_FALSE(Date::fromInternetDateTime(bad)) << bad;
}

TEST(DateTest, ConvertsToAndFromUnixAndTheSystemClock)
{
    const Date date = Date::fromUnix(1'765'000'000.5);
    EXPECT_DOUBLE_EQ(date.unixSeconds(), 1'765'000'000.5);
    EXPECT_NEAR(Date::fromSystemClock(date.toSystemClock()).seconds, date.seconds, 1e-6);
    EXPECT_LT(date, date + 1);
    EXPECT_DOUBLE_EQ((date + 90) - date, 90);
}

} // namespace
} // namespace skeinwell
