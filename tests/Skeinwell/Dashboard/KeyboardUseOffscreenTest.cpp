#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTest>

#include "Skeinwell/App/AppDelegate.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "tests/Support/ObservationFixtures.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

// The shell driven by the keyboard alone, as a user without a pointer or
// with a screen reader meets it: modal surfaces take the focus, keep Tab
// inside and give it back; scroll views follow the focus and the page keys;
// the tray menu pauses; everything that shows text is read.

using fixtures::ShellOnFakes;

// A history of three work observations with screenshots, a published
// suggestion and a review's diagnostics, and a saved key (the AI is ready).
void launchWithHistory(ShellOnFakes& shell)
{
    SavedState state;
    for (int i = 0; i < 3; ++i) {
        Activity work = fixtures::screenshotObservation("obs-" + std::to_string(i), -60.0 * (3 - i), 20);
        work.app = "Ledger";
        work.bundleID = "org.example.ledger";
        work.title = "Invoices";
        state.recordObservation(work, true, false, fixtures::screenshotEpoch);
    }
    AnalysisResult result;
    AnalysisDiagnostic diagnostic;
    diagnostic.stage = "Saved observations";
    diagnostic.decisions = {"Kept: Copy enquiries", "Dropped: a one-off search"};
    result.diagnostics = std::vector<AnalysisDiagnostic>{diagnostic};
    result.opportunities = {fixtures::checkedSuggestion("A", "Copy enquiries")};
    state.result = result;
    state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
    shell.platform.openStore()->save(state);
    shell.platform.settings.writeBool(AppModel::keyIsSavedKey, true);
}

// The window as a 1280x800 screen holds it, settled and active.
void showOnSmallScreen(ShellOnFakes& shell)
{
    shell.resizeContent(1280 - 2, 800 - 60);
    shell.platform.settle(shell.model());
    ASSERT_TRUE(fixtures::activateWindow(shell.window()));
}

// Two work observations of one morning: enough to send.
AnalysisInput reviewInput()
{
    return AnalysisInput({fixtures::storedObservation("a", "2026-12-14T09:00:00Z", "Ledger", "org.example.ledger",
                              "Invoices", "Invoice 88 paid in full today"),
        fixtures::storedObservation(
            "b", "2026-12-14T09:05:00Z", "Ledger", "org.example.ledger", "Invoices", "Invoice 89 paid in full today")});
}

// The names Tab (or Backtab) visits from the focused control until the focus
// comes back to it, `limit` presses at most.
std::vector<std::string> tabRound(ShellOnFakes& shell, int key = Qt::Key_Tab, int limit = 40)
{
    std::vector<std::string> names;
    QQuickItem* const start = shell.window().activeFocusItem();
    for (int step = 0; step < limit; ++step) {
        names.push_back(shell.focusedName());
        shell.press(key);
        if (shell.window().activeFocusItem() == start)
            break;
    }
    return names;
}

bool focusedIs(ShellOnFakes& shell, const std::string& name) { return shell.focusedName() == name; }

