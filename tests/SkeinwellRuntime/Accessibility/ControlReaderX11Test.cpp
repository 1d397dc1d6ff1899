#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"
#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"
#include "tests/Support/AccessibleFormProcess.hpp"
#include "tests/Support/SessionControlReader.hpp"
#include "tests/Support/XcbTestDisplay.hpp"

namespace skeinwell {
namespace {

using Reason = ObservationControlCaptureReason;

using fixtures::AccessibleFormProcess;
using fixtures::GtkFormProcess;

// The program's window once it is listed and in front.
std::optional<DesktopWindow> frontWindowOf(std::int32_t pid)
{
    XcbDesktop desktop;
    std::optional<DesktopWindow> found;
    fixtures::waitUntil([&] {
        auto front = desktop.frontApplication();
        if (!front || front->processID != pid)
            return false;
        for (const DesktopWindow& window : desktop.windowList())
            if (window.ownerPID == pid && window.title) {
                found = window;
                return true;
            }
        return false;
    });
    return found;
}

// Reads until the answer is neither "focus unavailable" (a program registers
// with the accessibility bus a moment after it shows) nor a read that ran
// out of its time on a busy machine.
AccessibilitySnapshot::Result settledRead(ControlReader& reader, const AccessibilitySnapshot::Request& request)
{
    AccessibilitySnapshot::Result result;
    fixtures::waitUntil([&] {
        result = reader.checkedSnapshot(request).outcome().wait();
        return result.reason != Reason::focusedUnavailable && result.reason != Reason::identityOrBudgetChanged;
    });
    return result;
}

// Each test drives a form of its own, so no state passes from one test (or
// one repetition) to the next; the reader is the session's one.
// What the capture pass would ask of the test program's "Order form" window.
AccessibilitySnapshot::Request orderFormRequest(std::int32_t pid, const DesktopWindow& window, Date at)
{
    AccessibilitySnapshot::Request request;
    request.pid = pid;
    request.expectedWindowTitle = "Order form";
    request.expectedWindowFrame = window.frame;
    request.expectedDecoratedFrame = window.decoratedFrame;
    request.expectedWindowID = window.windowNumber;
    request.capturedAt = at;
    return request;
}

class ControlReaderX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Switched on before any form starts, as a user granting access would.
        trustedAtStart = AccessibilityTrust::isTrusted(true);
        clock = &fixtures::sessionReaderClock();
        reader = &fixtures::sessionControlReader();
    }

    void SetUp() override
    {
        ASSERT_TRUE(trustedAtStart);
        form = std::make_unique<AccessibleFormProcess>();
        ASSERT_EQ(form->ready(), "ready " + std::to_string(form->pid()));
        auto window = frontWindowOf(form->pid());
        ASSERT_TRUE(window);
        formWindow = *window;
        resetForm();
    }

    void resetForm()
    {
        ASSERT_EQ(form->send("title Order form"), "ok");
        ASSERT_EQ(form->send("name edit Customer name"), "ok");
        ASSERT_EQ(form->send("check 0"), "ok");
        ASSERT_EQ(form->send("select"), "ok");
    }

    // The decorated frame is known, as for every decorated window, though Qt
    // reports the client area.
    AccessibilitySnapshot::Request request() const { return orderFormRequest(form->pid(), formWindow, clock->now()); }

    AccessibilitySnapshot::Result read(const AccessibilitySnapshot::Request& request)
    {
        return settledRead(*reader, request);
    }

    static bool trustedAtStart;
    static ManualClock* clock;
    static ControlReader* reader;
    std::unique_ptr<AccessibleFormProcess> form;
    DesktopWindow formWindow;
};

bool ControlReaderX11Test::trustedAtStart = false;
ManualClock* ControlReaderX11Test::clock = nullptr;
ControlReader* ControlReaderX11Test::reader = nullptr;

std::vector<std::string> describedControls(const AccessibilitySnapshot::Result& result)
{
    std::vector<std::string> described;
    for (const ObservationControl& control : result.controls)
        described.push_back(
            control.role + ":" + control.label.value_or("-") + (control.value ? "=" + *control.value : ""));
    return described;
}

struct FormCase {
    std::string name;
    std::vector<std::string> commands;
    std::function<void(AccessibilitySnapshot::Request&)> adjust;
    Reason reason;
    std::vector<std::string> controls;
    bool excluded = false;
};

