#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

extern char** environ;

using namespace skeinwell;
using skeinwell::fixtures::TestWindowSpec;
using skeinwell::fixtures::XcbTestDisplay;

namespace {

class XcbDesktopTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const xcb_window_t window : created)
            display.destroyWindow(window);
    }

    xcb_window_t make(TestWindowSpec spec)
    {
        const xcb_window_t window = display.createWindow(spec);
        created.push_back(window);
        return window;
    }

    std::optional<DesktopWindow> listed(xcb_window_t window)
    {
        const auto windows = desktop.windowList();
        const auto found = std::find_if(
            windows.begin(), windows.end(), [&](const DesktopWindow& entry) { return entry.windowNumber == window; });
        if (found == windows.end())
            return std::nullopt;
        return *found;
    }

    // Where each window stands in the list; -1 when absent.
    std::vector<int> positions(std::initializer_list<xcb_window_t> windows)
    {
        const auto list = desktop.windowList();
        std::vector<int> result;
        for (const xcb_window_t window : windows) {
            const auto found = std::find_if(
                list.begin(), list.end(), [&](const DesktopWindow& entry) { return entry.windowNumber == window; });
            result.push_back(found == list.end() ? -1 : int(found - list.begin()));
        }
        return result;
    }

    // Every pixel equals the test pattern, shifted by `shiftX` columns whose
    // place is black.
    static void expectPattern(const RasterImage& image, int width, int height, int blackColumns = 0, int blackRows = 0)
    {
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.height(), height);
        int wrong = 0;
        for (int y = 0; y < height && wrong < 5; ++y) {
            for (int x = 0; x < width && wrong < 5; ++x) {
                const Rgba expected = x < blackColumns || y < blackRows ? Rgba {0, 0, 0, 255}
                                                                        : fixtures::testPattern(x, y);
                if (image.pixel(x, y) != expected) {
                    ++wrong;
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
                }
            }
        }
    }

    XcbTestDisplay display;
    XcbDesktop desktop;
    std::vector<xcb_window_t> created;
};

TEST_F(XcbDesktopTest, FrontApplicationIsTheActiveWindowsProcessAndItsOwnProperties)
{
    struct Case {
        const char* label;
        TestWindowSpec spec;
        std::optional<std::string> name;
        std::optional<std::string> bundleID;
    };
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"class only", {.wmClass = "editor\0Editor\0"s}, "Editor", "Editor"},
        {"no class", {}, std::nullopt, std::nullopt},
        {"empty class falls back to the instance for the name only", {.wmClass = "editor\0\0"s}, "editor",
            std::nullopt},
        {"GTK application id", {.wmClass = "files\0Files\0"s, .gtkApplicationID = "org.example.Files"}, "Files",
            "org.example.Files"},
        {"KDE desktop file", {.wmClass = "mail\0Mail\0"s, .kdeDesktopFile = "org.example.mail"}, "Mail",
            "org.example.mail"},
        {"GTK id before KDE desktop file",
            {.wmClass = "x\0Both\0"s, .gtkApplicationID = "org.example.Gtk", .kdeDesktopFile = "org.example.kde"},
            "Both", "org.example.Gtk"},
        // The server knows which process made the window; a client's claim
        // cannot override it.
        {"_NET_WM_PID of another process", {.wmClass = "liar\0Liar\0"s, .netWmPid = 1}, "Liar", "Liar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const xcb_window_t window = make(c.spec);
        ASSERT_TRUE(display.activate(window));
        const auto front = desktop.frontApplication();
        ASSERT_TRUE(front.has_value());
        EXPECT_EQ(front->processID, getpid());
        EXPECT_EQ(front->name, c.name);
        EXPECT_EQ(front->bundleID, c.bundleID);
        // Read the same way each time.
        EXPECT_EQ(desktop.frontApplication(), front);
    }
}

