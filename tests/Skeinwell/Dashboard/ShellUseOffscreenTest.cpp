#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "Skeinwell/App/WindowPlacement.hpp"
#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Dashboard/FirstStartPresenter.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"
#include "tests/Support/ShellFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell {
namespace {

// The shell as a new user meets it: with the keyboard, on a small screen,
// and through the names a screen reader reads.

QQuickItem* shellUseButton(fixtures::ShellOnFakes& shell, const char* name)
{
    return shell.accessibleItem(QString::fromUtf8(name));
}

TEST(ShellUseOffscreenTest, TheAlertHoldsTheKeyboardUntilReturnOrEscapeClosesIt)
{
    const struct {
        const char* name;
        const char* panel; // open under the alert; "" for none
        int closeKey;
    } cases[] = {
        {"Return over the dashboard", "", Qt::Key_Return},
        {"Escape over the dashboard", "", Qt::Key_Escape},
        {"Return over the Activity panel", "Activity", Qt::Key_Return},
        {"Escape over the Settings panel", "Settings", Qt::Key_Escape},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fixtures::ShellOnFakes shell;
        shell.launch();
        shell.resizeContent(1180, 760);
        ASSERT_TRUE(fixtures::activateWindow(shell.window()));
        if (*entry.panel != '\0') {
            shell.delegate->dashboard()->openPanel(QString::fromUtf8(entry.panel));
        } else {
            // The focus starts on a sidebar row, where Return would open a panel.
            QQuickItem* activity = shellUseButton(shell, "Activity");
            ASSERT_NE(activity, nullptr);
            activity->forceActiveFocus(Qt::TabFocusReason);
        }
        shell.settle();

        shell.model().setError("The review could not start.");
        shell.settle();
        QQuickItem* ok = shellUseButton(shell, "OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->hasActiveFocus()) << "the default button takes the focus";
        shell.press(Qt::Key_Tab);
        EXPECT_TRUE(ok->hasActiveFocus()) << "Tab stays in the alert";
        shell.press(Qt::Key_Backtab);
        EXPECT_TRUE(ok->hasActiveFocus()) << "Backtab stays in the alert";
        (void)fixtures::viewPictureFolder();
        shell.picture().save(QString::fromStdString((fixtures::viewPictureFolder() / "alert.png").string()));

        shell.press(entry.closeKey);
        EXPECT_FALSE(shell.model().error()) << "the key closed the alert";
        EXPECT_EQ(shell.delegate->dashboard()->property("utility").toString(), QString::fromUtf8(entry.panel))
            << "nothing under the alert acted on the key";
    }
}

TEST(ShellUseOffscreenTest, TheWindowAndItsFrameFitTheScreen)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.delegate->openWindow();
    shell.settle();
    QQuickWindow& window = shell.window();
    ASSERT_NE(window.screen(), nullptr);
    const QRect available = window.screen()->availableGeometry();
    // The offscreen screen (800 high) cannot hold the preferred window
    // (760 under the menu bar) with a title bar above it.
    const int menuBar = window.property("menuBarHeight").toInt();
    ASSERT_LT(available.height(), 760 + menuBar + WindowPlacement::assumedFrame.top());
    const QRect framed = window.geometry().marginsAdded(WindowPlacement::assumedFrame);
    EXPECT_TRUE(available.contains(framed)) << "window " << window.geometry().x() << "," << window.geometry().y() << " "
                                            << window.width() << "x" << window.height();
    EXPECT_LE(window.minimumWidth(), window.width());
    EXPECT_LE(window.minimumHeight(), window.height());
}

bool namedDialogInside(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
        if (accessible && accessible->role() == QAccessible::Dialog
            && !accessible->text(QAccessible::Name).trimmed().isEmpty())
            return true;
        if (namedDialogInside(child))
            return true;
    }
    return false;
}

