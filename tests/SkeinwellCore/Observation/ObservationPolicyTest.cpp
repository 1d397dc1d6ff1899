#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "SkeinwellCore/Files/SettingsStore.hpp"
#include "SkeinwellCore/Observation/ObservationPolicy.hpp"
#include "tests/Support/Numbers.hpp"

namespace skeinwell {
namespace {

using fixtures::infinity;
using fixtures::nan;

TEST(ObservationPolicyTest, OnlyTheUsersOwnPauseSurvivesARelaunch)
{
    InMemorySettingsStore settings;
    EXPECT_TRUE(ObservationPolicy::shouldStartOnLaunch(settings)) << "a first launch observes";

    ObservationPolicy::recordPause(false, settings);
    EXPECT_TRUE(ObservationPolicy::shouldStartOnLaunch(settings));
    EXPECT_FALSE(settings.readBool("observationPausedByUser").has_value()) << "a system pause writes nothing";

    ObservationPolicy::recordPause(true, settings);
    EXPECT_FALSE(ObservationPolicy::shouldStartOnLaunch(settings));
    EXPECT_EQ(settings.readBool("observationPausedByUser"), true);

    ObservationPolicy::recordPause(false, settings);
    EXPECT_FALSE(ObservationPolicy::shouldStartOnLaunch(settings)) << "a later system pause keeps the user's";

    ObservationPolicy::recordStart(settings);
    EXPECT_TRUE(ObservationPolicy::shouldStartOnLaunch(settings));
    EXPECT_EQ(settings.readBool("observationPausedByUser"), false);
}

TEST(ObservationPolicyTest, IntervalSteps)
{
    const std::pair<double, std::optional<double>> cases[] = {
        {0, 1},
        {14.9, 1},
        {15, 15},
        {119.9, 15},
        {120, std::nullopt},
        {3600, std::nullopt},
        {nan, std::nullopt},
        {infinity, std::nullopt},
    };
    for (const auto& [idle, expected] : cases)
        EXPECT_EQ(ObservationPolicy::interval(idle), expected) << idle;
}

TEST(ObservationPolicyTest, ShouldCaptureOnTheIntervalOrSoonAfterAClick)
{
    struct Case {
        double idle;
        double elapsed;
        bool click;
        bool capture;
    };
    const Case cases[] = {
        {5, 1.0, false, true},
        {5, 0.9, false, false},
        {30, 15, false, true},
        {30, 14.9, false, false},
        {30, 0.5, true, true},
        {30, 0.5, false, false},
        {30, 0.45, true, true},
        {30, 0.44, true, false},
        {5, 0.45, true, true},
        {120, 60, true, false},
        {nan, 60, true, false},
        {5, infinity, false, true},
        {5, nan, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObservationPolicy::shouldCapture(c.idle, c.elapsed, c.click), c.capture)
            << "idle " << c.idle << ", elapsed " << c.elapsed << ", click " << c.click;
}

// The tick skips asking for the idle time exactly when no idle time could
// make a capture due.
TEST(ObservationPolicyTest, CaptureCanBeDueExactlyWhenSomeIdleTimeMakesItDue)
{
    const double idles[] = {0, 5, 14.9, 15, 30, 119.9, 120, nan, infinity};
    const double elapsedTimes[] = {0, 0.44, 0.45, 0.5, 0.9, 0.99, 1.0, 14.9, 15, 60, infinity, nan};
    for (const double elapsed : elapsedTimes) {
        for (const bool click : {false, true}) {
            const bool due = std::ranges::any_of(
                idles, [&](double idle) { return ObservationPolicy::shouldCapture(idle, elapsed, click); });
            EXPECT_EQ(ObservationPolicy::captureCanBeDue(elapsed, click), due)
                << "elapsed " << elapsed << ", click " << click;
        }
    }
}

} // namespace
} // namespace skeinwell
