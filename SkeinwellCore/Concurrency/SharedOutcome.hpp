#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellCore/Concurrency/Shutdown.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell {

// The result of one piece of work: pending, a value, or an exception.
// `void` work stores std::monostate.
template <class T>
class Result {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool isSet() const { return m_state.index() != 0; }
    bool holdsException() const { return m_state.index() == 2; }

    // Runs `work` and keeps what it returns or throws.
    template <class Work>
    void capture(Work& work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                m_state.template emplace<1>();
            } else {
                m_state.template emplace<1>(work());
            }
        } catch (...) {
            m_state.template emplace<2>(std::current_exception());
        }
    }
    void setValue(Stored value) { m_state.template emplace<1>(std::move(value)); }
    void setException(std::exception_ptr error) { m_state.template emplace<2>(std::move(error)); }

    // The value, or the stored exception rethrown. Copies, so any number of
    // readers may take it.
    T get() const
    {
        requireValue();
        if constexpr (!std::is_void_v<T>)
            return std::get<1>(m_state);
    }
    // For a result that is read exactly once; works for move-only values.
    T take()
    {
        requireValue();
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<1>(m_state));
    }

private:
    void requireValue() const
    {
        if (m_state.index() == 0)
            throw std::logic_error("result read before it was set");
        if (m_state.index() == 2)
            std::rethrow_exception(std::get<2>(m_state));
    }

    std::variant<std::monostate, Stored, std::exception_ptr> m_state;
};

// A result completed once that any number of parties share: waiters before
// or after completion all receive the same value or the same exception.
// Copies share one state.
template <class T>
class SharedOutcome {
public:
    using Stored = typename Result<T>::Stored;
    using Continuation = UniqueFunction<void(SharedOutcome)>;

    SharedOutcome() : m_state(std::make_shared<State>()) {}

    static SharedOutcome failed(std::exception_ptr error)
    {
        SharedOutcome outcome;
        outcome.fail(std::move(error));
        return outcome;
    }

    // Each returns false, changing nothing, when the outcome was already
    // complete: the first completion wins.
    bool complete(Stored value = {})
    {
        return settle([&](Result<T>& result) { result.setValue(std::move(value)); });
    }
    bool fail(std::exception_ptr error)
    {
        return settle([&](Result<T>& result) { result.setException(std::move(error)); });
    }
    // Runs `work` and completes with what it returns or throws.
    template <class Work>
    bool completeWith(Work&& work)
    {
        Result<T> result;
        result.capture(work);
        return settle([&](Result<T>& target) { target = std::move(result); });
    }

    bool isComplete() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->result.isSet();
    }

    // The value or the exception of a complete outcome; a logic error while
    // it is pending.
    T get() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->result.get();
    }

    // Posts `continuation` to `executor` once the outcome is complete, also
    // when it already is: it never runs on the completing thread.
    // Continuations are posted in registration order.
    void then(MainExecutor& executor, Continuation continuation) const
    {
        whenComplete(posting(executor, std::move(continuation), false));
    }
    // The same, posted only when the outcome fails: a success wakes no
    // thread, for work whose success the waiter learns some other way.
    void thenIfFailed(MainExecutor& executor, Continuation continuation) const
    {
        whenComplete(posting(executor, std::move(continuation), true));
    }

    // For workers: blocks until complete. The caller's own stop request does
    // not cut this short (a cancelled request still waits for the job it
    // joined); shutdown does, with CancellationError.
    T wait() const { return waitUnless(std::stop_token()); }
    // Also ends with CancellationError when `stop` is requested first.
    T wait(std::stop_token stop) const { return waitUnless(stop); }

private:
    using Waiter = UniqueFunction<void(const SharedOutcome&)>;

    // A waiting continuation is handed the outcome when it completes instead
    // of holding a copy: a copy would keep the state alive from inside
    // itself, so an outcome that is never completed (its job dropped at
    // shutdown) would never free what its continuations hold.
    static Waiter posting(MainExecutor& executor, Continuation continuation, bool onlyFailure)
    {
        return [&executor, continuation = std::move(continuation), onlyFailure](const SharedOutcome& outcome) mutable {
            if (onlyFailure && !outcome.hasFailed())
                return;
            executor.post([outcome, continuation = std::move(continuation)]() mutable {
                continuation(std::move(outcome));
            });
        };
    }

    void whenComplete(Waiter waiter) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->result.isSet()) {
            m_state->continuations.emplace_back(std::move(waiter));
            return;
        }
        lock.unlock();
        waiter(*this);
    }

    bool hasFailed() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->result.holdsException();
    }

    struct State {
        std::mutex mutex;
        std::condition_variable_any completed;
        Result<T> result;
        std::vector<Waiter> continuations;
    };

    template <class Set>
    bool settle(Set&& set)
    {
        std::vector<Waiter> continuations;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->result.isSet())
                return false;
            set(m_state->result);
            continuations.swap(m_state->continuations);
            m_state->completed.notify_all();
        }
        for (auto& continuation : continuations)
            continuation(*this);
        return true;
    }

    T waitUnless(const std::stop_token& stop) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!waitUnlessStopped(
                lock, m_state->completed, [&] { return m_state->result.isSet(); }, stop, currentShutdownToken()))
            throw CancellationError();
        return m_state->result.get();
    }

    std::shared_ptr<State> m_state;
};

} // namespace skeinwell
