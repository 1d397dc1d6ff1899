#include "SkeinwellCore/Concurrency/MainExecutor.hpp"

#include <utility>

namespace skeinwell {

bool TimerControl::runUnlessCancelled(Closure& closure)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return false;
        m_runningOn = std::this_thread::get_id();
    }
    struct EndRun {
        TimerControl& control;
        ~EndRun()
        {
            std::lock_guard lock(control.m_mutex);
            control.m_runningOn.reset();
            control.m_idle.notify_all();
        }
    } endRun{*this};
    closure();
    return true;
}

void TimerControl::cancel()
{
    Closure release;
    {
        std::unique_lock lock(m_mutex);
        m_cancelled = true;
        const auto self = std::this_thread::get_id();
        m_idle.wait(lock, [&] { return !m_runningOn || *m_runningOn == self; });
        release = std::exchange(m_release, nullptr);
    }
    if (release)
        release();
}

void TimerControl::setRelease(Closure release)
{
    std::lock_guard lock(m_mutex);
    m_release = std::move(release);
}

bool TimerControl::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

} // namespace skeinwell
