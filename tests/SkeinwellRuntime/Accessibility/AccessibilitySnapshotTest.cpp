#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilitySnapshot.hpp"
#include "SkeinwellRuntime/Accessibility/AtspiBackend.hpp"
#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"
#include "tests/Doubles/FakeAccessibilityBackend.hpp"
#include "tests/Doubles/FakeDesktop.hpp"

#include <atspi/atspi.h>

namespace skeinwell {
namespace {

using Reason = ObservationControlCaptureReason;
using Node = FakeAccessibilityBackend::Node;
namespace Snapshot = AccessibilitySnapshot;

constexpr std::int32_t ledgerPID = 42;

// The reader's desktop with the Ledger in front.
std::unique_ptr<FakeDesktop> ledgerInFront()
{
    auto desktop = std::make_unique<FakeDesktop>();
    desktop->setFrontApplication(FrontApplication{ledgerPID, "Ledger", "com.example.ledger"});
    return desktop;
}
const ScreenRect ledgerFrame{100, 100, 800, 600};

// A ledger application with one window: a panel holding a text field, a
// list with two selected rows, a button, a partly checked box and a password
// field. Calls of a read of the focused text field, in order: 1 window,
// 2 focus, 3 title, 4–5 frame, 6–14 the control (two ancestor levels, role,
// subrole, title, selected, enabled), 15–17 selected items of it and of its
// parent, 18–22 the final re-check.
struct LedgerTree {
    FakeAccessibilityBackend backend;
    ManualClock clock;
    int application, window, panel, edit, list, alpha, beta, button, check, password;

    LedgerTree()
    {
        application = backend.add({.pid = ledgerPID, .role = "AXApplication", .title = "Ledger"});
        window = backend.add({.pid = ledgerPID, .role = "AXWindow", .title = "Invoice 7 - Ledger",
            .frame = ledgerFrame, .parent = application});
        panel = backend.add({.pid = ledgerPID, .role = "AXGroup", .parent = window, .window = window});
        edit = control({.role = "AXTextField", .title = "Customer"});
        list = control({.role = "AXList", .title = "Products"});
        alpha = backend.add({.pid = ledgerPID, .role = "AXRow", .title = "Alpha", .selected = AccessibleValue(true),
            .enabled = AccessibleValue(true), .parent = list, .window = window});
        beta = backend.add({.pid = ledgerPID, .role = "AXRow", .title = "Beta", .selected = AccessibleValue(true),
            .enabled = AccessibleValue(true), .parent = list, .window = window});
        backend.node(list).selectedChildren = {alpha, beta};
        button = control({.role = "AXButton", .title = "Submit order"});
        check = control({.role = "AXCheckBox", .title = "Send invoice", .value = AccessibleValue(std::int64_t{2})});
        password = control({.role = "AXTextField", .subrole = "AXSecureTextField", .title = "Confirmation"});
        backend.setApplication(ledgerPID, application, window, edit);
    }

    int control(Node node)
    {
        node.pid = ledgerPID;
        node.parent = panel;
        node.window = window;
        if (!node.enabled)
            node.enabled = AccessibleValue(true);
        return backend.add(node);
    }

    void focus(int element) { backend.setFocusedElement(application, element); }

    // A label beside the text field that names it.
    void labelEdit(std::string text)
    {
        backend.node(edit).labelledBy
            = backend.add({.pid = ledgerPID, .role = "AXStaticText", .title = std::move(text), .parent = panel,
                .window = window});
    }

    Snapshot::Request request() const
    {
        Snapshot::Request request;
        request.pid = ledgerPID;
        request.expectedWindowTitle = "Invoice 7 - Ledger";
        request.expectedWindowFrame = ledgerFrame;
        request.expectedWindowID = 7;
        request.capturedAt = clock.now();
        return request;
    }