TEST_F(ControlReaderX11Test, readsTheFormsControlsAsTheRulesExpect)
{
    auto none = [](AccessibilitySnapshot::Request&) {};
    const std::vector<FormCase> cases = {
        {"focusedLineEdit", {"focus edit"}, none, Reason::focusedContext, {"textField:Customer name"}},
        {"passwordField", {"focus password"}, none, Reason::unsafeFocus, {}},
        {"partlyCheckedBox", {"check 2", "focus check"}, none, Reason::focusedContext,
            {"checkbox:Send invoice=mixed"}},
        {"twoSelectedItemsBesideTheList", {"select 0 2", "focus list"}, none, Reason::focusedContext,
            {"row:Alpha", "row:Gamma"}},
        {"exclusionInALabel", {"name edit Payroll entry", "focus edit"},
            [](AccessibilitySnapshot::Request& request) { request.exclusions = "payroll"; }, Reason::excluded, {},
            true},
        {"wrongExpectedTitle", {"focus edit"},
            [](AccessibilitySnapshot::Request& request) { request.expectedWindowTitle = "Invoice form"; },
            Reason::windowMismatch, {}},
        {"frameThreePixelsOff", {"focus edit"},
            [](AccessibilitySnapshot::Request& request) { request.expectedWindowFrame.y += 3; },
            Reason::windowMismatch, {}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetForm();
        for (const std::string& command : c.commands)
            ASSERT_EQ(form->send(command), "ok");
        auto request = this->request();
        c.adjust(request);
        const auto result = read(request);
        EXPECT_EQ(result.reason, c.reason) << rawValue(result.reason);
        EXPECT_EQ(describedControls(result), c.controls);
        EXPECT_EQ(result.excluded, c.excluded);
        for (const ObservationControl& control : result.controls)
            EXPECT_EQ(control.observedAt, clock->now());
    }
}

TEST_F(ControlReaderX11Test, controlUnderARecentClickBehindANeutralFocus)
{
    const ScreenRect button = form->where("button");
    // The list keeps a current row, which the toolkit goes on marking focused
    // once the focus has left the list: the focus is still the panel, as the
    // form's latest focus event says, even when the read starts right away.
    ASSERT_EQ(form->send("focus list"), "ok");
    ASSERT_EQ(form->send("focus panel"), "ok");
    for (const auto& [age, reason, controls] : std::vector<std::tuple<double, Reason, std::vector<std::string>>>{
             {1.0, Reason::nearbyContext, {"button:Submit order"}},
             {2.0, Reason::noRecentPointer, {}},
         }) {
        SCOPED_TRACE(age);
        auto request = this->request();
        request.recentPointer = RecentControlPointer{form->pid(), formWindow.windowNumber, formWindow.frame,
            clock->now() - age, ScreenPoint{button.x + button.width / 2, button.y + button.height / 2}};
        const auto result = read(request);
        EXPECT_EQ(result.reason, reason) << rawValue(result.reason);
        EXPECT_EQ(describedControls(result), controls);
    }
}

// As a user switching accessibility in the desktop's settings.
void switchAccessibility(bool enabled)
{
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus",
        "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
    g_object_unref(session);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
}

// The reader keeps its trust between reads: the very next read must follow
// the switch either way.
TEST_F(ControlReaderX11Test, accessibilitySwitchedOffOrOnCountsAtTheNextRead)
{
    struct SwitchOnAtTheEnd {
        ~SwitchOnAtTheEnd() { AccessibilityTrust::isTrusted(true); }
    } switchOnAtTheEnd;
    ASSERT_EQ(form->send("focus edit"), "ok");
    const auto request = this->request();
    ASSERT_EQ(read(request).reason, Reason::focusedContext);
    for (const auto& [enabled, reason] : std::vector<std::pair<bool, Reason>>{
             {false, Reason::unavailable},
             {true, Reason::focusedContext},
             {true, Reason::focusedContext},
             {false, Reason::unavailable},
             {false, Reason::unavailable},
             {true, Reason::focusedContext},
         }) {
        SCOPED_TRACE(enabled);
        switchAccessibility(enabled);
        const auto result = reader->checkedSnapshot(request).outcome().wait();
        EXPECT_EQ(result.reason, reason) << rawValue(result.reason);
    }
}

// The GTK form, as the user's GTK applications are read: fields named by a
// label linked to them or only placed beside them, a window whose reported
// frame holds the window manager's title bar, and the application's own bus
// connection, which libatspi opens as soon as it first meets the application.
class GtkControlReaderX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AccessibilityTrust::isTrusted(true));
        reader = &fixtures::sessionControlReader();
        form = std::make_unique<GtkFormProcess>();
        ASSERT_EQ(form->ready(), "ready " + std::to_string(form->pid()));
        auto window = frontWindowOf(form->pid());
        ASSERT_TRUE(window);
        formWindow = *window;
        ASSERT_TRUE(formWindow.decoratedFrame) << "the window manager tells its decoration";
    }

    AccessibilitySnapshot::Request request() const
    {
        return orderFormRequest(form->pid(), formWindow, fixtures::sessionReaderClock().now());
    }

    // Takes the window as a capture would see it now: on a loaded machine the
    // window manager may still be placing or sizing it well after it shows.
    void followWindow()
    {
        if (auto window = frontWindowOf(form->pid()))
            formWindow = *window;
    }

    AccessibilitySnapshot::Result read(const AccessibilitySnapshot::Request& request)
    {
        return settledRead(*reader, request);
    }

    ControlReader* reader = nullptr;
    std::unique_ptr<GtkFormProcess> form;
    DesktopWindow formWindow;
};