TEST(KeyboardUseOffscreenTest, EachModalSurfaceTakesTheKeyboardKeepsTabInsideAndGivesItBack)
{
    const std::vector<std::string> review = {"From", "To", "Optional: anything that helps explain this work?",
        "Preview captured text", "Cancel", "Send & analyse"};
    const struct {
        const char* name;
        std::function<void(ShellOnFakes&)> open;
        std::function<bool(ShellOnFakes&)> isOpen;
        std::vector<std::string> tabOrder;
    } cases[] = {
        {"review sheet",
            [](ShellOnFakes& shell) {
                shell.delegate->dashboard()->setPendingAnalysis(reviewInput());
            },
            [](ShellOnFakes& shell) { return shell.delegate->dashboard()->hasPendingAnalysis(); }, review},
        {"delete confirmation", [](ShellOnFakes& shell) { shell.delegate->dashboard()->setShowClear(true); },
            [](ShellOnFakes& shell) { return shell.delegate->dashboard()->showClear(); },
            {"Cancel", "Delete local history"}},
        {"alert", [](ShellOnFakes& shell) { shell.model().setError("The review could not start."); },
            [](ShellOnFakes& shell) { return shell.model().error().has_value(); }, {"OK"}},
    };
    QAccessible::setActive(true);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ShellOnFakes shell;
        launchWithHistory(shell);
        shell.launch();
        showOnSmallScreen(shell);
        // Return on this row would open Activity behind the surface.
        QQuickItem* activity = shell.accessibleItem(QStringLiteral("Activity"));
        ASSERT_NE(activity, nullptr);
        activity->forceActiveFocus(Qt::TabFocusReason);
        shell.settle();

        entry.open(shell);
        ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return focusedIs(shell, entry.tabOrder.front()); }))
            << "the surface took no focus; it is on \"" << shell.focusedName() << "\"";
        EXPECT_EQ(tabRound(shell), entry.tabOrder);
        std::vector<std::string> backward(entry.tabOrder.begin(), entry.tabOrder.end());
        std::reverse(backward.begin() + 1, backward.end());
        EXPECT_EQ(tabRound(shell, Qt::Key_Backtab), backward);

        shell.press(Qt::Key_Escape);
        EXPECT_TRUE(ShellOnFakes::waitUntil([&] { return !entry.isOpen(shell); })) << "Escape closes it";
        EXPECT_TRUE(ShellOnFakes::waitUntil([&] { return activity->hasActiveFocus(); }))
            << "the focus went back to where it was; it is on \"" << shell.focusedName() << "\"";
        EXPECT_EQ(shell.delegate->dashboard()->property("utility").toString(), QString())
            << "nothing behind the surface took the key";
    }
    QAccessible::setActive(false);
}

// Moves the focus by Tab to the control named `name`, 40 presses at most.
bool tabTo(ShellOnFakes& shell, const std::string& name)
{
    for (int step = 0; step < 40 && !focusedIs(shell, name); ++step)
        shell.press(Qt::Key_Tab);
    return focusedIs(shell, name);
}

TEST(KeyboardUseOffscreenTest, TheReviewSheetWorksByKeyboardAndAFailedSendKeepsWhatWasTyped)
{
    ShellOnFakes shell;
    launchWithHistory(shell);
    std::vector<AnalysisPlan> sent;
    DashboardModelAccess access = DashboardModelAccess::ofModel();
    // The review fails as one without a network does.
    access.analyze = [&sent](AppModel& model, AnalysisPlan plan, std::vector<AnalysisImage>) {
        sent.push_back(std::move(plan));
        model.setError("The server\u2019s name could not be found.");
    };
    shell.launch({}, access);
    ASSERT_TRUE(shell.model().aiIsReady());
    showOnSmallScreen(shell);
    DashboardState& dashboard = *shell.delegate->dashboard();

    dashboard.setPendingAnalysis(reviewInput());
    ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return focusedIs(shell, "From"); }));
    ASSERT_TRUE(tabTo(shell, "Optional: anything that helps explain this work?"));
    for (const char key : std::string("weekly invoices"))
        QTest::keyClick(&shell.window(), key);
    ASSERT_TRUE(tabTo(shell, "Preview captured text"));
    shell.press(Qt::Key_Space);
    QQuickItem* preview = shell.accessibleItem(QStringLiteral("Captured text"));
    ASSERT_NE(preview, nullptr) << "Space opened the preview";
    ASSERT_TRUE(tabTo(shell, "Send & analyse"));
    shell.press(Qt::Key_Return);

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].clarification, "weekly invoices");
    ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return focusedIs(shell, "OK"); })) << "the alert says why";
    shell.press(Qt::Key_Escape);
    ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return !shell.model().error(); }));

    // The next sheet starts from what was typed.
    dashboard.setPendingAnalysis(reviewInput());
    ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return focusedIs(shell, "From"); }));
    QQuickItem* clarification
        = shell.accessibleItem(QStringLiteral("Optional: anything that helps explain this work?"));
    ASSERT_NE(clarification, nullptr);
    EXPECT_EQ(clarification->property("text").toString(), QStringLiteral("weekly invoices"));
    shell.press(Qt::Key_Escape);
}

