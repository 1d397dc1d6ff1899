#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellRuntime/XcbDesktop.hpp"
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

// Another process with two windows of its own, which lives until the test
// closes the pipe.
struct WindowsOfAnotherProcess {
    pid_t pid = -1;
    int keepAlive = -1;
    xcb_window_t first = 0;
    xcb_window_t second = 0;

    WindowsOfAnotherProcess()
    {
        int report[2], hold[2];
        if (pipe(report) != 0 || pipe(hold) != 0)
            throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            runChild(report[1], hold[0]);
        }
        ::close(report[1]);
        ::close(hold[0]);
        keepAlive = hold[1];
        xcb_window_t windows[2] = {};
        if (::read(report[0], windows, sizeof windows) != sizeof windows)
            throw std::runtime_error("the child made no windows");
        ::close(report[0]);
        first = windows[0];
        second = windows[1];
    }

    ~WindowsOfAnotherProcess()
    {
        ::close(keepAlive);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    [[noreturn]] static void runChild(int report, int hold)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_window_t windows[2];
        for (xcb_window_t& window : windows) {
            window = xcb_generate_id(connection);
            const std::uint32_t background = 0x336699;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
            xcb_change_property(
                connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 12, "other\0Other\0");
            xcb_map_window(connection, window);
        }
        xcb_flush(connection);
        [[maybe_unused]] auto written = ::write(report, windows, sizeof windows);
        char byte;
        while (::read(hold, &byte, 1) > 0) {
        }
        xcb_disconnect(connection);
        _exit(0);
    }
};

TEST(XcbFrontApplicationMonitorTest, ReportsEachOtherApplicationOnceUntilStopped)
{
    XcbTestDisplay display;
    // Made before any thread of the monitor runs, so the fork copies no lock
    // in use.
    WindowsOfAnotherProcess other;
    const xcb_window_t own = display.createWindow({.wmClass = std::string("own\0Own\0", 8)});
    ASSERT_TRUE(fixtures::waitUntil([&] { return display.isManaged(other.first) && display.isManaged(other.second); }));
    ASSERT_TRUE(display.activate(own));

    MonitorTestExecutor main;
    std::vector<FrontApplication> notices;
    XcbDesktop desktop;
    auto monitor = desktop.monitorFrontApplication(main, [&](const FrontApplication& app) { notices.push_back(app); });

    ASSERT_TRUE(display.activate(other.first));
    ASSERT_TRUE(main.awaitPosted(std::chrono::seconds(5)));
    main.runAll();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].processID, other.pid);
    EXPECT_EQ(notices[0].name, "Other");

    // Another window of the same process, then back to ours: one notice,
    // ours; the switch between the child's windows gave none before it.
    ASSERT_TRUE(display.activate(other.second));
    ASSERT_TRUE(display.activate(own));
    ASSERT_TRUE(fixtures::waitUntil([&] {
        main.runAll();
        return notices.size() >= 2;
    }));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].processID, getpid());

    // A notice already posted when the monitor stops is dropped.
    ASSERT_TRUE(display.activate(other.first));
    ASSERT_TRUE(main.awaitPosted(std::chrono::seconds(5)));
    monitor->stop();
    ASSERT_TRUE(display.activate(own));
    main.runAll();
    EXPECT_EQ(notices.size(), 2u);
    monitor->stop();
    display.destroyWindow(own);
}

} // namespace
