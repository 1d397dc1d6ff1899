#include "SkeinwellCore/Concurrency/WorkerPool.hpp"

#include <algorithm>
#include <pthread.h>

#include "SkeinwellCore/Concurrency/ThreadPriority.hpp"

namespace skeinwell {

struct WorkerPool::Shared {
    explicit Shared(int niceness) : niceness(niceness) {}

    const int niceness;
    std::stop_source shutdown;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    std::size_t running = 0; // jobs being run, on pool and detached threads
    bool shutDown = false;
};

WorkerPool::WorkerPool(std::size_t threads, int niceness) : m_shared(std::make_shared<Shared>(niceness))
{
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
        m_threads.emplace_back(&WorkerPool::workerLoop, m_shared);
}

WorkerPool::~WorkerPool()
{
    shutdown(std::chrono::steady_clock::time_point::max());
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkerPool::enqueue(Job job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->shutDown) {
            m_shared->queue.push_back(std::move(job));
            m_shared->changed.notify_all();
            return;
        }
    }
    cancel(job);
}

void WorkerPool::launchDetached(Job job)
{
    bool accepted = false;
    {
        std::lock_guard lock(m_shared->mutex);
        accepted = !m_shared->shutDown;
        if (accepted)
            ++m_shared->running;
    }
    if (!accepted) {
        cancel(job);
        return;
    }
    auto shared = m_shared;
    auto detached = std::make_shared<Job>(std::move(job));
    try {
        std::thread([shared, detached] {
            ShutdownScope scope(shared->shutdown.get_token());
            pthread_setname_np(pthread_self(), "skeinwell-long");
            ThreadPriority::lowerTo(shared->niceness);
            runJob(*shared, *detached);
        }).detach();
    } catch (...) {
        // No thread: the task fails with the reason instead of hanging its
        // waiters.
        detached->fail(std::current_exception());
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->changed.notify_all();
    }
}

// Runs one counted job; the count drops only after the job's closures are
// destroyed, so shutdown() never reports a worker as done while it still
// touches captured state.
void WorkerPool::runJob(Shared& shared, Job& job)
{
    {
        std::stop_callback forward(shared.shutdown.get_token(), [&job] { job.stop.request_stop(); });
        job.run(job.stop.get_token());
    }
    job.run = nullptr;
    job.fail = nullptr;
    std::lock_guard lock(shared.mutex);
    --shared.running;
    shared.changed.notify_all();
}

void WorkerPool::workerLoop(std::shared_ptr<Shared> shared)
{
    ShutdownScope scope(shared->shutdown.get_token());
    pthread_setname_np(pthread_self(), "skeinwell-work");
    ThreadPriority::lowerTo(shared->niceness);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->shutDown || !shared->queue.empty(); });
            if (shared->shutDown)
                return;
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            ++shared->running;
        }
        runJob(*shared, job);
    }
}

std::size_t WorkerPool::shutdown(std::chrono::steady_clock::time_point deadline)
{
    std::deque<Job> unstarted;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->shutDown = true;
        unstarted.swap(m_shared->queue);
        m_shared->changed.notify_all();
    }
    m_shared->shutdown.request_stop();
    for (Job& job : unstarted)
        cancel(job);
    unstarted.clear();
    std::unique_lock lock(m_shared->mutex);
    const auto finished = [&] { return m_shared->running == 0; };
    if (deadline == std::chrono::steady_clock::time_point::max())
        m_shared->changed.wait(lock, finished);
    else
        m_shared->changed.wait_until(lock, deadline, finished);
    return m_shared->running;
}

} // namespace skeinwell
