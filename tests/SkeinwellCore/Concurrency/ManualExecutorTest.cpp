#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"

using namespace skeinwell;

namespace {

struct ManualExecutorTest : ::testing::Test {
    ManualClock clock;
    ManualExecutor executor{clock};
    std::vector<std::string> log;

    Closure record(std::string entry)
    {
        return [this, entry] { log.push_back(entry); };
    }
};

TEST_F(ManualExecutorTest, RunsPostedClosuresInOrderIncludingWhatTheyPost)
{
    executor.post(record("a"));
    executor.post([this] {
        log.push_back("b");
        executor.post(record("d"));
    });
    executor.post(record("c"));
    EXPECT_TRUE(log.empty()); // nothing runs until pumped
    EXPECT_EQ(executor.runUntilIdle(), 4u);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(ManualExecutorTest, TimersRunAtTheirDeadlinesInDeadlineThenPostingOrder)
{
    const double start = clock.uptime();
    std::vector<double> firedAt;
    executor.postAfter(0.8, [&] { log.push_back("0.8"); });
    executor.postAfter(0.45, [&] {
        log.push_back("0.45 first");
        firedAt.push_back(clock.uptime() - start);
        executor.post(record("posted by 0.45"));
    });
    executor.postAfter(0.45, record("0.45 second"));
    executor.advance(0.44);
    EXPECT_TRUE(log.empty());
    executor.advance(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"0.45 first", "0.45 second", "posted by 0.45"}));
    executor.advance(1);
    EXPECT_EQ(log.back(), "0.8");
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_NEAR(firedAt[0], 0.45, 1e-9); // the clock reads the deadline while the timer runs
    EXPECT_NEAR(clock.uptime() - start, 1.45, 1e-9);
    EXPECT_EQ(executor.activeTimers(), 0u);
}

TEST_F(ManualExecutorTest, RepeatingTimerFirstRunsOneIntervalAfterTheCall)
{
    int runs = 0;
    executor.postEvery(60, [&] { ++runs; });
    executor.advance(59.9);
    EXPECT_EQ(runs, 0);
    executor.advance(0.1);
    EXPECT_EQ(runs, 1);
    executor.advance(180);
    EXPECT_EQ(runs, 4);
}

TEST_F(ManualExecutorTest, CancelledTimersNeverFire)
{
    int runs = 0;
    TimerHandle once = executor.postAfter(0.5, [&] { ++runs; });
    TimerHandle repeating;
    repeating = executor.postEvery(0.5, [&] {
        if (++runs == 2)
            repeating.cancel(); // from inside its own run
    });
    // Cancelled between scheduling and its deadline, by another thread.
    std::thread([&] { once.cancel(); }).join();
    executor.advance(10);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(executor.activeTimers(), 0u);
}

TEST_F(ManualExecutorTest, ClosuresAfterShutdownAreDroppedUnrun)
{
    auto owned = std::make_shared<int>(0);
    executor.post([owned] { ++*owned; });
    executor.postEvery(1, [owned] { ++*owned; });
    executor.shutdown();
    executor.post([owned] { ++*owned; });
    executor.advance(5);
    EXPECT_EQ(*owned, 0);
    EXPECT_EQ(owned.use_count(), 1);
}

TEST_F(ManualExecutorTest, IsCurrentOnlyOnThePumpingThread)
{
    EXPECT_TRUE(executor.isCurrent());
    bool onWorker = true;
    std::thread([&] { onWorker = executor.isCurrent(); }).join();
    EXPECT_FALSE(onWorker);
    bool refused = false;
    std::thread([&] {
        try {
            executor.runUntilIdle();
        } catch (const std::logic_error&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

TEST_F(ManualExecutorTest, RunUntilPumpsWorkPostedFromOtherThreadsUntilTheOutcomeCompletes)
{
    SharedOutcome<int> outcome;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            executor.post(record("progress " + std::to_string(i)));
        outcome.complete(9);
    });
    executor.runUntil(outcome);
    worker.join();
    EXPECT_EQ(outcome.get(), 9);
    // The progress reports were posted before the completion, so they ran first.
    EXPECT_EQ(log, (std::vector<std::string>{"progress 0", "progress 1", "progress 2"}));
}

} // namespace
