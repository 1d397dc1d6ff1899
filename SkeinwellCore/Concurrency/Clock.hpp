#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"

namespace skeinwell {

// Time as everything that decides on time reads it, so tests can drive
// timers, budgets and retry waits without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall time.
    virtual Date now() const = 0;
    // Seconds on a monotonic clock: budgets and lease waits, never affected
    // by changes of the wall clock.
    virtual double uptime() const = 0;
    // Sleeps `seconds` on a clock that keeps counting while the machine is
    // suspended; a stop request wakes it at once. Returns true when it slept
    // the whole time.
    virtual bool sleepFor(double seconds, std::stop_token stop) const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    double uptime() const override;
    bool sleepFor(double seconds, std::stop_token stop) const override;
};

// Virtual time for tests: nothing moves until advance(). Time is counted in
// whole nanoseconds, so advancing in steps reaches a deadline exactly as
// advancing at once does.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{800'000'000}, double uptime = 1000);

    Date now() const override;
    double uptime() const override;
    bool sleepFor(double seconds, std::stop_token stop) const override;

    // Moves wall time and uptime together and wakes every sleeper whose
    // deadline has passed; they stop counting as sleepers at once.
    void advance(double seconds);
    // How many threads sleep on this clock and have not been woken yet.
    std::size_t sleepers() const;
    // Blocks until at least `count` threads sleep, so a test advances only
    // once the worker is asleep.
    void awaitSleepers(std::size_t count) const;

    // Virtual time passed since construction, for timers on this clock.
    std::int64_t elapsedNanoseconds() const;
    static std::int64_t nanoseconds(double seconds);

private:
    struct Sleeper {
        std::int64_t deadline;
        bool woken = false;
    };

    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    const Date m_start;
    const double m_startUptime;
    std::int64_t m_elapsed = 0; // nanoseconds
    mutable std::vector<Sleeper*> m_sleepers;
};

} // namespace skeinwell
