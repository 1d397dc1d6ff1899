#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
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

// Each test drives a form of its own, so no state passes from one test (or
// one repetition) to the next; the reader is the session's one.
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
        // The form's window is listed and in front.
        XcbDesktop desktop;
        ASSERT_TRUE(fixtures::waitUntil([&] {
            auto front = desktop.frontApplication();
            if (!front || front->processID != form->pid())
                return false;
            for (const DesktopWindow& window : desktop.windowList())
                if (window.ownerPID == form->pid() && window.title) {
                    formWindow = window;
                    return true;
                }
            return false;
        }));
        resetForm();
    }

    void resetForm()
    {
        ASSERT_EQ(form->send("title Order form"), "ok");
        ASSERT_EQ(form->send("name edit Customer name"), "ok");
        ASSERT_EQ(form->send("check 0"), "ok");
        ASSERT_EQ(form->send("select"), "ok");
    }

    AccessibilitySnapshot::Request request() const
    {
        AccessibilitySnapshot::Request request;
        request.pid = form->pid();
        request.expectedWindowTitle = "Order form";
        request.expectedWindowFrame = formWindow.frame;
        request.expectedWindowID = formWindow.windowNumber;
        request.capturedAt = clock->now();
        return request;
    }

    // Reads until the answer is no longer "focus unavailable": the form
    // registers with the accessibility bus a moment after it shows.
    AccessibilitySnapshot::Result read(const AccessibilitySnapshot::Request& request)
    {
        AccessibilitySnapshot::Result result;
        fixtures::waitUntil([&] {
            result = reader->checkedSnapshot(request).outcome().wait();
            return result.reason != Reason::focusedUnavailable;
        });
        return result;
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

} // namespace
} // namespace skeinwell
