#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/WindowsOfAnotherProcess.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

using namespace skeinwell;
using skeinwell::fixtures::XcbTestDisplay;

namespace {

// Posted closures wait until the test runs them; the test can wait, with a
// time-out, for one to arrive.
class MonitorTestExecutor final : public MainExecutor {
public:
    void post(Closure closure) override
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(closure));
        m_posted.notify_all();
    }
    TimerHandle postAfter(double, Closure) override { return {}; }
    TimerHandle postEvery(double, Closure) override { return {}; }
    bool isCurrent() const override { return true; }
    void shutdown() override {}

    bool awaitPosted(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_posted.wait_for(lock, timeout, [&] { return !m_queue.empty(); });
    }
    void runAll()
    {
        for (;;) {
            Closure next;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty())
                    return;
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            next();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Closure> m_queue;
};


TEST(XcbFrontApplicationMonitorTest, ReportsEachOtherApplicationOnceUntilStopped)
{
    XcbTestDisplay display;
    // Made before any thread of the monitor runs, so the fork copies no lock
    // in use.
    fixtures::WindowsOfAnotherProcess other;
    const xcb_window_t own = display.createWindow({.wmClass = std::string("own\0Own\0", 8)});
    ASSERT_TRUE(fixtures::waitUntil([&] { return display.isManaged(other.windows[0]) && display.isManaged(other.windows[1]); }));
    ASSERT_TRUE(display.activate(own));

    MonitorTestExecutor main;
    std::vector<FrontApplication> notices;
    XcbDesktop desktop;
    auto monitor = desktop.monitorFrontApplication(main, [&](const FrontApplication& app) { notices.push_back(app); });

    ASSERT_TRUE(display.activate(other.windows[0]));
    ASSERT_TRUE(main.awaitPosted(std::chrono::seconds(5)));
    main.runAll();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].processID, other.pid);
    EXPECT_EQ(notices[0].name, "Other");

    // Another window of the same process, then back to ours: one notice,
    // ours; the switch between the child's windows gave none before it.
    ASSERT_TRUE(display.activate(other.windows[1]));
    ASSERT_TRUE(display.activate(own));
    ASSERT_TRUE(fixtures::waitUntil([&] {
        main.runAll();
        return notices.size() >= 2;
    }));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].processID, getpid());

    // A notice already posted when the monitor stops is dropped.
    ASSERT_TRUE(display.activate(other.windows[0]));
    ASSERT_TRUE(main.awaitPosted(std::chrono::seconds(5)));
    monitor->stop();
    ASSERT_TRUE(display.activate(own));
    main.runAll();
    EXPECT_EQ(notices.size(), 2u);
    monitor->stop();
    display.destroyWindow(own);
}

} // namespace