TEST_F(GtkControlReaderX11Test, readsTheFocusedControlOfADecoratedGtkWindow)
{
    auto none = [](AccessibilitySnapshot::Request&) {};
    const std::vector<FormCase> cases = {
        {"entryNamedByItsLabel", {"text Ada Lovelace", "focus entry"}, none, Reason::focusedContext,
            {"textField:Customer name"}},
        {"entryInAGridRowBesideItsLabel", {"focus note"}, none, Reason::focusedContext, {"textField:Delivery note"}},
        {"secondRowOfTheGrid", {"focus reference"}, none, Reason::focusedContext, {"textField:Reference"}},
        {"entryUnderItsCaption", {"focus postcode"}, none, Reason::focusedContext, {"textField:Postcode"}},
        {"checkedBox", {"check 1", "focus check"}, none, Reason::focusedContext, {"checkbox:Send invoice=on"}},
        {"button", {"focus button"}, none, Reason::focusedContext, {"button:Submit order"}},
        {"clientAreaAloneDoesNotMatchGtk", {"focus entry"},
            [](AccessibilitySnapshot::Request& request) { request.expectedDecoratedFrame.reset(); },
            Reason::windowMismatch, {}},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& command : c.commands)
            ASSERT_EQ(form->send(command), "ok");
        followWindow();
        auto request = this->request();
        c.adjust(request);
        const auto result = read(request);
        EXPECT_EQ(result.reason, c.reason) << rawValue(result.reason);
        EXPECT_EQ(describedControls(result), c.controls);
    }
}

// Whether the default main context (the one the GUI thread's event loop
// runs) watches any socket: a bus connection's watch is the only kind a
// process without other GLib users puts there.
bool defaultContextWatchesASocket()
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return true;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    GPollFD descriptors[64];
    gint timeout = 0;
    const gint count = g_main_context_query(context, G_MAXINT, &timeout, descriptors, 64);
    g_main_context_release(context);
    for (gint index = 0; index < std::min(count, 64); ++index) {
        struct stat status {};
        if (fstat(descriptors[index].fd, &status) == 0 && S_ISSOCK(status.st_mode))
            return true;
    }
    return false;
}

TEST_F(GtkControlReaderX11Test, readsOfSeveralApplicationsLeaveNothingOnTheDefaultContext)
{
    AccessibleFormProcess qtForm;
    ASSERT_EQ(qtForm.ready(), "ready " + std::to_string(qtForm.pid()));
    auto qtWindow = frontWindowOf(qtForm.pid());
    ASSERT_TRUE(qtWindow);
    ASSERT_EQ(qtForm.send("focus edit"), "ok");
    AccessibilitySnapshot::Request qtRequest;
    qtRequest.pid = qtForm.pid();
    qtRequest.expectedWindowTitle = "Order form";
    qtRequest.expectedWindowFrame = qtWindow->frame;
    qtRequest.expectedDecoratedFrame = qtWindow->decoratedFrame;
    qtRequest.expectedWindowID = qtWindow->windowNumber;
    EXPECT_EQ(read(qtRequest).reason, Reason::focusedContext);

    fixtures::XcbTestDisplay display;
    ASSERT_TRUE(display.activate(formWindow.windowNumber));
    ASSERT_TRUE(frontWindowOf(form->pid()));
    ASSERT_EQ(form->send("focus entry"), "ok");
    EXPECT_EQ(read(request()).reason, Reason::focusedContext);
    // The application's own connection is opened once its address arrives:
    // a later read runs after that.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(read(request()).reason, Reason::focusedContext);
    EXPECT_FALSE(defaultContextWatchesASocket());
}

