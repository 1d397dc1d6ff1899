#include "SkeinwellCore/Concurrency/SerialQueue.hpp"

#include <deque>
#include <pthread.h>
#include <stdexcept>

#include "SkeinwellCore/Concurrency/ThreadPriority.hpp"

namespace skeinwell {

struct SerialQueue::State {
    explicit State(ErrorHandler onAsyncError) : onAsyncError(std::move(onAsyncError)) {}

    const ErrorHandler onAsyncError;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Closure> jobs;
    bool closing = false;
};

namespace {

thread_local const void* t_currentQueue = nullptr;

} // namespace

SerialQueue::SerialQueue(const std::string& name, int niceness, ErrorHandler onAsyncError)
    : m_state(std::make_shared<State>(std::move(onAsyncError)))
{
    if (!m_state->onAsyncError)
        throw std::invalid_argument("a serial queue needs a handler for errors of its async jobs");
    m_thread = std::thread(&SerialQueue::runLoop, m_state, name, niceness);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
        m_state->changed.notify_all();
    }
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

bool SerialQueue::isCurrent() const { return t_currentQueue == m_state.get(); }

bool SerialQueue::isAnyCurrent() { return t_currentQueue != nullptr; }

void SerialQueue::async(Closure job)
{
    auto state = m_state;
    enqueue([state, job = std::move(job)]() mutable {
        try {
            job();
        } catch (...) {
            state->onAsyncError(std::current_exception());
        }
    });
}

void SerialQueue::enqueue(Closure job)
{
    std::lock_guard lock(m_state->mutex);
    m_state->jobs.push_back(std::move(job));
    m_state->changed.notify_all();
}

// Holds the state itself, so the loop can finish the queue after the owner
// was destroyed on this very thread.
void SerialQueue::runLoop(std::shared_ptr<State> state, std::string name, int niceness)
{
    t_currentQueue = state.get();
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    ThreadPriority::lowerTo(niceness);
    for (;;) {
        Closure job;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->closing || !state->jobs.empty(); });
            if (state->jobs.empty())
                break;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        job();
        // Destroying the job may release the queue's last owner, on this
        // thread; that is why it happens here, outside the lock.
        job = nullptr;
    }
    t_currentQueue = nullptr;
}

} // namespace skeinwell