// The capture pass reads the front application and the list together; the
// answer is the one the two separate reads give.
TEST_F(XcbDesktopTest, FrontApplicationAndWindowsReadTogetherAsTheyReadApart)
{
    using namespace std::string_literals;
    const xcb_window_t editor = make({.wmClass = "editor\0Editor\0"s, .gtkApplicationID = "org.example.Editor"});
    const xcb_window_t dialog = make({.wmClass = "mail\0Mail\0"s, .windowTypes = {"_NET_WM_WINDOW_TYPE_DIALOG"}});
    const xcb_window_t iconified = make({.wmClass = "files\0Files\0"s});
    ASSERT_TRUE(display.iconify(iconified));
    for (const xcb_window_t active : {editor, dialog}) {
        ASSERT_TRUE(display.activate(active));
        const auto apart = [&] { return FrontAndWindows{desktop.frontApplication(), desktop.windowList()}; };
        ASSERT_EQ(apart().front->processID, getpid());
        // The window manager may still restack after activating: compare
        // once the reads on either side agree.
        EXPECT_TRUE(fixtures::waitUntil([&] {
            const FrontAndWindows before = apart();
            const FrontAndWindows together = desktop.frontApplicationAndWindows();
            return together == before && apart() == before;
        }));
        EXPECT_EQ(desktop.frontApplicationAndWindows().front->bundleID,
            active == editor ? std::optional<std::string>("org.example.Editor") : std::optional<std::string>("Mail"));
    }
}

// A read asks for the windows and the active application the last read
// found before it knows the list: the first read after any change between
// two reads still gives what separate reads give.
TEST_F(XcbDesktopTest, AReadOfFrontAndWindowsFollowsEveryChangeSinceTheLastRead)
{
    using namespace std::string_literals;
    const xcb_window_t editor = make({.wmClass = "editor\0Editor\0"s, .gtkApplicationID = "org.example.Editor"});
    const xcb_window_t mail = make({.wmClass = "mail\0Mail\0"s});
    ASSERT_TRUE(display.activate(editor));
    xcb_window_t opened = XCB_WINDOW_NONE;
    const auto retitle = [&](xcb_window_t window, const std::string& title) {
        xcb_connection_t* c = display.connection();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, display.atom("_NET_WM_NAME"),
            display.atom("UTF8_STRING"), 8, std::uint32_t(title.size()), title.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    struct Step {
        const char* label;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing changed", [] {}},
        {"another window activated", [&] { ASSERT_TRUE(display.activate(mail)); }},
        {"a window retitled", [&] { retitle(mail, "Inbox (3)"); }},
        {"a window opened", [&] { opened = make({.wmClass = "files\0Files\0"s}); }},
        {"the new window activated", [&] { ASSERT_TRUE(display.activate(opened)); }},
        {"a window iconified", [&] { ASSERT_TRUE(display.iconify(editor)); }},
        {"the active window closed", [&] {
             display.destroyWindow(opened);
             std::erase(created, opened);
         }},
    };
    const auto apart = [&] { return FrontAndWindows {desktop.frontApplication(), desktop.windowList()}; };
    desktop.frontApplicationAndWindows();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        // Once the window manager has settled, read once together.
        ASSERT_TRUE(fixtures::waitUntil([&] {
            const FrontAndWindows first = apart();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return apart() == first;
        }));
        const FrontAndWindows before = apart();
        const FrontAndWindows together = desktop.frontApplicationAndWindows();
        EXPECT_TRUE(together == before || together == apart());
    }
}

// The pass's first read asks for the last active window's application before
// it knows which window is active: another window activated since is still
// the one read.
TEST_F(XcbDesktopTest, TheFrontApplicationReadWithTheIdleTimeFollowsActivation)
{
    using namespace std::string_literals;
    const xcb_window_t editor = make({.wmClass = "editor\0Editor\0"s, .gtkApplicationID = "org.example.Editor"});
    const xcb_window_t mail = make({.wmClass = "mail\0Mail\0"s});
    const std::vector<std::pair<xcb_window_t, std::string>> activations
        = {{editor, "org.example.Editor"}, {mail, "Mail"}, {mail, "Mail"}, {editor, "org.example.Editor"}};
    for (const auto& [window, bundleID] : activations) {
        SCOPED_TRACE(bundleID);
        ASSERT_TRUE(display.activate(window));
        const auto front = desktop.frontApplicationIdleAndWindows().frontAndWindows.front;
        ASSERT_TRUE(front.has_value());
        EXPECT_EQ(front->bundleID, bundleID);
        EXPECT_EQ(front, desktop.frontApplication());
    }
}

