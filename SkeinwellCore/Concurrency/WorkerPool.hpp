#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Foundation/UniqueFunction.hpp"

namespace skeinwell {

// One task of a worker pool: its stop request and its shared result.
template <class T>
class TaskHandle {
public:
    TaskHandle(std::stop_source stop, SharedOutcome<T> outcome) : m_stop(std::move(stop)), m_outcome(std::move(outcome))
    {
    }

    // Cooperative: the task sees it through its stop token.
    void requestStop() const { m_stop.request_stop(); }
    const SharedOutcome<T>& outcome() const { return m_outcome; }

private:
    mutable std::stop_source m_stop;
    SharedOutcome<T> m_outcome;
};

// Child work that its parent always waits for: leaving the scope requests
// stop and waits until the child has ended, so no child outlives the work
// that started it (only shutdown cuts that wait short).
template <class T>
class ScopedTask {
public:
    explicit ScopedTask(TaskHandle<T> task) : m_task(std::move(task)) {}
    ~ScopedTask()
    {
        m_task.requestStop();
        try {
            m_task.outcome().wait();
        } catch (...) {
            // The child's own result or failure is of no interest once the
            // parent leaves without reading it.
        }
    }
    ScopedTask(const ScopedTask&) = delete;
    ScopedTask& operator=(const ScopedTask&) = delete;

    T wait() const { return m_task.outcome().wait(); }
    void requestStop() const { m_task.requestStop(); }

private:
    TaskHandle<T> m_task;
};

// A few threads at lowered priority for the work the model starts away from
// the GUI thread, plus detached threads for work that may block for long.
// Every worker thread carries the pool's shutdown token, which ends its
// waits at quit.
class WorkerPool {
public:
    // `niceness`: the scheduling priority workers lower themselves to
    // (never raise).
    explicit WorkerPool(std::size_t threads = 2, int niceness = 10);
    // Shuts down without deadline and joins the pool's threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <class Work>
    using TaskFor = TaskHandle<std::invoke_result_t<Work&, std::stop_token>>;

    // Queues `work(std::stop_token)` for a pool thread. Work still queued at
    // shutdown, or submitted after it, ends with CancellationError unrun.
    template <class Work>
    TaskFor<Work> submit(Work work)
    {
        return start(std::move(work), &WorkerPool::enqueue);
    }

    // Runs `work(std::stop_token)` on a thread of its own that nobody joins:
    // for an HTTP call or text recognition that may block far longer than
    // pool work should.
    template <class Work>
    TaskFor<Work> startDetached(Work work)
    {
        return start(std::move(work), &WorkerPool::launchDetached);
    }

    // At quit: requests stop everywhere, cancels queued work, ends every
    // wait of the workers with CancellationError and waits for running work
    // until `deadline`. Returns how many workers still run, so that the
    // application can end the process without running static destructors
    // under a worker's feet.
    std::size_t shutdown(std::chrono::steady_clock::time_point deadline);

private:
    // A queued task: `run` executes it with the token of its own stop
    // source, `fail` ends it unrun.
    struct Job {
        std::stop_source stop;
        UniqueFunction<void(std::stop_token)> run;
        UniqueFunction<void(std::exception_ptr)> fail;
    };
    struct Shared;

    template <class Work>
    TaskFor<Work> start(Work work, void (WorkerPool::*dispatch)(Job))
    {
        using T = std::invoke_result_t<Work&, std::stop_token>;
        std::stop_source stop;
        SharedOutcome<T> outcome;
        Job job{stop,
            [outcome, work = std::move(work)](
                std::stop_token token) mutable { outcome.completeWith([&] { return work(token); }); },
            [outcome](std::exception_ptr error) mutable { outcome.fail(std::move(error)); }};
        (this->*dispatch)(std::move(job));
        return TaskHandle<T>(stop, outcome);
    }

    static void cancel(Job& job) { job.fail(std::make_exception_ptr(CancellationError())); }
    void enqueue(Job job);
    void launchDetached(Job job);
    static void runJob(Shared& shared, Job& job);
    static void workerLoop(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};

} // namespace skeinwell
