#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SkeinwellCore/Concurrency/Monitor.hpp"
#include "SkeinwellCore/Concurrency/WorkerPool.hpp"

using namespace skeinwell;

namespace {

// An actor of the setup-job shape: requests with the same key join the
// running job, requests with another key wait for it to end, and cancel()
// returns only once the running job has ended.
class JobActor {
public:
    using Operation = std::function<std::string(std::stop_token)>;

    struct Job {
        std::string key;
        std::uint64_t token;
        TaskHandle<std::string> task;
    };
    struct State {
        std::optional<Job> active;
        std::uint64_t generation = 0;
        std::uint64_t nextToken = 1;
        int waiting = 0; // requests waiting for a job they did not start
    };

    explicit JobActor(WorkerPool& pool) : m_pool(pool) {}

    Monitor<State>& monitor() { return m_monitor; }

    std::string value(const std::string& key, Operation operation, std::stop_token caller)
    {
        auto state = m_monitor.lock();
        const std::uint64_t generation = state->generation;
        const auto requireStillWanted = [&] {
            if (caller.stop_requested() || state->generation != generation)
                throw CancellationError();
        };
        while (state->active) {
            const Job job = *state->active; // re-read after every wait
            ++state->waiting;
            std::optional<std::string> joined;
            std::exception_ptr failure;
            try {
                std::string guide = m_monitor.await(state, job.task.outcome());
                if (job.key == key)
                    joined = std::move(guide);
            } catch (...) {
                if (job.key == key || !job.task.outcome().isComplete()) // a joined failure, or shutdown
                    failure = std::current_exception();
            }
            --state->waiting;
            if (failure)
                std::rethrow_exception(failure);
            if (joined) {
                requireStillWanted();
                return *joined;
            }
            if (state->active && state->active->token == job.token)
                state->active.reset();
            requireStillWanted();
        }
        requireStillWanted();
        const std::uint64_t token = state->nextToken++;
        auto task = m_pool.submit([operation = std::move(operation)](std::stop_token stop) {
            std::string guide = operation(stop);
            if (stop.stop_requested())
                throw CancellationError();
            return guide;
        });
        state->active = Job{key, token, task};
        const auto clearOwnJob = [&] {
            if (state->active && state->active->token == token)
                state->active.reset();
        };
        try {
            std::string guide = m_monitor.await(state, task.outcome());
            clearOwnJob();
            requireStillWanted();
            return guide;
        } catch (...) {
            clearOwnJob();
            throw;
        }
    }

    void cancel()
    {
        auto state = m_monitor.lock();
        std::optional<Job> job = std::exchange(state->active, std::nullopt);
        ++state->generation;
        if (!job)
            return;
        job->task.requestStop();
        try {
            m_monitor.await(state, job->task.outcome());
        } catch (...) {
            // The cancelled job's guide or error is of no interest.
        }
    }

private:
    WorkerPool& m_pool;
    Monitor<State> m_monitor;
};

// An operation that waits for its gate (or its stop request) and logs.
class ScriptedOperation {
public:
    ScriptedOperation(std::string name, std::vector<std::string>& log, std::mutex& logMutex)
        : m_name(std::move(name)), m_log(log), m_logMutex(logMutex)
    {
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    JobActor::Operation operation()
    {
        return [this](std::stop_token stop) {
            {
                std::unique_lock lock(m_mutex);
                ++m_calls;
                write(m_name + " started");
                m_changed.wait(lock, stop, [&] { return m_open; });
            }
            write(m_name + " ended");
            return "guide " + m_name;
        };
    }

private:
    void write(const std::string& entry)
    {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(entry);
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    std::mutex& m_logMutex;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
    int m_calls = 0;
};

struct MonitorTest : ::testing::Test {
    WorkerPool pool{6};
    JobActor actor{pool};
    std::mutex logMutex;
    std::vector<std::string> log;
    ScriptedOperation a{"A", log, logMutex};
    ScriptedOperation b{"B", log, logMutex};

    TaskHandle<std::string> request(const std::string& key, ScriptedOperation& operation)
    {
        return pool.submit(
            [this, key, run = operation.operation()](std::stop_token stop) { return actor.value(key, run, stop); });
    }
    // Blocks the test until the actor's state satisfies `ready`.
    template <class Ready>
    void awaitState(Ready ready)
    {
        auto state = actor.monitor().lock();
        actor.monitor().wait(state, ready);
    }
    // Starts a job for A, then a second request that finds it running.
    std::pair<TaskHandle<std::string>, TaskHandle<std::string>> runAThenRequest(
        const std::string& key, ScriptedOperation& operation)
    {
        auto forA = request("A", a);
        awaitState([](const JobActor::State& state) { return state.active && state.active->key == "A"; });
        auto second = request(key, operation);
        awaitState([](const JobActor::State& state) { return state.waiting == 1; });
        return {forA, second};
    }
};

TEST_F(MonitorTest, RequestsForTheSameKeyJoinOneJob)
{
    auto [first, second] = runAThenRequest("A", a);
    a.open();
    EXPECT_EQ(first.outcome().wait(), "guide A");
    EXPECT_EQ(second.outcome().wait(), "guide A");
    EXPECT_EQ(a.calls(), 1);
}

TEST_F(MonitorTest, ARequestForAnotherKeyWaitsForTheRunningJob)
{
    auto [forA, forB] = runAThenRequest("B", b);
    EXPECT_EQ(b.calls(), 0);
    b.open();
    a.open();
    EXPECT_EQ(forA.outcome().wait(), "guide A");
    EXPECT_EQ(forB.outcome().wait(), "guide B");
    EXPECT_EQ(log, (std::vector<std::string>{"A started", "A ended", "B started", "B ended"}));
}

TEST_F(MonitorTest, CancelReturnsOnlyAfterTheRunningJobEndedAndFailsItsRequests)
{
    auto [forA, joined] = runAThenRequest("A", a);
    actor.cancel();
    {
        std::lock_guard lock(logMutex);
        EXPECT_EQ(log, (std::vector<std::string>{"A started", "A ended"}));
    }
    EXPECT_THROW(forA.outcome().wait(), CancellationError);
    EXPECT_THROW(joined.outcome().wait(), CancellationError);

    b.open();
    auto afterCancel = request("B", b);
    EXPECT_EQ(afterCancel.outcome().wait(), "guide B");
}

TEST_F(MonitorTest, ShutdownEndsAWaitInTheMonitor)
{
    auto waiter = pool.submit([this](std::stop_token) {
        auto state = actor.monitor().lock();
        actor.monitor().wait(state, [](const JobActor::State& current) { return current.generation > 0; });
        return std::string("woken");
    });
    EXPECT_EQ(pool.shutdown(std::chrono::steady_clock::time_point::max()), 0u);
    EXPECT_THROW(waiter.outcome().wait(), CancellationError);
}

} // namespace