    // A click on the button `age` seconds before the capture.
    RecentControlPointer clickOnButton(double age) const
    {
        return RecentControlPointer{ledgerPID, 7, ledgerFrame, clock.now() - age, ScreenPoint{300, 500}};
    }

    Snapshot::Result read(const Snapshot::Request& request)
    {
        return Snapshot::read(backend, clock, Snapshot::Foreground{ledgerPID, "Ledger", "com.example.ledger"}, request);
    }
    Snapshot::Result read() { return read(request()); }
};

std::vector<std::string> labelsOf(const Snapshot::Result& result)
{
    std::vector<std::string> labels;
    for (const ObservationControl& control : result.controls)
        labels.push_back(control.role + ":" + control.label.value_or("-") + (control.value ? "=" + *control.value : ""));
    return labels;
}

struct ReadCase {
    std::string name;
    std::function<void(LedgerTree&, Snapshot::Request&)> arrange;
    Reason reason;
    std::vector<std::string> controls;
    bool excluded = false;
};

class AccessibilityReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AccessibilityReadTest, endsWithTheExpectedReasonAndControls)
{
    LedgerTree tree;
    Snapshot::Request request = tree.request();
    GetParam().arrange(tree, request);
    const Snapshot::Result result = tree.read(request);
    EXPECT_EQ(result.reason, GetParam().reason) << rawValue(result.reason);
    EXPECT_EQ(labelsOf(result), GetParam().controls);
    EXPECT_EQ(result.excluded, GetParam().excluded);
    EXPECT_LE(tree.backend.calls(), 48);
}

const ReadCase readCases[] = {
    {"focusedTextField", [](LedgerTree&, Snapshot::Request&) {}, Reason::focusedContext, {"textField:Customer"}},
    {"focusedListWithTwoSelectedRows", [](LedgerTree& tree, Snapshot::Request&) { tree.focus(tree.list); },
        Reason::focusedContext, {"row:Alpha", "row:Beta"}},
    {"partlyCheckedBox", [](LedgerTree& tree, Snapshot::Request&) { tree.focus(tree.check); }, Reason::focusedContext,
        {"checkbox:Send invoice=mixed"}},
    {"secureTextField", [](LedgerTree& tree, Snapshot::Request&) { tree.focus(tree.password); }, Reason::unsafeFocus,
        {}},
    {"grandparentIsSecure",
        [](LedgerTree& tree, Snapshot::Request&) { tree.backend.node(tree.window).subrole = "AXSecureTextField"; },
        Reason::unsafeFocus, {}},
    {"blankTitleUsesDescription",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.backend.node(tree.edit).title = "  \n";
            tree.backend.node(tree.edit).description = "Customer   name";
        },
        Reason::focusedContext, {"textField:Customer name"}},
    // A field named by a separate label, as GTK dialogs name their entries:
    // its own title first, then the label's, then its description.
    {"separateLabelNamesTheField",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.labelEdit("Customer  name");
            tree.backend.node(tree.edit).title = "";
            tree.backend.node(tree.edit).description = "Type the name";
        },
        Reason::focusedContext, {"textField:Customer name"}},
    {"ownTitleBeforeTheLabel", [](LedgerTree& tree, Snapshot::Request&) { tree.labelEdit("Billing"); },
        Reason::focusedContext, {"textField:Customer"}},
    {"blankLabelFallsToTheDescription",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.labelEdit(" ");
            tree.backend.node(tree.edit).title.reset();
            tree.backend.node(tree.edit).description = "Customer name";
        },
        Reason::focusedContext, {"textField:Customer name"}},
    {"exclusionInTheLabel",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.labelEdit("Payroll number");
            tree.backend.node(tree.edit).title.reset();
            request.exclusions = "payroll";
        },
        Reason::excluded, {}, true},
    // GTK reports its top level with the window manager's title bar and
    // borders, Qt and Firefox the client area: either identifies the window.
    {"decoratedFrameReported",
        [](LedgerTree& tree, Snapshot::Request& request) {
            request.expectedDecoratedFrame = ScreenRect{99, 80, 802, 625};
            tree.backend.node(tree.window).frame = request.expectedDecoratedFrame;
        },
        Reason::focusedContext, {"textField:Customer"}},
    {"decoratedFrameReportedWithoutADecorationKnown",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.backend.node(tree.window).frame = ScreenRect{99, 80, 802, 625};
        },
        Reason::windowMismatch, {}},
    {"clientAreaReportedOfADecoratedWindow",
        [](LedgerTree&, Snapshot::Request& request) { request.expectedDecoratedFrame = ScreenRect{99, 80, 802, 625}; },
        Reason::focusedContext, {"textField:Customer"}},
    {"exclusionInFocusedLabel",
        [](LedgerTree&, Snapshot::Request& request) { request.exclusions = "customer"; }, Reason::excluded, {}, true},
    {"exclusionInSelectedRowLabel",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.focus(tree.list);
            request.exclusions = "beta";
        },
        Reason::excluded, {}, true},
    {"windowWithoutTitle", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.node(tree.window).title.reset(); },
        Reason::windowMismatch, {}},
    {"frameThreePixelsOff",
        [](LedgerTree&, Snapshot::Request& request) { request.expectedWindowFrame.x += 3; }, Reason::windowMismatch,
        {}},
    {"focusInAnotherProcess", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.node(tree.edit).pid = 99; },
        Reason::windowMismatch, {}},
    {"noFocusedElement",
        [](LedgerTree& tree, Snapshot::Request&) { tree.backend.setFocusedElement(tree.application, std::nullopt); },
        Reason::focusedUnavailable, {}},
    // The call budget: a focus lookup that never ends is cut at the 48th call.
    {"focusLookupExhaustsTheCalls",
        [](LedgerTree& tree, Snapshot::Request&) { tree.backend.setFocusLookupExtraCalls(100); },
        Reason::focusedUnavailable, {}},
    // Selected items are read only while at most 24 calls are spent: the
    // first row needs the count at 24 or less before it, the second too.
    {"bothRowsWithinTheFurtherBudget",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.focus(tree.list);
            tree.backend.setFocusLookupExtraCalls(0);
        },
        Reason::focusedContext, {"row:Alpha", "row:Beta"}},
    {"oneRowWithinTheFurtherBudget",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.focus(tree.list);
            tree.backend.setFocusLookupExtraCalls(9);
        },
        Reason::focusedContext, {"row:Alpha"}},
    {"noRowBeyondTheFurtherBudget",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.focus(tree.list);
            tree.backend.setFocusLookupExtraCalls(10);
        },
        Reason::noRecentPointer, {}},
    // ... and only before the deadline less 0.12 s.
    {"rowsBeforeTheReserve",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.focus(tree.list);
            tree.backend.setCallHook([&tree](int call) {
                if (call == 15)
                    tree.clock.advance(0.27);
            });
        },
        Reason::focusedContext, {"row:Alpha", "row:Beta"}},
    {"noRowsWithinTheReserve",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.focus(tree.list);
            tree.backend.setCallHook([&tree](int call) {
                if (call == 15)
                    tree.clock.advance(0.29);
            });
        },
        Reason::noRecentPointer, {}},
    {"deadlinePassedBeforeTheRecheck",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.backend.setCallHook([&tree](int call) {
                if (call == 17)
                    tree.clock.advance(0.4);
            });
        },
        Reason::identityOrBudgetChanged, {}},
    // A failing provider ends the read at the next gate, as the reason of
    // the step that stopped.
    {"providerFailsOnTheWindow", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.failProviderAtCall(1); },
        Reason::focusedUnavailable, {}},
    {"providerFailsOnTheTitle", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.failProviderAtCall(3); },
        Reason::windowMismatch, {}},
    {"providerFailsInTheControl", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.failProviderAtCall(6); },
        Reason::unsafeFocus, {}},
    {"providerFailsInTheRecheck", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.failProviderAtCall(20); },
        Reason::identityOrBudgetChanged, {}},
    {"timeoutCannotBeSet", [](LedgerTree& tree, Snapshot::Request&) { tree.backend.failTimeoutAt(1); },
        Reason::focusedUnavailable, {}},
    // What changes before the final re-check.
    {"titleChangesBeforeTheRecheck",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.backend.setCallHook([&tree](int call) {
                if (call == 18)
                    tree.backend.node(tree.window).title = "Invoice 8 - Ledger";
            });
        },
        Reason::identityOrBudgetChanged, {}},
    {"frameChangesBeforeTheRecheck",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.backend.setCallHook([&tree](int call) {
                if (call == 18)
                    tree.backend.node(tree.window).frame->width += 40;
            });
        },
        Reason::identityOrBudgetChanged, {}},
    {"focusChangesBeforeTheRecheck",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.backend.setCallHook([&tree](int call) {
                if (call == 18)
                    tree.focus(tree.button);
            });
        },
        Reason::identityOrBudgetChanged, {}},
    {"windowBecomesExcludedBeforeTheRecheck",
        [](LedgerTree& tree, Snapshot::Request& request) {
            request.exclusions = "payroll";
            tree.backend.setCallHook([&tree](int call) {
                if (call == 18)
                    tree.backend.node(tree.window).title = "Payroll - Ledger";
            });
        },
        Reason::identityOrBudgetChanged, {}},
    // The control under a recent click, behind a neutral focus.
    {"clickOneSecondBeforeBehindANeutralFocus",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.focus(tree.panel);
            tree.backend.setElementAtPoint(tree.application, tree.button);
            request.recentPointer = tree.clickOnButton(1);
        },
        Reason::nearbyContext, {"button:Submit order"}},
    {"clickTwoSecondsBefore",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.focus(tree.panel);
            tree.backend.setElementAtPoint(tree.application, tree.button);
            request.recentPointer = tree.clickOnButton(2);
        },
        Reason::noRecentPointer, {}},
    {"clickInAnotherWindowOfTheApplication",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.focus(tree.panel);
            const int other = tree.backend.add({.pid = ledgerPID, .role = "AXWindow", .title = "Other"});
            tree.backend.node(tree.button).window = other;
            tree.backend.setElementAtPoint(tree.application, tree.button);
            request.recentPointer = tree.clickOnButton(1);
        },
        Reason::nearbyWindowMismatch, {}},
    {"nothingUnderTheClick",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.focus(tree.panel);
            request.recentPointer = tree.clickOnButton(1);
        },
        Reason::nearbyUnavailable, {}},
    {"clickRecordedForAnotherWindowID",
        [](LedgerTree& tree, Snapshot::Request& request) {
            tree.focus(tree.panel);
            tree.backend.setElementAtPoint(tree.application, tree.button);
            request.recentPointer = tree.clickOnButton(1);
            request.recentPointer->windowID = 8;
        },
        Reason::noRecentPointer, {}},
    {"neutralFocusWithoutAClick", [](LedgerTree& tree, Snapshot::Request&) { tree.focus(tree.panel); },
        Reason::noRecentPointer, {}},
    {"focusedButtonWithoutLabel",
        [](LedgerTree& tree, Snapshot::Request&) {
            tree.focus(tree.button);
            tree.backend.node(tree.button).title.reset();
        },
        Reason::noUsefulFocusedState, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AccessibilityReadTest, ::testing::ValuesIn(readCases),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(AccessibilityReaderTest, the48thCallIsTheLastAndTheGateRefusesAfterIt)
{
    LedgerTree tree;
    Snapshot::Reader reader(tree.backend, tree.clock, {ledgerPID, "Ledger", "com.example.ledger"}, "", {});
    int granted = 0;
    while (reader.spend(tree.backend.element(tree.edit)))
        ++granted;
    EXPECT_EQ(granted, 48);
    EXPECT_FALSE(reader.canReadAdditionalControl());
    EXPECT_FALSE(reader.attribute(tree.backend.element(tree.edit), AccessibleAttribute::title));
}

TEST(AccessibilityReaderTest, controlsCarryTheReadTimeRoleCutAndBareLabels)
{
    LedgerTree tree;
    tree.backend.node(tree.edit).role = "AX" + std::string(60, 'R');
    tree.backend.node(tree.edit).title = "  Name\tof the\ncustomer  ";
    Snapshot::Reader reader(tree.backend, tree.clock, {ledgerPID, "Ledger", "com.example.ledger"}, "", {});
    auto metadata = reader.control(tree.backend.element(tree.edit));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->control.role, std::string(40, 'R'));
    EXPECT_EQ(metadata->control.label, "Name of the customer");
    EXPECT_EQ(metadata->control.observedAt, tree.clock.now());
    EXPECT_EQ(metadata->control.enabled, true);
    EXPECT_FALSE(metadata->control.value);
}