TEST_F(XcbDesktopTest, ListIsFrontToBackWithOnlyOrdinaryWindowsOnTheNormalLayer)
{
    const xcb_window_t first = make({.wmClass = std::string("a\0A\0", 4)});
    const xcb_window_t second = make({.wmClass = std::string("b\0B\0", 4)});
    ASSERT_TRUE(display.activate(first));
    EXPECT_TRUE(fixtures::waitUntil([&] {
        const auto at = positions({first, second});
        return at[0] >= 0 && at[1] > at[0];
    }));
    ASSERT_TRUE(display.activate(second));
    EXPECT_TRUE(fixtures::waitUntil([&] {
        const auto at = positions({first, second});
        return at[1] >= 0 && at[0] > at[1];
    }));
    EXPECT_EQ(listed(second)->layer, DesktopWindow::normalLayer);
    EXPECT_EQ(listed(second)->ownerPID, getpid());

    // The window's type is the first standard type in its list; a type of
    // the client's own before it (a frameless Qt window) is passed over.
    struct TypeCase {
        std::vector<std::string> types;
        bool ordinary;
    };
    const TypeCase typeCases[] = {
        {{"_NET_WM_WINDOW_TYPE_DIALOG"}, true},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}, true},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DIALOG"}, true},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"}, true},
        {{"_NET_WM_WINDOW_TYPE_DOCK"}, false},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DOCK"}, false},
        {{"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"}, false},
    };
    for (const TypeCase& typeCase : typeCases) {
        const xcb_window_t window = make({.width = 400, .height = 30, .windowTypes = typeCase.types});
        const auto entry = listed(window);
        const bool normal = entry && entry->layer == DesktopWindow::normalLayer;
        EXPECT_EQ(normal, typeCase.ordinary) << ::testing::PrintToString(typeCase.types);
    }

    const xcb_window_t iconified = make({});
    ASSERT_TRUE(display.iconify(iconified));
    const xcb_window_t elsewhere = make({.desktop = 1});
    const xcb_window_t popup = make({.overrideRedirect = true, .x = 100, .y = 100});
    const auto windows = desktop.windowList();
    for (const xcb_window_t absent : {iconified, elsewhere, popup}) {
        EXPECT_FALSE(std::any_of(windows.begin(), windows.end(), [&](const DesktopWindow& entry) {
            return entry.windowNumber == absent && entry.layer == DesktopWindow::normalLayer;
        })) << absent;
    }
    EXPECT_FALSE(listed(iconified).has_value());
    EXPECT_FALSE(listed(elsewhere).has_value());
    EXPECT_FALSE(listed(popup).has_value());
}

TEST_F(XcbDesktopTest, FrameIsTheClientAreaNotTheDecoratedFrame)
{
    const xcb_window_t window = make({.width = 333, .height = 222});
    const auto entry = listed(window);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->frame, display.clientArea(window));
    EXPECT_EQ(entry->frame.width, 333);
    EXPECT_EQ(entry->frame.height, 222);
    // openbox draws a title bar above the client.
    EXPECT_GT(entry->frame.y, 0);
}

TEST_F(XcbDesktopTest, TitlesAreValidUtf8WhateverTheWindowWrote)
{
    struct Case {
        const char* label;
        TestWindowSpec spec;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases = {
        {"UTF-8 name first", {.netWmName = "Caf\xC3\xA9 \xE2\x80\x94 notes", .wmName = "legacy"},
            "Caf\xC3\xA9 \xE2\x80\x94 notes"},
        {"Latin-1 WM_NAME", {.wmName = "Caf\xE9 cr\xE8me"}, "Caf\xC3\xA9 cr\xC3\xA8me"},
        {"invalid UTF-8", {.netWmName = "bad \xFF\xFE byte"}, Text::repairUtf8("bad \xFF\xFE byte")},
        {"no title", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto entry = listed(make(c.spec));
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->title, c.title);
        if (entry->title) {
            EXPECT_TRUE(Text::isValidUtf8(*entry->title));
        }
    }
}

TEST_F(XcbDesktopTest, GrabReadsTheWindowsPixelsAndAGoneWindowIsNoError)
{
    const xcb_window_t window = make({.width = 256, .height = 200});
    ASSERT_TRUE(display.activate(window));
    const auto image = desktop.grabWindow(window);
    ASSERT_NE(image, nullptr);
    expectPattern(*image, 256, 200);
    const auto again = desktop.grabWindow(window);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(std::equal(image->pixels().begin(), image->pixels().end(), again->pixels().begin(),
        again->pixels().end()));

    // Through the plain request the pixels are the same.
    XcbDesktop plain(std::nullopt, XcbWindowGrabber::Method::plainImage);
    const auto plainImage = plain.grabWindow(window);
    ASSERT_NE(plainImage, nullptr);
    EXPECT_TRUE(std::equal(image->pixels().begin(), image->pixels().end(), plainImage->pixels().begin(),
        plainImage->pixels().end()));

    ASSERT_TRUE(listed(window).has_value());
    display.destroyWindow(window);
    created.clear();
    EXPECT_EQ(desktop.grabWindow(window), nullptr);
    EXPECT_EQ(desktop.grabWindow(0x7FFFFF), nullptr);
}

TEST_F(XcbDesktopTest, PixelsOutsideTheScreenAreOpaqueBlack)
{
    const xcb_window_t window = make({.width = 200, .height = 120, .overrideRedirect = true, .x = -40, .y = -30});
    const auto image = desktop.grabWindow(window);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width(), 200);
    EXPECT_EQ(image->pixel(0, 0), (Rgba {0, 0, 0, 255}));
    EXPECT_EQ(image->pixel(39, 100), (Rgba {0, 0, 0, 255}));
    EXPECT_EQ(image->pixel(100, 29), (Rgba {0, 0, 0, 255}));
    EXPECT_EQ(image->pixel(40, 30), fixtures::testPattern(40, 30));
    EXPECT_EQ(image->pixel(199, 119), fixtures::testPattern(199, 119));
}

