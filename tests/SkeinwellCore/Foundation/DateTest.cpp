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