TEST(AccessibilityReaderTest, numbersCountAsFlagsOnlyWhenZeroOrOne)
{
    LedgerTree tree;
    tree.backend.node(tree.edit).selected = AccessibleValue(std::int64_t{1});
    tree.backend.node(tree.edit).enabled = AccessibleValue(std::int64_t{5});
    Snapshot::Reader reader(tree.backend, tree.clock, {ledgerPID, "Ledger", "com.example.ledger"}, "", {});
    auto metadata = reader.control(tree.backend.element(tree.edit));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->control.selected, true);
    EXPECT_FALSE(metadata->control.enabled);
}

TEST(AccessibilityReaderTest, selectedItemsSkipTheFocusDuplicatesAndAskForTwo)
{
    LedgerTree tree;
    tree.focus(tree.list);
    tree.backend.node(tree.beta).title = "Alpha";
    tree.backend.node(tree.list).selectedChildren = {tree.list, tree.alpha, tree.beta};
    const auto result = tree.read();
    EXPECT_EQ(labelsOf(result), std::vector<std::string>{"row:Alpha"});
    for (std::size_t maximum : tree.backend.selectedChildrenMaximums())
        EXPECT_EQ(maximum, 2u);
}

TEST(AccessibilitySnapshotTest, untrustedProcessMakesNoCall)
{
    LedgerTree tree;
    tree.backend.setTrusted(false);
    FakeDesktop desktop;
    desktop.setFrontApplication(FrontApplication{ledgerPID, "Ledger", "com.example.ledger"});
    const auto result = Snapshot::checkedSnapshot(tree.backend, desktop, tree.clock, tree.request(), {}, 1);
    EXPECT_EQ(result, (Snapshot::Result{{}, false, Reason::unavailable}));
    EXPECT_EQ(tree.backend.calls(), 0);
}