TEST_F(XcbDesktopTest, RedirectedWindowIsReadWithoutWhatLiesOverIt)
{
    const xcb_window_t window = make({.width = 256, .height = 180});
    ASSERT_TRUE(display.activate(window));
    const ScreenRect area = display.clientArea(window);
    // Without a compositor the covered part of the window is not its own
    // (this server answers black there; others show the cover).
    make({.width = 60, .height = 50, .overrideRedirect = true,
        .x = int(area.x) + 20, .y = int(area.y) + 30, .pattern = false, .colour = 0xFF00FF});
    {
        const auto covered = desktop.grabWindow(window);
        ASSERT_NE(covered, nullptr);
        EXPECT_NE(covered->pixel(30, 40), fixtures::testPattern(30, 40));
    }

    xcb_connection_t* compositor = XcbTestDisplay::redirectTopLevels();
    const auto image = desktop.grabWindow(window);
    xcb_disconnect(compositor);
    ASSERT_NE(image, nullptr);
    expectPattern(*image, 256, 180);
}

// A grab reads only what was drawn into the window since the last grab, and
// gives the pixels a grab of the whole window gives, on the screen and in a
// compositor's pixmap alike. The image an earlier grab gave never changes.
// A grab that read only a part names the last grab as its basis and the
// part as redrawn: outside it, its pixels are the last grab's.
TEST_F(XcbDesktopTest, AGrabReadsOnlyWhatWasDrawnSinceTheLastOne)
{
    const auto equalOutside = [](const RasterImage& a, const RasterImage& b, const PixelRect& redrawn) {
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (intersection({x, y, 1, 1}, redrawn).isEmpty() && a.pixel(x, y) != b.pixel(x, y))
                    return false;
            }
        }
        return true;
    };
    constexpr int width = 320, height = 240;
    constexpr std::uint64_t whole = width * height;
    struct Step {
        const char* label;
        PixelRect drawn; // empty: nothing drawn
        std::uint64_t read; // pixels asked of the server
        std::uint32_t colour = 0x202020;
    };
    const std::vector<Step> steps = {
        {"nothing drawn: the last image again", {}, 0},
        {"a caret shown", {40, 30, 1, 18}, 18},
        {"the caret hidden again", {40, 30, 1, 18}, 18, 0xFFFFFF},
        {"a dot that is no caret is still read", {200, 100, 4, 4}, 16},
        {"a new paragraph: the whole window", {10, 10, 300, 200}, whole},
        {"a change at both ends: the whole window", {0, 0, width, height}, whole},
        {"nothing drawn after a whole read", {}, 0},
    };
    for (const bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "redirected by a compositor" : "drawn on the screen");
        const xcb_window_t window = make({.width = width, .height = height});
        ASSERT_TRUE(display.activate(window));
        xcb_connection_t* compositor = redirected ? XcbTestDisplay::redirectTopLevels() : nullptr;
        XcbDesktop watching;
        XcbDesktop wholeWindow(std::nullopt, XcbWindowGrabber::Method::wholeWindow);

        WindowGrab previousGrab = watching.grabWindowWithChanges(window);
        auto previous = previousGrab.pixels;
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(previousGrab.basis, 0u) << "a first grab has nothing to start from";
        EXPECT_EQ(watching.pixelsRead(), whole);
        expectPattern(*previous, width, height);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.label);
            const RasterImage before = *previous;
            if (!step.drawn.isEmpty())
                display.fill(window, step.drawn, step.colour);
            const std::uint64_t readBefore = watching.pixelsRead();
            const WindowGrab grab = watching.grabWindowWithChanges(window);
            const auto& image = grab.pixels;
            const auto truth = wholeWindow.grabWindow(window);
            ASSERT_NE(image, nullptr);
            ASSERT_NE(truth, nullptr);
            EXPECT_EQ(watching.pixelsRead() - readBefore, step.read);
            EXPECT_NE(grab.number, previousGrab.number);
            EXPECT_EQ(grab.basis, step.read == whole ? 0 : previousGrab.number);
            if (grab.basis != 0) {
                EXPECT_EQ(intersection(step.drawn, grab.redrawn), step.drawn);
                EXPECT_TRUE(equalOutside(*image, before, grab.redrawn));
            }
            EXPECT_TRUE(std::ranges::equal(image->pixels(), truth->pixels()));
            EXPECT_EQ(image == previous, step.drawn.isEmpty());
            EXPECT_TRUE(std::ranges::equal(previous->pixels(), before.pixels())) << "an earlier image changed";
            previous = image;
            previousGrab = grab;
        }
        if (compositor != nullptr)
            xcb_disconnect(compositor);
        display.destroyWindow(window);
        created.clear();
    }
}

