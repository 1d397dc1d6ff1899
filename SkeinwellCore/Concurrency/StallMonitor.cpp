#include "SkeinwellCore/Concurrency/StallMonitor.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <utility>

namespace skeinwell {

namespace {

std::string fixedDecimals(double value, int decimals)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, written.ptr);
}

// One decimal is enough to tell stalls apart.
std::string oneDecimal(double value) { return fixedDecimals(value, 1); }

} // namespace

double StallMonitor::clockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double StallMonitor::threadCPUSeconds()
{
    timespec used{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

double StallMonitor::wallClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

StallMonitor::StallMonitor(double limitSeconds, std::size_t keptWorst) : m_limit(limitSeconds), m_keptWorst(keptWorst)
{
}

void StallMonitor::passBegan(Moment now)
{
    if (!m_origin)
        m_origin = now.seconds;
    m_inPass = true;
    m_passStartedAt = now.seconds;
    m_passStartedCPU = now.cpuSeconds;
    m_passBeganStartingUp = m_startingUp;
    m_longestTask.clear();
    m_longestTaskSeconds = 0;
}

bool StallMonitor::passEnded(Moment now)
{
    if (!wouldStall(now.seconds)) {
        m_inPass = false;
        return false;
    }
    m_inPass = false;
    const double seconds = now.seconds - m_passStartedAt;
    // A task still open (a nested loop's pass ends inside it) names the pass.
    std::string task = !m_open.empty() ? m_open.front().name : m_longestTask;
    if (task.empty())
        task = m_activity.empty() ? "unlabelled" : m_activity;
    keep(Stall{seconds, now.cpuSeconds - m_passStartedCPU, m_passStartedAt - *m_origin, std::move(task),
        m_passBeganStartingUp});
    return true;
}

void StallMonitor::taskBegan(std::string_view name, double now) { m_open.push_back({std::string(name), now}); }

void StallMonitor::taskEnded(double now)
{
    if (m_open.empty())
        return;
    OpenTask task = std::move(m_open.back());
    m_open.pop_back();
    const double seconds = now - task.startedAt;
    if (seconds > m_longestTaskSeconds) {
        m_longestTaskSeconds = seconds;
        m_longestTask = std::move(task.name);
    }
}

void StallMonitor::noteMilestone(std::string_view name, double wallSeconds)
{
    m_milestones.emplace_back(std::string(name), wallSeconds);
    m_newMilestone = true;
}

void StallMonitor::keep(Stall stall)
{
    ++(stall.duringStartUp ? m_startUpStalls : m_stalls);
    const auto place = std::upper_bound(m_worst.begin(), m_worst.end(), stall.seconds,
        [](double seconds, const Stall& kept) { return seconds > kept.seconds; });
    m_worst.insert(place, std::move(stall));
    if (m_worst.size() > m_keptWorst)
        m_worst.pop_back();
}

std::string StallMonitor::report() const
{
    std::string text = "stalls after start-up: " + std::to_string(m_stalls) + "\n";
    text += "stalls during start-up: " + std::to_string(m_startUpStalls) + "\n";
    for (const Stall& stall : m_worst) {
        text += oneDecimal(stall.seconds * 1000) + " ms  " + stall.task + "  at " + oneDecimal(stall.startedAt)
            + " s  cpu " + oneDecimal(stall.cpuSeconds * 1000) + " ms" + (stall.duringStartUp ? "  (start-up)" : "")
            + "\n";
    }
    // Milliseconds: launch times are compared to a tenth of a second.
    for (const auto& [name, wallSeconds] : m_milestones)
        text += "milestone: " + name + " at " + fixedDecimals(wallSeconds, 3) + "\n";
    return text;
}

StallMonitor::Task::Task(std::string_view name) : m_monitor(current())
{
    if (m_monitor)
        m_monitor->taskBegan(name, clockSeconds());
}

StallMonitor::Task::~Task()
{
    if (m_monitor)
        m_monitor->taskEnded(clockSeconds());
}

} // namespace skeinwell