TEST(AccessibilitySnapshotTest, frontApplicationIsCheckedBeforeAndAfterTheRead)
{
    struct Case {
        std::string name;
        std::optional<FrontApplication> front;
        std::int32_t ownPID;
        std::string exclusions;
        bool switchDuringRead;
        bool stopBefore;
        Snapshot::Result expected;
    };
    const FrontApplication ledger{ledgerPID, "Ledger", "com.example.ledger"};
    const std::vector<Case> cases = {
        {"sameApplication", ledger, 1, "", false, false, {{}, false, Reason::focusedContext}},
        {"noFrontApplication", std::nullopt, 1, "", false, false, {{}, false, Reason::foregroundChanged}},
        {"otherApplication", FrontApplication{7, "Mail", "com.example.mail"}, 1, "", false, false,
            {{}, false, Reason::foregroundChanged}},
        {"ownProcess", ledger, ledgerPID, "", false, false, {{}, false, Reason::foregroundChanged}},
        {"excludedApplication", ledger, 1, "ledger", false, false, {{}, true, Reason::excluded}},
        {"switchDuringRead", ledger, 1, "", true, false, {{}, false, Reason::foregroundChanged}},
        {"stoppedBefore", ledger, 1, "", false, true, {{}, false, Reason::cancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerTree tree;
        FakeDesktop desktop;
        desktop.setFrontApplication(c.front);
        if (c.switchDuringRead)
            tree.backend.setCallHook([&desktop](int call) {
                if (call == 10)
                    desktop.setFrontApplication(FrontApplication{7, "Mail", "com.example.mail"});
            });
        Snapshot::Request request = tree.request();
        request.exclusions = c.exclusions;
        std::stop_source stop;
        if (c.stopBefore)
            stop.request_stop();
        auto result = Snapshot::checkedSnapshot(tree.backend, desktop, tree.clock, request, stop.get_token(), c.ownPID);
        result.controls.clear();
        EXPECT_EQ(result, c.expected) << rawValue(result.reason);
    }
}

// The reader lock is tried only after the checks, so each check gives its own
// answer while another read holds the lock; "busy" is left for a read that
// passed them all.
TEST(AccessibilitySnapshotTest, aBusyLockAnswersOnlyAfterTheEarlierChecks)
{
    const auto otherRead = Snapshot::ReaderLockGuard::tryLock();
    ASSERT_TRUE(otherRead);
    const FrontApplication ledger{ledgerPID, "Ledger", "com.example.ledger"};
    const struct {
        std::string name;
        bool trusted;
        bool stopped;
        FrontApplication front;
        std::string exclusions;
        Snapshot::Result expected;
    } cases[] = {
        {"untrusted", false, false, ledger, "", {{}, false, Reason::unavailable}},
        {"stopped", true, true, ledger, "", {{}, false, Reason::cancelled}},
        {"otherApplication", true, false, FrontApplication{7, "Mail", "com.example.mail"}, "",
            {{}, false, Reason::foregroundChanged}},
        {"excludedApplication", true, false, ledger, "ledger", {{}, true, Reason::excluded}},
        {"allChecksPass", true, false, ledger, "", {{}, false, Reason::readerBusy}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LedgerTree tree;
        tree.backend.setTrusted(c.trusted);
        FakeDesktop desktop;
        desktop.setFrontApplication(c.front);
        Snapshot::Request request = tree.request();
        request.exclusions = c.exclusions;
        std::stop_source stop;
        if (c.stopped)
            stop.request_stop();
        EXPECT_EQ(Snapshot::checkedSnapshot(tree.backend, desktop, tree.clock, request, stop.get_token(), 1), c.expected);
        EXPECT_EQ(tree.backend.calls(), 0);
    }
}

TEST(AccessibilitySnapshotTest, sameFrameAllowsTwoPixelsOnFiniteFrames)
{
    EXPECT_TRUE(Snapshot::sameFrame({10, 10, 100, 100}, {12, 8, 102, 98}));
    EXPECT_FALSE(Snapshot::sameFrame({10, 10, 100, 100}, {13, 10, 100, 100}));
    EXPECT_FALSE(Snapshot::sameFrame({10, 10, 100, std::numeric_limits<double>::infinity()}, {10, 10, 100, 100}));
}

// The reader thread: one read at a time; a second read waits for the first
// and then makes its own checks, rather than being answered busy.
TEST(ControlReaderTest, secondReadRunsAfterTheFirst)
{
    ManualClock clock;
    std::promise<void> entered;
    std::promise<void> release;
    auto releasedFuture = release.get_future().share();
    ControlReader reader(
        [&] {
            auto backend = std::make_unique<FakeAccessibilityBackend>();
            backend->setCallHook([&, releasedFuture, first = true](int) mutable {
                if (std::exchange(first, false)) {
                    entered.set_value();
                    releasedFuture.wait();
                }
            });
            const int app = backend->add({.pid = ledgerPID});
            backend->setApplication(ledgerPID, app, std::nullopt, std::nullopt);
            return backend;
        },
        ledgerInFront,
        clock, 1);
    Snapshot::Request request;
    request.pid = ledgerPID;
    auto first = reader.checkedSnapshot(request);
    entered.get_future().wait();
    auto second = reader.checkedSnapshot(request);
    EXPECT_FALSE(second.outcome().isComplete());
    release.set_value();
    EXPECT_EQ(first.outcome().wait().reason, Reason::focusedUnavailable);
    EXPECT_EQ(second.outcome().wait().reason, Reason::focusedUnavailable);
    // The lock was given back by the reader thread.
    EXPECT_TRUE(Snapshot::ReaderLockGuard::tryLock().has_value());
}

// Through the reader thread: while a read elsewhere holds the lock, the
// answer comes from the reader's thread once its checks ran, never at
// submission, and it is "busy" only for a read that passed them.
TEST(ControlReaderTest, aLockHeldElsewhereAnswersAfterTheChecksOnTheReaderThread)
{
    const auto otherRead = Snapshot::ReaderLockGuard::tryLock();
    ASSERT_TRUE(otherRead);
    const struct {
        std::string name;
        bool trusted;
        std::optional<FrontApplication> front;
        Reason expected;
    } cases[] = {
        {"untrusted", false, FrontApplication{ledgerPID, "Ledger", "com.example.ledger"}, Reason::unavailable},
        {"noFrontApplication", true, std::nullopt, Reason::foregroundChanged},
        {"allChecksPass", true, FrontApplication{ledgerPID, "Ledger", "com.example.ledger"}, Reason::readerBusy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ControlReader reader(
            [&] {
                auto backend = std::make_unique<FakeAccessibilityBackend>();
                backend->setTrusted(c.trusted);
                return backend;
            },
            [&] {
                auto desktop = std::make_unique<FakeDesktop>();
                desktop->setFrontApplication(c.front);
                return desktop;
            },
            clock, 1);
        Snapshot::Request request;
        request.pid = ledgerPID;
        EXPECT_EQ(reader.checkedSnapshot(request).outcome().wait().reason, c.expected);
    }
}

TEST(ControlReaderTest, stopRequestedBeforeTheJobRunsAnswersCancelled)
{
    ManualClock clock;
    ControlReader reader([] { return std::make_unique<FakeAccessibilityBackend>(); },
        [] { return std::make_unique<FakeDesktop>(); }, clock, 1);
    auto task = reader.checkedSnapshot({});
    task.requestStop();
    // Either the stop came first (cancelled) or the front application was
    // missing: never a read.
    const Reason reason = task.outcome().wait().reason;
    EXPECT_TRUE(reason == Reason::cancelled || reason == Reason::foregroundChanged) << rawValue(reason);
}

// A service that takes a call and never answers it, as a hung application
// or bus does: the first call of a read holds the reader's thread until the
// test lets it go.
class UnansweringBackend final : public AccessibilityBackend {
public:
    UnansweringBackend(std::shared_future<void> released, std::promise<void>& ended)
        : m_released(std::move(released)), m_ended(ended)
    {
    }
    ~UnansweringBackend() override { m_ended.set_value(); }

    bool isTrusted() override
    {
        m_released.wait();
        return false;
    }
    AccessibilityAnswer<AccessibleElement> applicationElement(std::int32_t) override { return {}; }
    bool setMessagingTimeout(const AccessibleElement&, float) override { return false; }
    std::optional<std::int32_t> processID(const AccessibleElement&) override { return std::nullopt; }
    AccessibilityAnswer<AccessibleValue> copyAttribute(
        const AccessibleElement&, AccessibleAttribute, AccessibilityCallBudget&) override
    {
        return {};
    }
    AccessibilityAnswer<std::vector<AccessibleElement>> selectedChildren(
        const AccessibleElement&, std::size_t, AccessibilityCallBudget&) override
    {
        return {};
    }
    AccessibilityAnswer<AccessibleElement> elementAtPoint(
        const AccessibleElement&, float, float, AccessibilityCallBudget&) override
    {
        return {};
    }
    bool sameElement(const AccessibleElement&, const AccessibleElement&) override { return false; }

private:
    std::shared_future<void> m_released;
    std::promise<void>& m_ended;
};

// Whatever the service does, every read is answered (busy, without
// controls) and the reader ends: nobody waits on it without a bound.
TEST(ControlReaderTest, aServiceThatNeverAnswersCostsEachReadItsAnswerTimeAndTheReaderStillEnds)
{
    ManualClock clock;
    std::promise<void> release;
    std::promise<void> ended;
    auto released = release.get_future().share();
    {
        ControlReader reader([&] { return std::make_unique<UnansweringBackend>(released, ended); },
            ledgerInFront,
            clock, 1);
        Snapshot::Request request;
        request.pid = ledgerPID;
        auto stuck = reader.checkedSnapshot(request);
        auto queued = reader.checkedSnapshot(request);
        for (const auto* task : {&stuck, &queued}) {
            const auto answer = task->outcome().wait();
            EXPECT_EQ(answer.reason, Reason::readerBusy) << rawValue(answer.reason);
            EXPECT_TRUE(answer.controls.empty());
        }
    }
    // The reader has ended with its thread still held; once the call
    // returns, the thread finishes on its own and drops the queued read.
    release.set_value();
    ended.get_future().wait();
}

TEST(AtspiRoleTranslationTest, rolesAndStatesBecomeTheReaderVocabulary)
{
    struct Case {
        AtspiRole role;
        bool editable;
        bool multiLine;
        AtspiRawRole expected;
    };
    const std::vector<Case> cases = {
        {ATSPI_ROLE_PUSH_BUTTON, false, false, {"AXButton", std::nullopt}},
        {ATSPI_ROLE_TOGGLE_BUTTON, false, false, {"AXCheckBox", std::nullopt}},
        {ATSPI_ROLE_COMBO_BOX, true, false, {"AXComboBox", std::nullopt}},
        {ATSPI_ROLE_COMBO_BOX, false, false, {"AXPopUpButton", std::nullopt}},
        {ATSPI_ROLE_TEXT, true, false, {"AXTextField", std::nullopt}},
        {ATSPI_ROLE_TEXT, true, true, {"AXTextArea", std::nullopt}},
        {ATSPI_ROLE_PASSWORD_TEXT, true, false, {"AXTextField", "AXSecureTextField"}},
        {ATSPI_ROLE_TREE_ITEM, false, false, {"AXRow", std::nullopt}},
        {ATSPI_ROLE_TABLE_CELL, false, false, {"AXCell", std::nullopt}},
        {ATSPI_ROLE_FILLER, false, false, {"AXGroup", std::nullopt}},
        {ATSPI_ROLE_VIEWPORT, false, false, {"AXScrollArea", std::nullopt}},
        {ATSPI_ROLE_LIST_BOX, false, false, {"AXList", std::nullopt}},
        {ATSPI_ROLE_TREE_TABLE, false, false, {"AXTable", std::nullopt}},
        {ATSPI_ROLE_LAYERED_PANE, false, false, {"AXLayoutArea", std::nullopt}},
        {ATSPI_ROLE_DIALOG, false, false, {"AXWindow", std::nullopt}},
        {ATSPI_ROLE_LABEL, false, false, {"AXUnknown", std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translatedAtspiRole(c.role, c.editable, c.multiLine), c.expected) << c.role;
}

} // namespace
} // namespace skeinwell