// Every control the keyboard can reach, with no accessible name.
void unnamedControls(QQuickItem* item, std::vector<std::string>& found)
{
    if (item == nullptr || !item->isVisible())
        return;
    if (item->activeFocusOnTab() && item->isEnabled()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
        if (name.isEmpty()) {
            QString where = QString::fromLatin1(item->metaObject()->className());
            for (QQuickItem* parent = item->parentItem(); parent != nullptr; parent = parent->parentItem())
                if (!parent->objectName().isEmpty()) {
                    where += QStringLiteral(" in ") + parent->objectName();
                    break;
                }
            found.push_back(where.toStdString());
        }
    }
    // A dialog (a popup's own item, or the view inside it that stands for
    // it) says what it asks.
    if (item->inherits("QQuickPopupItem")) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        const bool named = accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty();
        if (!named && !namedDialogInside(item))
            found.push_back("a dialog without a name");
    }
    for (QQuickItem* child : item->childItems())
        unnamedControls(child, found);
}

// Every text a screen reader can read in the accessible tree below `node`:
// names, descriptions, values and the text of text objects.
void readableTexts(QAccessibleInterface* node, std::set<QString>& texts)
{
    if (node == nullptr || node->state().invisible)
        return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        const QString text = node->text(kind).simplified();
        if (!text.isEmpty())
            texts.insert(text);
    }
    if (QAccessibleTextInterface* text = node->textInterface())
        texts.insert(text->text(0, text->characterCount()).simplified());
    for (int index = 0; index < node->childCount(); ++index)
        readableTexts(node->child(index), texts);
}

// The visible texts under `item` that no accessible object reads out.
void unreadableTexts(QQuickItem* item, const std::set<QString>& readable, std::vector<std::string>& found)
{
    if (item == nullptr || !item->isVisible() || item->opacity() == 0)
        return;
    // A named control reads as its name; its label may say it shorter.
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role role = accessible->role();
        const bool control = role == QAccessible::Button || role == QAccessible::CheckBox
            || role == QAccessible::RadioButton || role == QAccessible::Link || role == QAccessible::PageTab;
        if (control && !accessible->text(QAccessible::Name).trimmed().isEmpty())
            return;
    }
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const QString text = item->property("text").toString().simplified();
        const bool read = text.isEmpty() || std::any_of(readable.begin(), readable.end(), [&](const QString& entry) {
            return entry.contains(text);
        });
        if (!read)
            found.push_back(text.toStdString());
    }
    for (QQuickItem* child : item->childItems())
        unreadableTexts(child, readable, found);
}

struct AccessibleWalkCase {
    const char* name;
    std::function<void(fixtures::ShellOnFakes&)> prepare;
};

TEST(ShellUseOffscreenTest, EveryControlOfEveryPanelHasAnAccessibleName)
{
    const auto history = [](fixtures::ShellOnFakes& shell) {
        SavedState state;
        for (int i = 0; i < 3; ++i) {
            Activity activity = fixtures::screenshotObservation("obs-" + std::to_string(i), -60.0 * (3 - i), 20);
            state.recordObservation(activity, true, false, fixtures::screenshotEpoch);
        }
        AnalysisResult result;
        AnalysisDiagnostic diagnostic;
        diagnostic.stage = "Saved observations";
        diagnostic.proposed = {fixtures::plainSuggestion("P", "A proposal")};
        result.diagnostics = std::vector<AnalysisDiagnostic>{diagnostic};
        result.opportunities = {fixtures::checkedSuggestion("A", "Copy enquiries")};
        state.result = result;
        state.analysisVersion = AppModel::resultVersionWithoutTaskMemory;
        shell.platform.openStore()->save(state);
        shell.launch();
    };
    const AccessibleWalkCase cases[] = {
        {"dashboard", [](fixtures::ShellOnFakes& shell) { shell.launch(); }},
        {"example workspace",
            [](fixtures::ShellOnFakes& shell) {
                shell.launch();
                shell.model().setIsDemo(true);
            }},
        {"a published workflow", history},
        {"Activity",
            [&history](fixtures::ShellOnFakes& shell) {
                history(shell);
                shell.delegate->dashboard()->openPanel(QStringLiteral("Activity"));
            }},
        {"Settings",
            [](fixtures::ShellOnFakes& shell) {
                shell.launch();
                shell.delegate->dashboard()->openPanel(QStringLiteral("Settings"));
            }},
        {"Diagnostics",
            [&history](fixtures::ShellOnFakes& shell) {
                history(shell);
                shell.delegate->dashboard()->openPanel(QStringLiteral("Diagnostics"));
            }},
        {"review sheet",
            [&history](fixtures::ShellOnFakes& shell) {
                history(shell);
                shell.delegate->dashboard()->setPendingAnalysis(shell.model().analysisInput());
            }},
        {"delete confirmation",
            [](fixtures::ShellOnFakes& shell) {
                shell.launch();
                shell.delegate->dashboard()->setShowClear(true);
            }},
        {"alert",
            [](fixtures::ShellOnFakes& shell) {
                shell.launch();
                shell.model().setError("Something went wrong.");
            }},
    };
    QAccessible::setActive(true);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fixtures::ShellOnFakes shell;
        entry.prepare(shell);
        shell.resizeContent(1180, 760);
        shell.platform.settle(shell.model());
        shell.settle();
        std::vector<std::string> unnamed;
        unnamedControls(shell.window().contentItem(), unnamed);
        for (const std::string& control : unnamed)
            ADD_FAILURE() << "a control without a name: " << control;

        // What is on screen is read out too: the open panel's texts, or
        // the whole window's when no panel covers it.
        std::set<QString> readable;
        readableTexts(QAccessible::queryAccessibleInterface(&shell.window()), readable);
        QQuickItem* card = fixtures::ShellOnFakes::itemNamed(shell.window().contentItem(), QStringLiteral("utilityCard"));
        std::vector<std::string> unread;
        unreadableTexts(card && card->isVisible() ? card : shell.window().contentItem(), readable, unread);
        for (const std::string& text : unread)
            ADD_FAILURE() << "a text a screen reader cannot read: " << text;
    }
    QAccessible::setActive(false);
}

