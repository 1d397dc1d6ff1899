#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

class QAction;
class QMenu;
class QQmlApplicationEngine;
class QSystemTrayIcon;

namespace skeinwell {

class DashboardState;
class LocalStore;
class ScreenshotFileDialog;
class SidebarPresenter;
class WindowCloseGuard;

// The shell around the one model: it creates the model, the tray icon with
// its menu and the main window with its dashboard and menu bar, and starts
// observing once the window is on screen. It also quits and restarts the
// application, saving the model's state on the way out.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // Everything the delegate uses of the outside world.
    struct Environment {
        AppModel::Platform platform;
        // The history scope the model starts with; none: the model opens
        // the scope of its service and account.
        std::shared_ptr<LocalStore> store;
        AppModel::Options options;
        DashboardModelAccess access = DashboardModelAccess::ofModel();
        // Asked at every close of the main window.
        std::function<bool()> trayAvailable;
        // Starts the copy that replaces this one; throws when it cannot.
        std::function<void()> spawnReplacement;
        // Ends the application's event loop.
        std::function<void()> quitApplication;
        // Without a tray icon (tests of the window alone).
        bool showStatusItem = true;
    };

    explicit AppDelegate(Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the shell: model, restart hook, tray icon and menu, status,
    // the main window (with its menu bar) on screen, then observation.
    void applicationDidFinishLaunching();
    // On the way out, once: pauses without recording a user pause, cancels
    // the running analysis and saves the state.
    void applicationWillTerminate();

    AppModel* model() const { return m_model.get(); }
    QQuickWindow* window() const { return m_window; }
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    DashboardState* dashboard() const { return m_dashboard.get(); }

    // Shows the main window, un-minimised, raised and active.
    Q_INVOKABLE void openWindow();
    // Opens the window with the Settings panel.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();
    // Saves, starts the replacement copy and quits; when the replacement
    // cannot start, says so and keeps running, paused.
    void restart();

private:
    void installStatusItem();
    void updateStatus(bool observing);
    // The tray's pause or start item, as Settings' observation button reads.
    void updateObservationAction();
    void createWindow();
    void placeWindow();

    Environment m_environment;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<DashboardState> m_dashboard;
    std::unique_ptr<SidebarPresenter> m_sidebar;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<WindowCloseGuard> m_closeGuard;
    std::unique_ptr<ScreenshotFileDialog> m_screenshotPicker;
    std::unique_ptr<QMenu> m_statusMenu;
    QAction* m_observationAction = nullptr; // owned by the menu
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::vector<QMetaObject::Connection> m_subscriptions;
    bool m_terminated = false;
};

} // namespace skeinwell
