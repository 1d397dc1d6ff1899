#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>

#include "SkeinwellCore/Concurrency/Monitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"

using namespace skeinwell;

namespace {

// The setup-job actor is the monitor's main user; its own tests drive
// joins, queues and cancels. These cover what every monitor relies on.

TEST(MonitorTest, AwaitReleasesTheStateAndReadsItAfreshAfterwards)
{
    WorkerPool pool{1};
    Monitor<int> monitor(0);
    SharedOutcome<std::string> outcome;
    auto waiter = pool.submit([&](std::stop_token) {
        auto state = monitor.lock();
        *state = 1;
        const std::string value = monitor.await(state, outcome);
        return value + " " + std::to_string(*state);
    });
    {
        auto state = monitor.lock();
        monitor.wait(state, [](const int& current) { return current == 1; });
        *state = 2; // possible only while the waiter has let go of the state
    }
    outcome.complete("done");
    EXPECT_EQ(waiter.outcome().wait(), "done 2");
}

TEST(MonitorTest, AWaitEndsWhenStoppedAndAtShutdown)
{
    WorkerPool pool{2};
    Monitor<int> monitor(0);
    const auto waitForever = [&](std::stop_token stop) {
        auto state = monitor.lock();
        monitor.wait(
            state, [](const int& current) { return current > 0; }, stop);
        return 0;
    };
    auto stopped = pool.submit(waitForever);
    auto atShutdown = pool.submit([&](std::stop_token) { return waitForever({}); });
    stopped.requestStop();
    EXPECT_THROW(stopped.outcome().wait(), CancellationError);
    EXPECT_EQ(pool.shutdown(std::chrono::steady_clock::time_point::max()), 0u);
    EXPECT_THROW(atShutdown.outcome().wait(), CancellationError);
}

} // namespace