// The flickable of the floating card's content.
QQuickItem* cardFlickable(ShellOnFakes& shell)
{
    QQuickItem* content = ShellOnFakes::itemNamed(shell.window().contentItem(), QStringLiteral("utilityContent"));
    for (QQuickItem* item = content; item != nullptr; item = item->parentItem())
        if (item->inherits("QQuickFlickable"))
            return item;
    return nullptr;
}

TEST(KeyboardUseOffscreenTest, SettingsFollowsTheFocusAndThePageKeysAtTheSmallestWindow)
{
    ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1040, 648 - 28);
    shell.platform.settle(shell.model());
    ASSERT_TRUE(fixtures::activateWindow(shell.window()));
    shell.delegate->dashboard()->openPanel(QStringLiteral("Settings"));
    ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return focusedIs(shell, "Done"); }));
    // Two groups opened by keyboard make it longer than the card.
    for (const char* group : {"Show access details", "Exclude apps"}) {
        ASSERT_TRUE(tabTo(shell, group));
        shell.press(Qt::Key_Space);
    }
    ASSERT_TRUE(tabTo(shell, "Done"));
    // The opened groups' layouts are polished when the window next draws,
    // which a loaded machine may put off past these key presses: draw now.
    shell.picture();
    QQuickItem* flickable = cardFlickable(shell);
    ASSERT_NE(flickable, nullptr);
    const auto position = [&] { return flickable->property("contentY").toReal(); };
    const qreal last = flickable->property("contentHeight").toReal() - flickable->height();
    ASSERT_GT(last, 100) << "Settings is taller than the card";

    // Every control Tab reaches is shown whole, in both directions.
    for (const int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int step = 0; step < 40; ++step) {
            shell.press(key);
            QQuickItem* focused = shell.window().activeFocusItem();
            ASSERT_NE(focused, nullptr);
            if (shell.focusedName() == "Done")
                break;
            const QRectF shown = focused->mapRectToItem(flickable, QRectF(0, 0, focused->width(), focused->height()));
            EXPECT_GE(shown.top(), 0) << shell.focusedName() << (key == Qt::Key_Tab ? " by Tab" : " by Backtab");
            EXPECT_LE(shown.bottom(), flickable->height())
                << shell.focusedName() << (key == Qt::Key_Tab ? " by Tab" : " by Backtab");
        }
    }

    // The page keys from "Done": a page down, to the end, a page up, home.
    ASSERT_EQ(shell.focusedName(), "Done");
    shell.press(Qt::Key_Home);
    EXPECT_EQ(position(), 0);
    shell.press(Qt::Key_PageDown);
    EXPECT_GT(position(), flickable->height() / 2);
    EXPECT_LT(position(), flickable->height());
    shell.press(Qt::Key_End);
    EXPECT_EQ(position(), last);
    shell.press(Qt::Key_PageUp);
    EXPECT_LT(position(), last);
    shell.press(Qt::Key_Home);
    EXPECT_EQ(position(), 0);

    // A text field keeps Home and End for its own line.
    ASSERT_TRUE(tabTo(shell, "Model"));
    const qreal atField = position();
    shell.press(Qt::Key_End);
    shell.press(Qt::Key_Home);
    EXPECT_EQ(position(), atField);
    // The page keys still scroll from there.
    shell.press(Qt::Key_PageDown);
    EXPECT_GT(position(), atField);
}

// What a screen reader reads below `node`: names, descriptions and values.
void readTexts(QAccessibleInterface* node, std::set<std::string>& texts)
{
    if (node == nullptr || node->state().invisible)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        texts.insert(node->text(kind).simplified().toStdString());
    for (int index = 0; index < node->childCount(); ++index)
        readTexts(node->child(index), texts);
}

// Every visible scroll bar below `item` without a name.
void unnamedScrollBars(QQuickItem* item, std::vector<std::string>& found)
{
    if (item == nullptr || !item->isVisible())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (accessible && accessible->role() == QAccessible::ScrollBar
        && accessible->text(QAccessible::Name).trimmed().isEmpty())
    {
        std::string where = item->property("orientation").toInt() == Qt::Horizontal ? "horizontal" : "vertical";
        for (QQuickItem* parent = item->parentItem(); parent != nullptr; parent = parent->parentItem())
            if (!parent->objectName().isEmpty() || parent->inherits("QQuickPopupItem")) {
                where += " in " + (parent->objectName().isEmpty() ? std::string("a popup") : parent->objectName().toStdString());
                break;
            }
        found.push_back(where + " (" + std::to_string(item->width()) + "x" + std::to_string(item->height()) + ")");
    }
    for (QQuickItem* child : item->childItems())
        unnamedScrollBars(child, found);
}

