#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "SkeinwellCore/Concurrency/Liveness.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellCore/Concurrency/RunOnMain.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"

using namespace skeinwell;

namespace {

struct RunOnMainTest : ::testing::Test {
    ManualClock clock;
    ManualExecutor executor{clock};
    WorkerPool pool{2};
    bool ranOnMain = false;

    TaskHandle<int> askMain(int answer)
    {
        return pool.submit([this, answer](std::stop_token stop) {
            return runOnMain(executor, stop, [this, answer] {
                ranOnMain = executor.isCurrent();
                if (answer < 0)
                    throw std::invalid_argument("negative");
                return answer;
            });
        });
    }
};

TEST_F(RunOnMainTest, WorkerReceivesTheValueOrExceptionOfTheMainThreadCall)
{
    auto task = askMain(7);
    executor.runUntil(task.outcome());
    EXPECT_EQ(task.outcome().get(), 7);
    EXPECT_TRUE(ranOnMain);

    auto failing = askMain(-1);
    executor.runUntil(failing.outcome());
    EXPECT_THROW(failing.outcome().get(), std::invalid_argument);
}

TEST_F(RunOnMainTest, StopOrShutdownBeforeTheCallStartedWithdrawsIt)
{
    auto stopped = askMain(1);
    executor.awaitPosted();
    stopped.requestStop();
    EXPECT_THROW(stopped.outcome().wait(), CancellationError);
    executor.runUntilIdle();
    EXPECT_FALSE(ranOnMain);

    auto atShutdown = askMain(2);
    executor.awaitPosted();
    EXPECT_EQ(pool.shutdown(std::chrono::steady_clock::time_point::max()), 0u);
    EXPECT_THROW(atShutdown.outcome().wait(), CancellationError);
    executor.runUntilIdle();
    EXPECT_FALSE(ranOnMain);
}

TEST_F(RunOnMainTest, ACallDroppedByTheExecutorEndsTheWorkersWait)
{
    auto task = askMain(3);
    executor.awaitPosted();
    executor.shutdown();
    EXPECT_THROW(task.outcome().wait(), CancellationError);
    EXPECT_FALSE(ranOnMain);
}

TEST_F(RunOnMainTest, OnceStartedTheCallRunsToTheEndDespiteAStopRequest)
{
    std::optional<TaskHandle<int>> task;
    task = pool.submit([this, &task](std::stop_token stop) {
        return runOnMain(executor, stop, [&task] {
            task->requestStop();
            return 4;
        });
    });
    executor.runUntil(task->outcome());
    EXPECT_EQ(task->outcome().get(), 4);
}

TEST_F(RunOnMainTest, RunsInlineOnTheMainThreadAndIsRefusedOnASerialQueue)
{
    EXPECT_EQ(runOnMain(executor, {}, [] { return 5; }), 5);
    EXPECT_EQ(executor.runUntilIdle(), 0u);

    SerialQueue queue("store", 0, [](std::exception_ptr) {});
    EXPECT_THROW(queue.sync([&] { return runOnMain(executor, {}, [] { return 6; }); }), std::logic_error);
}

TEST(LivenessTest, PostedResultsSeeWhetherTheirOwnerStillExists)
{
    ManualClock clock;
    ManualExecutor executor(clock);
    int applied = 0;
    auto owner = std::make_unique<Liveness>();
    const auto post = [&](Liveness::Token token) {
        executor.post([&applied, token] {
            if (token.isAlive())
                ++applied;
        });
    };
    post(owner->token());
    executor.runUntilIdle();
    post(owner->token());
    owner.reset(); // the model went away while the result was queued
    executor.runUntilIdle();
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(Liveness::Token().isAlive());
}

} // namespace