NetworkError unreachableServer()
{
    const auto kind = NetworkError::Kind::cannotFindHost;
    return NetworkError(kind, 6, NetworkError::describe(kind, "api.openai.com"), "api.openai.com");
}

// A first start: the card says what is observed, where it stays, how to
// pause and what suggestions need; its action opens the key's field, and
// "Got it" puts it away for good.
TEST(ShellUseOffscreenTest, TheFirstStartCardSaysWhatComesAndGoesForGood)
{
    fixtures::ShellOnFakes shell;
    shell.showFirstStartCard();
    shell.launch();
    shell.resizeContent(1180, 760);
    QQuickItem* card = fixtures::ShellOnFakes::itemNamed(shell.window().contentItem(), QStringLiteral("firstStartCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    const auto texts = fixtures::ShellOnFakes::textsUnder(card);
    for (const std::string& text : {std::string(FirstStartPresenter::title), std::string(FirstStartPresenter::observed),
             std::string(FirstStartPresenter::kept), std::string(FirstStartPresenter::pausing),
             FirstStartPresenter::suggestionsNeed(false, false, true)})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    // Clear of the sidebar and the workflow list.
    EXPECT_GE(card->mapToScene(QPointF(0, 0)).x(), 172 + 200);

    QQuickItem* addKey = fixtures::ShellOnFakes::findAccessible(card, QStringLiteral("Add API key"));
    ASSERT_NE(addKey, nullptr);
    QMetaObject::invokeMethod(addKey, "clicked");
    shell.settle();
    shell.settle();
    EXPECT_EQ(shell.delegate->dashboard()->utility(), UtilityPanel::settings);
    // The key's field is the one password field; a screen reader's name of
    // a password field is not to be relied on here.
    QQuickItem* focused = shell.window().activeFocusItem();
    ASSERT_NE(focused, nullptr);
    constexpr int passwordEcho = 2; // TextInput.Password
    EXPECT_EQ(focused->property("echoMode").toInt(), passwordEcho) << "the key field has the keyboard";
    shell.delegate->dashboard()->closePanel();
    shell.settle();

    QQuickItem* gotIt = fixtures::ShellOnFakes::findAccessible(card, QStringLiteral("Got it"));
    ASSERT_NE(gotIt, nullptr);
    QMetaObject::invokeMethod(gotIt, "clicked");
    shell.settle();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(shell.platform.settings.readBool(FirstStartPresenter::dismissedKey), std::optional<bool>(true));
}

// Pictures for people, not checks: every panel at two common screen sizes,
// under artefacts/screens in the build folder. Run by `make screenshots`
// only (disabled in `make test`).
TEST(ShellScreens, DISABLED_EveryPanelAtTwoScreenSizes)
{
    const std::filesystem::path folder = std::filesystem::path(SKEINWELL_ARTEFACTS) / "screens";
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::function<void(fixtures::ShellOnFakes&)> open;
    } panels[] = {
        {"dashboard", [](fixtures::ShellOnFakes&) {}},
        {"example", [](fixtures::ShellOnFakes& shell) { shell.model().setIsDemo(true); }},
        {"activity",
            [](fixtures::ShellOnFakes& shell) { shell.delegate->dashboard()->openPanel(QStringLiteral("Activity")); }},
        {"settings",
            [](fixtures::ShellOnFakes& shell) { shell.delegate->dashboard()->openPanel(QStringLiteral("Settings")); }},
        {"diagnostics",
            [](fixtures::ShellOnFakes& shell) {
                shell.delegate->dashboard()->openPanel(QStringLiteral("Diagnostics"));
            }},
        {"review",
            [](fixtures::ShellOnFakes& shell) {
                shell.delegate->dashboard()->setPendingAnalysis(shell.model().analysisInput());
            }},
        {"delete-history", [](fixtures::ShellOnFakes& shell) { shell.delegate->dashboard()->setShowClear(true); }},
        {"alert", [](fixtures::ShellOnFakes& shell) { shell.model().setError("The review could not start."); }},
        {"first-start", [](fixtures::ShellOnFakes&) {}},
        {"alert-unreachable-server",
            [](fixtures::ShellOnFakes& shell) {
                shell.model().setError(NetworkError::describe(NetworkError::Kind::cannotFindHost, "api.openai.com"));
            }},
        {"review-waiting",
            [](fixtures::ShellOnFakes& shell) {
                shell.platform.startWatching(shell.model());
                shell.model().handleBackgroundFailure(std::make_exception_ptr(unreachableServer()), "review");
            }},
        {"settings-review-recovery",
            [](fixtures::ShellOnFakes& shell) {
                shell.platform.startWatching(shell.model());
                SavedState state = shell.model().state();
                state.backgroundFailureCount = 4;
                shell.model().setState(std::move(state));
                shell.model().handleBackgroundFailure(std::make_exception_ptr(unreachableServer()), "review");
                shell.delegate->dashboard()->openSettingsAt(QStringLiteral("automaticReview"));
            }},
    };
    const QSize screens[] = {{1280, 800}, {1920, 1080}};
    for (const auto& panel : panels) {
        for (const QSize& screen : screens) {
            fixtures::ShellOnFakes shell;
            if (std::string_view(panel.name) == "first-start")
                shell.showFirstStartCard();
            // The failure pictures need the AI ready: an own key saved.
            if (std::string_view(panel.name).starts_with("review-") || std::string_view(panel.name).starts_with("settings-"))
                shell.platform.settings.writeBool(AppModel::keyIsSavedKey, true);
            SavedState state;
            for (int i = 0; i < 12; ++i)
                state.recordObservation(
                    fixtures::screenshotObservation("obs-" + std::to_string(i), -60.0 * (12 - i), 20), true, false,
                    fixtures::screenshotEpoch);
            shell.platform.openStore()->save(state);
            shell.launch();
            // The window as placed on that screen, title bar included.
            const WindowPlacement placement = WindowPlacement::onScreen(
                QSize(1180, 788), QSize(1040, 648), QRect(QPoint(0, 0), screen), WindowPlacement::assumedFrame);
            shell.window().resize(placement.geometry.size());
            panel.open(shell);
            shell.platform.settle(shell.model());
            const QImage picture = shell.picture();
            const std::string name = std::string(panel.name) + "-" + std::to_string(screen.width()) + "x"
                + std::to_string(screen.height()) + ".png";
            EXPECT_TRUE(picture.save(QString::fromStdString((folder / name).string()))) << name;
        }
    }
}

} // namespace
} // namespace skeinwell
