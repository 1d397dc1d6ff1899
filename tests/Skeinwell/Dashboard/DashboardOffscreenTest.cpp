#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QImage>
#include <QWindow>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/App/WindowCloseGuard.hpp"
#include "tests/Support/ShellFixtures.hpp"

namespace skeinwell {
namespace {

bool containsText(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

CaptureAccessError deniedScreenAccess() { return CaptureAccessError("xcb", 2, true, "not an X11 session"); }

// A hold on automatic review until tomorrow, as the model will report it.
DashboardModelAccess holdUntilTomorrow(fixtures::AppModelPlatform& platform)
{
    DashboardModelAccess access = DashboardModelAccess::ofModel();
    access.automaticReviewHold = [&platform](const AppModel&) {
        BackgroundReviewHold hold;
        hold.message = "Automatic review resumes tomorrow.";
        hold.retryAt = platform.clock.now() + 86400;
        return std::optional<BackgroundReviewHold>(hold);
    };
    return access;
}

struct DashboardCase {
    const char* name;
    // Prepares the fakes and launches the shell.
    std::function<void(fixtures::ShellOnFakes&)> launch;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
};

TEST(DashboardOffscreenTest, EachStateDrawsOnTheCanvasAtTheStartAndSmallestSizes)
{
    const DashboardCase cases[] = {
        {"empty",
            [](fixtures::ShellOnFakes& shell) {
                shell.platform.desktop.setAccessError(deniedScreenAccess());
                shell.launch();
            },
            {"Tavrin", "Paused", "Check screen access", "Activity", "Settings", "Edit"},
            {"EXAMPLE DATA", "Sign in", "Account"}},
        {"example-data",
            [](fixtures::ShellOnFakes& shell) {
                shell.launch();
                shell.model().setIsDemo(true);
            },
            {"EXAMPLE DATA", "Exit preview"}, {"Paused", "Check screen access"}},
        {"running-with-message",
            [](fixtures::ShellOnFakes& shell) {
                shell.platform.settings.writeBool(AppModel::keyIsSavedKey, true);
                shell.launch({}, holdUntilTomorrow(shell.platform));
                shell.platform.startWatching(shell.model());
            },
            {"Active"}, {"Paused", "Check screen access"}},
        {"included-ai-signed-out",
            [](fixtures::ShellOnFakes& shell) {
                BundleInfo bundle;
                bundle.aiServiceURL = "";
                shell.launch(bundle);
            },
            {"Sign in", "Account"}, {}},
    };
    const struct {
        int width;
        int height;
    } sizes[] = {{1180, 760}, {1040, 620}};
    for (const auto& entry : cases) {
        fixtures::ShellOnFakes shell;
        entry.launch(shell);
        for (const auto& size : sizes) {
            const std::string name = std::string("dashboard-") + entry.name + "-" + std::to_string(size.width) + "x"
                + std::to_string(size.height);
            SCOPED_TRACE(name);
            shell.resizeContent(size.width, size.height);
            const QImage picture = shell.picture();
            ASSERT_FALSE(picture.isNull());
            picture.save(QString::fromStdString((fixtures::viewPictureFolder() / (name + ".png")).string()));
            // Below the sidebar's controls: the window's own background.
            const int menuBar = shell.window().property("menuBarHeight").toInt();
            EXPECT_EQ(picture.height(), menuBar + size.height);
            EXPECT_EQ(picture.pixelColor(4, menuBar + size.height - 4), QColor(12, 13, 15));

            const auto texts = shell.visibleTexts();
            for (const auto& text : entry.shown)
                EXPECT_TRUE(containsText(texts, text)) << text;
            for (const auto& text : entry.absent)
                EXPECT_FALSE(containsText(texts, text)) << text;
        }
    }
}

TEST(DashboardOffscreenTest, TheKeyboardReachesTheNavigationRowsAndReturnOpensTheirPanel)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    QQuickItem* activity = shell.accessibleItem(QStringLiteral("Activity"));
    QQuickItem* settings = shell.accessibleItem(QStringLiteral("Settings"));
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(settings, nullptr);

    ASSERT_TRUE(fixtures::activateWindow(shell.window()));

    for (int step = 0; step < 10 && !activity->hasActiveFocus(); ++step)
        shell.press(Qt::Key_Tab);
    ASSERT_TRUE(activity->hasActiveFocus());
    shell.press(Qt::Key_Tab);
    EXPECT_TRUE(settings->hasActiveFocus());
    shell.press(Qt::Key_Return);
    EXPECT_EQ(shell.delegate->dashboard()->utility(), UtilityPanel::settings);
    EXPECT_EQ(shell.model().selectedTab(), "Settings");
}

TEST(DashboardOffscreenTest, ControlsAreNamedForAssistiveTechnology)
{
    fixtures::ShellOnFakes shell;
    shell.platform.desktop.setAccessError(deniedScreenAccess());
    BundleInfo bundle;
    bundle.aiServiceURL = "";
    shell.launch(bundle);
    shell.resizeContent(1180, 760);
    for (const char* name : {"Tavrin", "Activity", "Settings", "Your account", "Check screen access", "Sign in"})
        EXPECT_NE(shell.accessibleItem(QString::fromUtf8(name)), nullptr) << name;

    // An alert's message is read out too, not only its title and "OK".
    const QString message = QStringLiteral("Observation paused: the history could not be saved.");
    shell.model().setError(message.toStdString());
    shell.settle();
    QQuickItem* shown = shell.accessibleItem(message);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->role(), QAccessible::StaticText);
}

TEST(DashboardOffscreenTest, TheEditMenuActsOnTheFocusedTextWhoseOwnKeysActOnce)
{
    fixtures::ShellOnFakes shell;
    shell.launch();
    shell.resizeContent(1180, 760);
    QQmlComponent component(qmlEngine(shell.window().contentItem()));
    component.setData("import QtQuick.Controls.Basic\nTextField { width: 200 }", QUrl());
    std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(field, nullptr) << component.errorString().toStdString();
    field->setParentItem(shell.window().contentItem());
    ASSERT_TRUE(fixtures::activateWindow(shell.window()));
    field->forceActiveFocus();
    shell.settle();
    ASSERT_TRUE(field->hasActiveFocus());

    QGuiApplication::clipboard()->setText(QStringLiteral("invoice"));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QKeyEvent pasted(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::sendEvent(&shell.window(), &paste);
    QCoreApplication::sendEvent(&shell.window(), &pasted);
    shell.settle();
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("invoice"));

    // "Select All" from the menu, as when the menu opened over the field.
    QObject* menuBar = shell.window().property("menuBar").value<QObject*>();
    ASSERT_NE(menuBar, nullptr);
    QMetaObject::invokeMethod(menuBar, "rememberFocus");
    QMetaObject::invokeMethod(menuBar, "editFocusedText", Q_ARG(QVariant, QStringLiteral("selectAll")));
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("invoice"));
    field.reset();
}

TEST(DashboardOffscreenTest, ClosingTheWindowHidesItWithATrayAndMinimisesItWithout)
{
    fixtures::startShellApplication();
    bool trayAvailable = true;
    QWindow window;
    window.resize(200, 100);
    WindowCloseGuard guard(window, [&] { return trayAvailable; });

    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());

    // A tray host that went away meanwhile is noticed at the next close.
    trayAvailable = false;
    window.show();
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMinimized));
}

} // namespace
} // namespace skeinwell
