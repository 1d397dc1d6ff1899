#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellRuntime/WorkInteractionMonitor.hpp"
#include "SkeinwellRuntime/XcbClickSource.hpp"
#include "SkeinwellRuntime/XcbDesktop.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

extern char** environ;

namespace skeinwell {
namespace {

using fixtures::XcbTestDisplay;

// Real input through XTEST, as a user's clicks arrive.
void xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another process with a work window (600 × 400) and a narrow panel
// (150 × 400), which lives until the test ends.
struct ClickTargetProcess {
    pid_t pid = -1;
    int keepAlive = -1;
    xcb_window_t work = 0;
    xcb_window_t panel = 0;

    ClickTargetProcess()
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
        work = windows[0];
        panel = windows[1];
    }

    ~ClickTargetProcess()
    {
        ::close(keepAlive);
        waitpid(pid, nullptr, 0);
    }

    [[noreturn]] static void runChild(int report, int hold)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_window_t windows[2];
        const std::uint16_t sizes[2][2] = {{600, 400}, {150, 400}};
        for (int index = 0; index < 2; ++index) {
            windows[index] = xcb_generate_id(connection);
            const std::uint32_t background = 0x336699;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, windows[index], screen->root, 0, 0, sizes[index][0],
                sizes[index][1], 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windows[index], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                8, 10, "work\0Work\0");
            xcb_map_window(connection, windows[index]);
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

struct SeenClick {
    std::int32_t pid;
    std::optional<RecentControlPointer> pointer;
};

class WorkInteractionMonitorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtures::waitUntil([&] { return display.isManaged(targets.work) && display.isManaged(targets.panel); }));
    }

    ScreenPoint centreOf(xcb_window_t window)
    {
        const ScreenRect area = display.clientArea(window);
        return {std::floor(area.x + area.width / 2), std::floor(area.y + area.height / 2)};
    }

    void moveTo(ScreenPoint point) { xdotool({"mousemove", std::to_string(int(point.x)), std::to_string(int(point.y))}); }

    // Runs what the watch posts until `count` clicks were reported.
    void awaitClicks(std::size_t count)
    {
        while (seen.size() < count) {
            main.awaitPosted();
            main.runUntilIdle();
        }
    }

    // A left click on the panel: reported without a pointer, so everything
    // reported before it was reported before the panel click.
    void clickPanelAndAwaitIt()
    {
        ASSERT_TRUE(display.activate(targets.panel));
        moveTo(centreOf(targets.panel));
        xdotool({"click", "1"});
        while (seen.empty() || seen.back().pointer.has_value()) {
            main.awaitPosted();
            main.runUntilIdle();
        }
    }

    // The child is made before any thread of the monitor runs, so the fork
    // copies no lock.
    ClickTargetProcess targets;
    XcbTestDisplay display;
    ManualClock clock;
    ManualExecutor main {clock};
    XcbDesktop desktop;
    XcbClickSource source;
    WorkInteractionMonitor monitor {main, desktop, source, clock};
    std::vector<SeenClick> seen;
    ClickHandler record = [this](std::int32_t pid, Date, std::optional<RecentControlPointer> pointer) {
        seen.push_back({pid, pointer});
    };
};

TEST_F(WorkInteractionMonitorX11Test, LeftAndRightReleasesAreReportedAndNothingElse)
{
    monitor.start(record);
    ASSERT_TRUE(monitor.isInstalled());
    ASSERT_TRUE(display.activate(targets.work));
    const ScreenPoint centre = centreOf(targets.work);
    moveTo(centre);
    xdotool({"mousedown", "1"});
    xdotool({"click", "2"});
    xdotool({"click", "4"});
    xdotool({"click", "5"});
    xdotool({"mouseup", "1"});
    xdotool({"click", "3"});
    awaitClicks(2);
    clickPanelAndAwaitIt();

    ASSERT_EQ(seen.size(), 3u) << "a press, the middle button or the wheel was reported";
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(seen[index].pid, targets.pid);
        ASSERT_TRUE(seen[index].pointer.has_value());
        EXPECT_EQ(seen[index].pointer->windowID, targets.work);
        EXPECT_EQ(seen[index].pointer->point, centre);
        EXPECT_EQ(seen[index].pointer->windowFrame, display.clientArea(targets.work));
    }
    EXPECT_EQ(seen[2].pid, targets.pid) << "the narrow panel is reported, without a pointer";
}

TEST_F(WorkInteractionMonitorX11Test, ClicksWhileThisApplicationIsInFrontAreNotReported)
{
    monitor.start(record);
    const xcb_window_t own
        = display.createWindow({.width = 400, .height = 300, .netWmPid = static_cast<std::uint32_t>(getpid())});
    ASSERT_TRUE(display.activate(own));
    moveTo(centreOf(own));
    xdotool({"click", "1"});
    // Handled while this window is still in front, as the GUI thread would.
    main.awaitPosted();
    main.runUntilIdle();
    EXPECT_TRUE(seen.empty());
    clickPanelAndAwaitIt();
    EXPECT_EQ(seen.size(), 1u);
    display.destroyWindow(own);
}

TEST_F(WorkInteractionMonitorX11Test, NothingArrivesAfterStop)
{
    monitor.start(record);
    monitor.stop();
    ASSERT_TRUE(display.activate(targets.work));
    moveTo(centreOf(targets.work));
    xdotool({"click", "1"});
    // The watch's thread has ended, so nothing can be on its way.
    EXPECT_EQ(main.runUntilIdle(), 0u);
    monitor.start(record);
    xdotool({"click", "1"});
    awaitClicks(1);
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
} // namespace skeinwell
