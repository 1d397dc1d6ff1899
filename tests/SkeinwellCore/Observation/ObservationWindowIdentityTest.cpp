#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "SkeinwellCore/Observation/ObservationWindowIdentity.hpp"

namespace skeinwell {
namespace {

const ScreenRect frame{100, 40, 1200, 800};

bool sameWindow(std::string_view expected, std::optional<std::string_view> reported, std::string_view application)
{
    return ObservationWindowIdentity::matches(expected, reported, application, frame, frame);
}

TEST(ObservationWindowIdentityTest, FramesWithinTwoPixelsMatch)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::pair<std::optional<ScreenRect>, bool> cases[] = {
        {frame, true},
        {ScreenRect{100, 40, 1202, 800}, true},
        {ScreenRect{98, 42, 1198, 802}, true},
        {ScreenRect{100, 40, 1202.5, 800}, false},
        {ScreenRect{102.5, 40, 1200, 800}, false},
        {ScreenRect{100, 37, 1200, 800}, false},
        {ScreenRect{100, 40, 1200, 797.5}, false},
        {ScreenRect{100, 40, nan, 800}, false},
        {ScreenRect{infinity, 40, 1200, 800}, false},
        {std::nullopt, false},
    };
    for (const auto& [reported, matches] : cases)
        EXPECT_EQ(ObservationWindowIdentity::matches("Report", "Report", "Pages", frame, reported), matches)
            << (reported ? reported->width : -1);
}

TEST(ObservationWindowIdentityTest, UnusableExpectedFramesNeverMatch)
{
    // Two equal empty frames are within tolerance, but say nothing.
    const ScreenRect empty{100, 40, 0, 0};
    EXPECT_FALSE(ObservationWindowIdentity::matches("Report", "Report", "Pages", empty, empty));
    const ScreenRect flipped{100, 40, -1200, 800};
    EXPECT_FALSE(ObservationWindowIdentity::matches("Report", "Report", "Pages", flipped, flipped));
}

TEST(ObservationWindowIdentityTest, TitlesMatchOnceNormalisedOrUndecorated)
{
    struct Case {
        const char* expected;
        std::optional<std::string_view> reported;
        const char* application;
        bool matches;
    };
    const Case cases[] = {
        {"Report", "Report", "", true},
        {"  Report \n", "Report", "", true},
        {"Q3 \u2014 Budget", "Q3 - Budget", "", true},
        {"Q3 \u2013 Budget", "Q3 - Budget", "", true},
        {"Q3\u2014Budget", "Q3-Budget", "", false},
        {"Caf\u00e9", "Cafe\u0301", "", true},
        {"Report", std::nullopt, "Pages", false},
        {"", "", "Pages", false},
        {"Report", " \t", "Pages", false},
        {"Report", "Other", "Pages", false},
        {"Report - Pages", "Report", "Pages", true},
        {"Report", "Report - Pages", "Pages", true},
        {"Report - Pages", "Report", "Keynote", false},
        {"Report - Pages", "Report", "", false},
        {"Invoice 42 - Numbers", "Invoice 42", "Numbers", true},
        {"Invoice 42 - Numbers - Edited", "Invoice 42", "Numbers", true},
        {"Invoice 42 \u2014 Numbers \u2014 Edited", "Invoice 42", "Numbers", true},
        {"Invoice 42 - Numbers - Edited", "Invoice 42 - Numbers", "Numbers", true},
        // Only the application's own suffix is removed, and only the last one.
        {"Invoice 42 - NumbersPro", "Invoice 42", "Numbers", false},
        {"Invoice 42 - Numbers draft", "Invoice 42", "Numbers", false},
        {"Numbers - Numbers", "Numbers", "Numbers", true},
        {"A - Numbers - Numbers", "A", "Numbers", false},
        {"Report - Pages", "Summary - Pages", "Pages", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameWindow(c.expected, c.reported, c.application), c.matches)
            << c.expected << " / " << c.reported.value_or("(absent)") << " / " << c.application;
}

} // namespace
} // namespace skeinwell
