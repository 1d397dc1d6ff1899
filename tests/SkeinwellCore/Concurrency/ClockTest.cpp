#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stop_token>
#include <thread>

#include "SkeinwellCore/Concurrency/Clock.hpp"

using namespace skeinwell;

namespace {

TEST(ManualClockTest, AdvanceMovesWallTimeAndUptimeTogether)
{
    ManualClock clock(Date{1000}, 50);
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), Date{1002.5});
    EXPECT_DOUBLE_EQ(clock.uptime(), 52.5);
}

// The shape of a retry wait: one-second sleeps, each checked for stop.
TEST(ManualClockTest, SleepersWakeOnlyOnceTheirDeadlineHasPassed)
{
    ManualClock clock;
    int wholeSeconds = 0;
    std::jthread worker([&](std::stop_token stop) {
        for (int i = 0; i < 3 && clock.sleepFor(1, stop); ++i)
            ++wholeSeconds;
    });
    clock.awaitSleepers(1);
    clock.advance(0.5);
    EXPECT_EQ(clock.sleepers(), 1u); // half a second does not wake it
    clock.advance(0.5);
    // It wakes, counts, and sleeps again.
    clock.awaitSleepers(1);
    clock.advance(1);
    clock.awaitSleepers(1);
    clock.advance(1);
    worker.join();
    EXPECT_EQ(wholeSeconds, 3);
    EXPECT_EQ(clock.sleepers(), 0u);
}

TEST(ManualClockTest, StopRequestWakesASleeperWithoutTheTimeHavingPassed)
{
    ManualClock clock;
    bool slept = true;
    std::jthread worker([&](std::stop_token stop) { slept = clock.sleepFor(3600, stop); });
    clock.awaitSleepers(1);
    worker.request_stop();
    worker.join();
    EXPECT_FALSE(slept);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(clock.sleepFor(1, stopped.get_token()));
}

TEST(SystemClockTest, ReadsWallTimeAndAMonotonicUptime)
{
    SystemClock clock;
    const double expected = Date::fromSystemClock(std::chrono::system_clock::now()).seconds;
    EXPECT_LT(std::abs(clock.now().seconds - expected), 60.0);
    const double first = clock.uptime();
    EXPECT_GT(first, 0.0);
    EXPECT_GE(clock.uptime(), first);
}

TEST(SystemClockTest, SleepsTheWholeTimeOrEndsAtOnceOnStop)
{
    SystemClock clock;
    EXPECT_TRUE(clock.sleepFor(0.001, {}));
    EXPECT_TRUE(clock.sleepFor(0, {}));

    bool slept = true;
    std::jthread worker([&](std::stop_token stop) { slept = clock.sleepFor(3600, stop); });
    worker.request_stop(); // before or during the sleep: either way it ends now
    worker.join();
    EXPECT_FALSE(slept);
}

} // namespace