TEST(KeyboardUseOffscreenTest, SelectableLinesDecisionsAndScrollBarsAreRead)
{
    const struct {
        const char* name;
        const char* panel;
        std::vector<const char*> groups; // opened by keyboard
        std::function<std::vector<std::string>(ShellOnFakes&)> lines;
    } cases[] = {
        {"Settings", "Settings", {"Show access details", "Show capture details"},
            [](ShellOnFakes& shell) {
                std::vector<std::string> lines{shell.model().permissionDetail(), shell.model().captureTiming()};
                for (const std::string& line : shell.visibleTexts())
                    if (line.rfind("Running: ", 0) == 0)
                        lines.push_back(line);
                return lines;
            }},
        {"Diagnostics", "Diagnostics", {},
            [](ShellOnFakes&) { return std::vector<std::string>{"Kept: Copy enquiries Dropped: a one-off search"}; }},
        {"dashboard", "", {}, [](ShellOnFakes&) { return std::vector<std::string>{}; }},
    };
    QAccessible::setActive(true);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ShellOnFakes shell;
        launchWithHistory(shell);
        shell.launch();
        showOnSmallScreen(shell);
        if (*entry.panel != '\0')
            shell.delegate->dashboard()->openPanel(QString::fromUtf8(entry.panel));
        shell.settle();
        for (const char* group : entry.groups) {
            ASSERT_TRUE(tabTo(shell, group));
            shell.press(Qt::Key_Space);
        }
        shell.platform.settle(shell.model());
        shell.settle();

        std::set<std::string> read;
        readTexts(QAccessible::queryAccessibleInterface(&shell.window()), read);
        const std::vector<std::string> lines = entry.lines(shell);
        for (const std::string& line : lines) {
            EXPECT_FALSE(line.empty());
            EXPECT_TRUE(read.contains(QString::fromStdString(line).simplified().toStdString())) << line;
        }
        std::vector<std::string> unnamed;
        unnamedScrollBars(shell.window().contentItem(), unnamed);
        for (const std::string& where : unnamed)
            ADD_FAILURE() << "a scroll bar without a name in " << where;
    }
    QAccessible::setActive(false);
}

TEST(KeyboardUseOffscreenTest, TheTrayMenuPausesAndStartsObservingAsSettingsDoes)
{
    ShellOnFakes shell;
    shell.withStatusItem = true;
    shell.launch();
    shell.platform.settle(shell.model());
    ASSERT_TRUE(ShellOnFakes::waitUntil([&] { return shell.model().isWatching(); }));
    QMenu* menu = shell.delegate->statusMenu();
    ASSERT_NE(menu, nullptr);
    const auto titles = [menu] {
        std::vector<std::string> out;
        for (const QAction* action : menu->actions())
            out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Open Tavrin", "Pause observing", "-", "Settings…", "Quit Tavrin"}));

    QAction* observation = menu->actions().at(1);
    observation->trigger();
    EXPECT_FALSE(shell.model().isWatching());
    EXPECT_EQ(observation->text().toStdString(), "Start observing");
    EXPECT_EQ(shell.delegate->statusItem()->toolTip().toStdString(), "Tavrin \u2014 Paused");

    observation->trigger();
    EXPECT_TRUE(ShellOnFakes::waitUntil([&] {
        shell.platform.settle(shell.model());
        return shell.model().isWatching();
    }));
    EXPECT_EQ(observation->text().toStdString(), "Pause observing");
    EXPECT_TRUE(observation->isEnabled());

    // In the example preview the button is off, and so is the item.
    shell.model().setIsDemo(true);
    EXPECT_FALSE(observation->isEnabled());
}

} // namespace
} // namespace skeinwell
