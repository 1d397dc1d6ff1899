#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

#include "SkeinwellCore/Concurrency/WorkerPool.hpp"

using namespace skeinwell;

namespace {

const auto noDeadline = std::chrono::steady_clock::time_point::max();

// Blocks a task until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Blocks until stop is requested.
void waitForStop(std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any changed;
    std::unique_lock lock(mutex);
    changed.wait(lock, stop, [] { return false; });
}

TEST(WorkerPoolTest, TasksDeliverValuesAndExceptionsAtLoweredPriority)
{
    WorkerPool pool(2, 10);
    auto value = pool.submit([](std::stop_token) { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    auto failure = pool.submit([](std::stop_token) -> int { throw std::runtime_error("no network"); });
    auto detached
        = pool.startDetached([](std::stop_token) { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
    EXPECT_GE(value.outcome().wait(), 10);
    EXPECT_GE(detached.outcome().wait(), 10);
    EXPECT_THROW(failure.outcome().wait(), std::runtime_error);
}

TEST(WorkerPoolTest, RequestStopReachesTheTask)
{
    WorkerPool pool(1);
    auto task = pool.submit([](std::stop_token stop) {
        waitForStop(stop);
        return std::string("stopped");
    });
    task.requestStop();
    EXPECT_EQ(task.outcome().wait(), "stopped");
}

TEST(WorkerPoolTest, WaitIsNotCutShortByTheWaitersOwnStopRequest)
{
    WorkerPool pool(2);
    SharedOutcome<int> job;
    std::latch waiting(1);
    auto request = pool.submit([&](std::stop_token) {
        waiting.count_down();
        return job.wait();
    });
    waiting.wait();
    request.requestStop();
    job.complete(3);
    EXPECT_EQ(request.outcome().wait(), 3);
}

TEST(WorkerPoolTest, ShutdownStopsRunningWorkCancelsQueuedWorkAndEndsWaits)
{
    WorkerPool pool(2);
    SharedOutcome<int> never;
    std::latch started(2);
    auto stoppable = pool.submit([&](std::stop_token stop) {
        started.count_down();
        waitForStop(stop);
        return 1;
    });
    auto waiting = pool.submit([&](std::stop_token) {
        started.count_down();
        return never.wait(); // a wait of a worker: shutdown ends it
    });
    started.wait();
    auto queued = pool.submit([](std::stop_token) { return 2; }); // both threads are busy

    EXPECT_EQ(pool.shutdown(noDeadline), 0u);
    EXPECT_EQ(stoppable.outcome().wait(), 1);
    EXPECT_THROW(waiting.outcome().wait(), CancellationError);
    EXPECT_THROW(queued.outcome().wait(), CancellationError);
    auto late = pool.submit([](std::stop_token) { return 3; });
    EXPECT_THROW(late.outcome().wait(), CancellationError);
    auto lateDetached = pool.startDetached([](std::stop_token) { return 3; });
    EXPECT_THROW(lateDetached.outcome().wait(), CancellationError);
}

TEST(WorkerPoolTest, ShutdownReportsWorkersStillRunningAtTheDeadline)
{
    WorkerPool pool(1);
    Gate gate;
    std::latch started(2);
    auto stubborn = pool.submit([&](std::stop_token) {
        started.count_down();
        gate.pass(); // ignores stop, as a blocking call would
        return 1;
    });
    auto detached = pool.startDetached([&](std::stop_token) {
        started.count_down();
        gate.pass();
        return 2;
    });
    started.wait();
    EXPECT_EQ(pool.shutdown(std::chrono::steady_clock::now()), 2u);
    gate.open();
    EXPECT_EQ(stubborn.outcome().wait(), 1);
    EXPECT_EQ(detached.outcome().wait(), 2);
    EXPECT_EQ(pool.shutdown(noDeadline), 0u);
}

TEST(ScopedTaskTest, LeavingTheScopeStopsTheChildAndWaitsForIt)
{
    WorkerPool pool(2);
    std::atomic<bool> childEnded = false;
    auto parent = pool.submit([&](std::stop_token) {
        ScopedTask<int> child(pool.submit([&](std::stop_token stop) {
            waitForStop(stop);
            childEnded = true;
            return 0;
        }));
        return 5; // leaves without reading the child's result
    });
    EXPECT_EQ(parent.outcome().wait(), 5);
    EXPECT_TRUE(childEnded);

    auto reader = pool.submit([&](std::stop_token) {
        ScopedTask<int> child(pool.submit([](std::stop_token) { return 8; }));
        return child.wait() + 1;
    });
    EXPECT_EQ(reader.outcome().wait(), 9);
}

} // namespace