// Whatever changes the pixels without being drawn into the window (a window
// over it, a move, a new size, another window grabbed between) is read as a
// whole grab reads it.
TEST_F(XcbDesktopTest, WhatChangesAWindowWithoutDrawingIntoItIsReadAfresh)
{
    constexpr int width = 320, height = 240;
    const xcb_window_t window = make({.width = 200, .height = 150, .overrideRedirect = true, .x = 100, .y = 100});
    const xcb_window_t other = make({.width = 180, .height = 120, .overrideRedirect = true, .x = 700, .y = 400});
    XcbDesktop watching;
    XcbDesktop wholeWindow(std::nullopt, XcbWindowGrabber::Method::wholeWindow);
    xcb_connection_t* c = display.connection();
    const auto configure = [&](xcb_window_t target, std::uint16_t mask, std::vector<std::uint32_t> values) {
        xcb_configure_window(c, target, mask, values.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    struct Step {
        const char* label;
        std::function<void()> change;
    };
    std::vector<xcb_window_t> covers;
    const std::vector<Step> steps = {
        {"another window over part of it",
            [&] {
                covers.push_back(make({.width = 60, .height = 50, .overrideRedirect = true, .x = 120, .y = 120,
                    .pattern = false, .colour = 0xFF00FF}));
            }},
        {"the cover gone", [&] { display.destroyWindow(covers.back()); created.pop_back(); }},
        {"moved", [&] { configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {140, 90}); }},
        {"partly off the screen", [&] { configure(window, XCB_CONFIG_WINDOW_X, {std::uint32_t(-50)}); }},
        {"resized", [&] { configure(window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, {width, height}); }},
        {"another window grabbed between", [&] { ASSERT_NE(watching.grabWindow(other), nullptr); }},
    };
    ASSERT_NE(watching.grabWindow(window), nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        const auto image = watching.grabWindow(window);
        const auto truth = wholeWindow.grabWindow(window);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(truth, nullptr);
        ASSERT_EQ(image->width(), truth->width());
        ASSERT_EQ(image->height(), truth->height());
        EXPECT_TRUE(std::ranges::equal(image->pixels(), truth->pixels()));
    }
}

// A grab asks for the last grab's top level before it has walked up to it:
// a window that moved to another top level since is read from where it is,
// on the screen and in a compositor's pixmaps alike.
TEST_F(XcbDesktopTest, AWindowMovedToAnotherTopLevelIsReadFromItsNewOne)
{
    constexpr int width = 200, height = 150;
    struct Step {
        const char* label;
        int frame; // index into the frames, or -1 for the root
        std::int16_t x, y;
    };
    const std::vector<Step> steps = {
        {"inside a frame", 0, 20, 30},
        {"again, nothing changed", 0, 20, 30},
        {"inside another frame", 1, 40, 10},
        {"back inside the first frame", 0, 60, 70},
        {"a top level of its own", -1, 420, 380},
        {"inside a frame again", 1, 5, 5},
        {"inside a frame inside the other frame", 2, 10, 10},
    };
    for (const bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "redirected by a compositor" : "drawn on the screen");
        xcb_connection_t* compositor = redirected ? XcbTestDisplay::redirectTopLevels() : nullptr;
        const std::vector<xcb_window_t> frames = {
            make({.width = 300, .height = 260, .overrideRedirect = true, .x = 40, .y = 40, .pattern = false,
                .colour = 0x0000FF}),
            make({.width = 300, .height = 260, .overrideRedirect = true, .x = 460, .y = 60, .pattern = false,
                .colour = 0xFF0000}),
            make({.width = 260, .height = 200, .overrideRedirect = true, .x = 0, .y = 0, .pattern = false,
                .colour = 0x00FFFF}),
        };
        xcb_connection_t* c = display.connection();
        const auto reparent = [&](xcb_window_t window, int frame, std::int16_t x, std::int16_t y) {
            xcb_reparent_window(c, window, frame < 0 ? display.root() : frames[std::size_t(frame)], x, y);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            ASSERT_TRUE(fixtures::waitUntil([&] { return display.isViewable(window); }));
        };
        reparent(frames[2], 0, 30, 30);
        const xcb_window_t client = make({.width = width, .height = height, .overrideRedirect = true});
        XcbDesktop watching;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.label);
            reparent(client, step.frame, step.x, step.y);
            if (step.frame == 2)
                reparent(frames[2], 1, 20, 20);
            const auto image = watching.grabWindow(client);
            ASSERT_NE(image, nullptr);
            expectPattern(*image, width, height);
            const auto truth = XcbDesktop(std::nullopt, XcbWindowGrabber::Method::wholeWindow).grabWindow(client);
            ASSERT_NE(truth, nullptr);
            EXPECT_TRUE(std::ranges::equal(image->pixels(), truth->pixels()));
        }
        if (compositor != nullptr)
            xcb_disconnect(compositor);
        // Children before the windows that hold them.
        for (auto window = created.rbegin(); window != created.rend(); ++window)
            display.destroyWindow(*window);
        created.clear();
    }
}

