#include "SkeinwellCore/Concurrency/Clock.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>

namespace skeinwell {

namespace {

[[noreturn]] void throwErrno(const char* operation)
{
    throw std::system_error(errno, std::generic_category(), operation);
}

class Descriptor {
public:
    explicit Descriptor(int fd, const char* operation) : m_fd(fd)
    {
        if (m_fd < 0)
            throwErrno(operation);
    }
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

timespec toTimespec(double seconds)
{
    const double whole = std::floor(seconds);
    timespec value{};
    value.tv_sec = static_cast<time_t>(whole);
    value.tv_nsec = static_cast<long>(std::llround((seconds - whole) * 1e9));
    if (value.tv_nsec >= 1'000'000'000) {
        value.tv_sec += 1;
        value.tv_nsec -= 1'000'000'000;
    }
    return value;
}

} // namespace

Date SystemClock::now() const { return Date::fromSystemClock(std::chrono::system_clock::now()); }

double SystemClock::uptime() const
{
    timespec value{};
    clock_gettime(CLOCK_MONOTONIC, &value);
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_nsec) / 1e9;
}

// A timer on CLOCK_BOOTTIME keeps counting through a suspend, which a
// condition variable's steady clock does not; an eventfd written by the stop
// callback wakes the same poll.
bool SystemClock::sleepFor(double seconds, std::stop_token stop) const
{
    if (stop.stop_requested())
        return false;
    if (!(seconds > 0))
        return true;
    Descriptor timer(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC), "timerfd_create");
    Descriptor wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
    itimerspec due{};
    due.it_value = toTimespec(seconds);
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0)
        due.it_value.tv_nsec = 1; // a zero value would disarm the timer
    if (timerfd_settime(timer.get(), 0, &due, nullptr) != 0)
        throwErrno("timerfd_settime");
    std::stop_callback onStop(stop, [&wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    });
    pollfd fds[2] = {{timer.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throwErrno("poll");
        if (fds[1].revents != 0)
            return false;
        if (fds[0].revents != 0)
            return !stop.stop_requested();
    }
}

ManualClock::ManualClock(Date start, double uptime) : m_start(start), m_startUptime(uptime) {}

std::int64_t ManualClock::nanoseconds(double seconds) { return std::llround(seconds * 1e9); }

Date ManualClock::now() const { return m_start + static_cast<double>(elapsedNanoseconds()) / 1e9; }

double ManualClock::uptime() const { return m_startUptime + static_cast<double>(elapsedNanoseconds()) / 1e9; }

std::int64_t ManualClock::elapsedNanoseconds() const
{
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

bool ManualClock::sleepFor(double seconds, std::stop_token stop) const
{
    std::unique_lock lock(m_mutex);
    if (stop.stop_requested())
        return false;
    Sleeper self{m_elapsed + nanoseconds(seconds)};
    if (m_elapsed >= self.deadline)
        return true;
    m_sleepers.push_back(&self);
    m_changed.notify_all();
    if (m_changed.wait(lock, stop, [&] { return self.woken; }))
        return true;
    std::erase(m_sleepers, &self);
    return false;
}

void ManualClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_elapsed += nanoseconds(seconds);
    std::erase_if(m_sleepers, [&](Sleeper* sleeper) {
        sleeper->woken = sleeper->deadline <= m_elapsed;
        return sleeper->woken;
    });
    m_changed.notify_all();
}

std::size_t ManualClock::sleepers() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepers.size();
}

void ManualClock::awaitSleepers(std::size_t count) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_sleepers.size() >= count; });
}

} // namespace skeinwell