// How long the calling thread has waited for a processor while ready to
// run, from the kernel's scheduler statistics.
std::chrono::nanoseconds runQueueWait()
{
    std::ifstream statistics("/proc/thread-self/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    statistics >> running >> waiting;
    return std::chrono::nanoseconds(waiting);
}

// The longest the thread running a main context spent between two of its
// idle waits: dispatching, blocked in a call, or running code of its own.
// The time it stood ready for a processor, which a machine shared by many
// builds hands out late, is told by the kernel and not counted, and neither
// is a wake-up the kernel delivers late: only a stretch outside the wait can
// hold up a GUI thread's events.
class MainContextHoldProbe {
public:
    explicit MainContextHoldProbe(GMainContext* context) : m_context(context)
    {
        active = this;
        g_main_context_set_poll_func(m_context, &MainContextHoldProbe::poll);
    }
    ~MainContextHoldProbe()
    {
        g_main_context_set_poll_func(m_context, g_poll);
        active = nullptr;
    }
    MainContextHoldProbe(const MainContextHoldProbe&) = delete;
    MainContextHoldProbe& operator=(const MainContextHoldProbe&) = delete;

    std::chrono::milliseconds worstHold() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_worstHold);
    }

private:
    static gint poll(GPollFD* descriptors, guint count, gint timeout)
    {
        MainContextHoldProbe& probe = *active;
        const auto entered = std::chrono::steady_clock::now();
        const auto waited = runQueueWait();
        if (probe.m_left)
            probe.m_worstHold
                = std::max(probe.m_worstHold, (entered - *probe.m_left) - (waited - probe.m_waitedWhenLeft));
        const gint ready = g_poll(descriptors, count, timeout);
        probe.m_left = std::chrono::steady_clock::now();
        probe.m_waitedWhenLeft = runQueueWait();
        return ready;
    }

    // A poll function takes no data of its own; one probe runs at a time.
    static inline MainContextHoldProbe* active = nullptr;
    GMainContext* m_context;
    std::optional<std::chrono::steady_clock::time_point> m_left;
    std::chrono::nanoseconds m_waitedWhenLeft{0};
    std::chrono::nanoseconds m_worstHold{0};
};

// While the GTK form moves its focus among fifty fields every few
// milliseconds and changes their texts, reads run back to back for a
// minute; this thread runs the default main context as a Qt GUI thread
// does, with a 100 ms timer. Every read is answered by a read, never by the
// answer time running out, and nothing holds the thread up for more than
// 100 ms at a time: a GUI thread caught in the service's dispatch would be
// held from then on.
TEST_F(GtkControlReaderX11Test, aFocusFloodNeitherHoldsUpTheGuiThreadNorLosesARead)
{
    using namespace std::chrono;
    constexpr auto floodTime = seconds(60);
    ASSERT_EQ(form->send("focus entry"), "ok");
    ASSERT_EQ(read(request()).reason, Reason::focusedContext);
    ASSERT_EQ(form->send("flood " + std::to_string(floodTime.count())), "ok");

    std::atomic<bool> done = false;
    int reads = 0;
    int unanswered = 0;
    std::thread reading([&] {
        const auto end = steady_clock::now() + floodTime;
        while (steady_clock::now() < end) {
            const auto result = reader->checkedSnapshot(request()).outcome().wait();
            ++reads;
            if (result.reason == Reason::readerBusy)
                ++unanswered;
        }
        done = true;
    });

    struct Beats {
        GMainLoop* loop;
        std::atomic<bool>* done;
        steady_clock::time_point last = steady_clock::now();
        milliseconds worstDelay{0};
        int count = 0;
    } beats{g_main_loop_new(nullptr, FALSE), &done};
    const MainContextHoldProbe probe(g_main_context_default());
    g_timeout_add(
        100,
        [](void* data) {
            auto& beats = *static_cast<Beats*>(data);
            const auto now = steady_clock::now();
            beats.worstDelay
                = std::max(beats.worstDelay, duration_cast<milliseconds>(now - beats.last) - milliseconds(100));
            beats.last = now;
            ++beats.count;
            if (*beats.done) {
                g_main_loop_quit(beats.loop);
                return int(G_SOURCE_REMOVE);
            }
            return int(G_SOURCE_CONTINUE);
        },
        &beats);
    g_main_loop_run(beats.loop);
    g_main_loop_unref(beats.loop);
    reading.join();

    EXPECT_EQ(unanswered, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 100);
    EXPECT_LE(probe.worstHold().count(), 100)
        << "over " << beats.count << " beats; late by up to " << beats.worstDelay.count() << " ms in all";
    EXPECT_EQ(form->send("flooding"), "no");
    EXPECT_FALSE(defaultContextWatchesASocket());
}

} // namespace
} // namespace skeinwell