// The idle time read alone and read with the front application are the
// same clock, and the front application read with it is the one read alone.
TEST_F(XcbDesktopTest, IdleTimeDropsAfterInput)
{
    using namespace std::string_literals;
    const xcb_window_t editor = make({.wmClass = "editor\0Editor\0"s, .gtkApplicationID = "org.example.Editor"});
    ASSERT_TRUE(display.activate(editor));
    struct Reader {
        const char* label;
        std::function<double()> idle;
    };
    const std::vector<Reader> readers = {
        {"alone", [&] { return desktop.secondsSinceLastInput(); }},
        {"with the front application", [&] {
             const FrontIdleAndWindows read = desktop.frontApplicationIdleAndWindows();
             EXPECT_EQ(read.frontAndWindows.front, desktop.frontApplication());
             EXPECT_TRUE(read.frontAndWindows.front.has_value());
             return read.secondsSinceLastInput;
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.label);
        ASSERT_TRUE(fixtures::waitUntil([&] { return reader.idle() >= 1.2; }));
        char program[] = "xdotool";
        char command[] = "mousemove_relative";
        char one[] = "1";
        char* arguments[] = {program, command, one, one, nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawnp(&child, program, nullptr, nullptr, arguments, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const double idle = reader.idle();
        EXPECT_GE(idle, 0.0);
        EXPECT_LT(idle, 1.0);
    }
}

TEST(XcbDesktopAccessTest, WaylandIsDeclinedBeforeAnyConnectionAndAMissingServerIsNot)
{
    const DesktopEnvironment session = DesktopEnvironment::ofThisProcess();
    ASSERT_TRUE(session.display.has_value());
    const std::string noServer = ":32123";
    struct Case {
        const char* label;
        DesktopEnvironment environment;
        std::optional<bool> declined; // none: access granted
    };
    const std::vector<Case> cases = {
        {"session type", {"wayland", std::nullopt, noServer}, true},
        {"Wayland display under an X11 session type", {"x11", "wayland-0", noServer}, true},
        {"XWayland display still declined", {"wayland", std::nullopt, session.display}, true},
        {"no server", {"x11", std::nullopt, noServer}, false},
        {"empty Wayland display is not Wayland", {"x11", "", session.display}, std::nullopt},
        {"this session", session, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            XcbDesktop::verifyAccess(c.environment);
            EXPECT_FALSE(c.declined.has_value());
        } catch (const CaptureAccessError& error) {
            ASSERT_TRUE(c.declined.has_value()) << error.what();
            EXPECT_EQ(error.declined(), *c.declined);
            EXPECT_EQ(error.domain(), "X11");
            if (!error.declined()) {
                EXPECT_EQ(error.code(), XCB_CONN_ERROR);
            }
        }
    }
}

} // namespace
