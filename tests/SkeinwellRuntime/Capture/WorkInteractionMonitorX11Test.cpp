#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/ManualExecutor.hpp"
#include "SkeinwellRuntime/Capture/WorkInteractionMonitor.hpp"
#include "SkeinwellRuntime/Desktop/XcbClickSource.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/AccessibleFormProcess.hpp"
#include "tests/Support/WindowsOfAnotherProcess.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

namespace skeinwell {
namespace {

using fixtures::XcbTestDisplay;

// Real input through XTEST, as a user's clicks arrive.
void xdotool(std::vector<std::string> arguments) { ASSERT_TRUE(fixtures::xdotool(std::move(arguments))); }

struct SeenClick {
    std::int32_t pid;
    std::optional<RecentControlPointer> pointer;
};

class WorkInteractionMonitorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtures::waitUntil([&] { return display.isManaged(work) && display.isManaged(panel); }));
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
        ASSERT_TRUE(display.activate(panel));
        moveTo(centreOf(panel));
        xdotool({"click", "1"});
        while (seen.empty() || seen.back().pointer.has_value()) {
            main.awaitPosted();
            main.runUntilIdle();
        }
    }

    // The child is made before any thread of the monitor runs, so the fork
    // copies no lock.
    // A work window (600 × 400) and a narrow panel (150 × 400).
    fixtures::WindowsOfAnotherProcess targets {{{600, 400}, {150, 400}}};
    xcb_window_t work = targets.windows[0];
    xcb_window_t panel = targets.windows[1];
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
    ASSERT_TRUE(display.activate(work));
    const ScreenPoint centre = centreOf(work);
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
        EXPECT_EQ(seen[index].pointer->windowID, work);
        EXPECT_EQ(seen[index].pointer->point, centre);
        EXPECT_EQ(seen[index].pointer->windowFrame, display.clientArea(work));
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
    ASSERT_TRUE(display.activate(work));
    moveTo(centreOf(work));
    xdotool({"click", "1"});
    // The watch's thread has ended, so nothing can be on its way.
    EXPECT_EQ(main.runUntilIdle(), 0u);
    monitor.start(record);
    xdotool({"click", "1"});
    awaitClicks(1);
    EXPECT_EQ(seen.size(), 1u);
}

// Under a window manager a click into an application is never free of
// grabs: the manager's click-to-focus grab takes the press, then the
// application's own grab holds the pointer until the release.
TEST_F(WorkInteractionMonitorX11Test, AClickOnAnApplicationsButtonIsReportedThroughItsGrabs)
{
    fixtures::GtkFormProcess form;
    ASSERT_EQ(form.ready(), "ready " + std::to_string(form.pid()));
    monitor.start(record);
    const ScreenRect button = form.where("button");
    const ScreenPoint centre{std::floor(button.x + button.width / 2), std::floor(button.y + button.height / 2)};
    moveTo(centre);
    xdotool({"click", "1"});
    ASSERT_EQ(form.send("clicks"), "1") << "the button took the click";
    awaitClicks(1);
    EXPECT_EQ(seen[0].pid, form.pid());
    ASSERT_TRUE(seen[0].pointer.has_value());
    EXPECT_EQ(seen[0].pointer->point, centre);
    EXPECT_TRUE(seen[0].pointer->windowFrame.contains(centre));
}

} // namespace
} // namespace skeinwell
