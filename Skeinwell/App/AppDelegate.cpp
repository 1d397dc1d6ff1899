#include "Skeinwell/App/AppDelegate.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/App/ScreenshotFileDialog.hpp"
#include "Skeinwell/Components/ScreenshotImageProvider.hpp"
#include "Skeinwell/App/ShellEngine.hpp"
#include "Skeinwell/App/ShellLifecycle.hpp"
#include "Skeinwell/Dashboard/SidebarPresenter.hpp"
#include "Skeinwell/App/StatusItemPresenter.hpp"
#include "Skeinwell/App/WindowCloseGuard.hpp"
#include "Skeinwell/App/WindowPlacement.hpp"
#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

namespace {

QString delegateText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon statusIcon(bool observing)
{
    return QIcon(QStringLiteral(":/qt/qml/Skeinwell/tray/") + delegateText(StatusItemPresenter::symbol(observing))
        + QStringLiteral(".svg"));
}

} // namespace

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

AppDelegate::~AppDelegate()
{
    // The views go before the model they read.
    if (m_model)
        m_model->screenshotPicker = nullptr;
    m_screenshotPicker.reset();
    m_closeGuard.reset();
    m_engine.reset();
    m_statusItem.reset();
    m_sidebar.reset();
    m_dashboard.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The options go to the model whole: a launch read among them is the
    // model's to keep or drop.
    m_model = std::make_unique<AppModel>(m_environment.platform, m_environment.store, std::move(m_environment.options));
    QPointer<AppDelegate> delegate(this);
    m_model->restartApp = [delegate] {
        if (delegate)
            delegate->restart();
    };
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    if (m_environment.showStatusItem)
        installStatusItem();
    updateStatus(false);
    if (m_statusItem)
        m_statusItem->show();
    m_subscriptions.push_back(connect(m_model.get(), &AppModel::isWatchingChanged, this, &AppDelegate::updateStatus));
    updateStatus(m_model->isWatching());
    createWindow();
    openWindow();
    m_model->startOnLaunch();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated || !m_model)
        return;
    m_terminated = true;
    ShellLifecycle::prepareToQuit(*m_model);
}

void AppDelegate::installStatusItem()
{
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->setPalette(ShellEngine::widgetPalette());
    QAction* open = m_statusMenu->addAction(QStringLiteral("Open Tavrin"), this, &AppDelegate::openWindow);
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    // Pausing for private work should not need the window: the tray offers
    // what Settings' observation button does, with its label.
    m_observationAction = m_statusMenu->addAction(QString(), this, [this] {
        if (m_sidebar && m_sidebar->observationEnabled())
            m_sidebar->toggleObservation();
    });
    m_statusMenu->addSeparator();
    QAction* settings = m_statusMenu->addAction(QStringLiteral("Settings…"), this, &AppDelegate::openSettings);
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    QAction* quit = m_statusMenu->addAction(QStringLiteral("Quit Tavrin"), this, &AppDelegate::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setContextMenu(m_statusMenu.get());
    // A left click opens the same menu, where the pointer is.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_statusMenu->popup(QCursor::pos());
    });
}

void AppDelegate::updateStatus(bool observing)
{
    if (!m_statusItem)
        return;
    m_statusItem->setIcon(statusIcon(observing));
    m_statusItem->setToolTip(delegateText(StatusItemPresenter::tooltip(observing)));
}

void AppDelegate::updateObservationAction()
{
    m_observationAction->setText(delegateText(m_sidebar->observationLabel()));
    m_observationAction->setEnabled(m_sidebar->observationEnabled());
}

void AppDelegate::createWindow()
{
    m_dashboard = std::make_unique<DashboardState>(*m_model, m_environment.access);
    m_sidebar = std::make_unique<SidebarPresenter>(*m_model, m_environment.access,
        SidebarPresenter::Environment{m_environment.platform.main, m_environment.platform.clock,
            m_environment.platform.localeID, m_environment.platform.timeZoneID});
    if (m_observationAction) {
        connect(m_sidebar.get(), &SidebarPresenter::changed, this, &AppDelegate::updateObservationAction);
        updateObservationAction();
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    ShellEngine::prepare(*m_engine);
    ScreenshotImageProvider::install(*m_engine, *m_model);
    m_engine->setInitialProperties({
        {QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model.get())},
        {QStringLiteral("dashboard"), QVariant::fromValue<QObject*>(m_dashboard.get())},
        {QStringLiteral("sidebar"), QVariant::fromValue<QObject*>(m_sidebar.get())},
        {QStringLiteral("shell"), QVariant::fromValue<QObject*>(this)},
    });
    m_engine->load(ShellEngine::mainWindowSource());
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window)
        qFatal("The main window's QML did not load");
    m_closeGuard = std::make_unique<WindowCloseGuard>(*m_window, m_environment.trayAvailable);
    m_screenshotPicker = std::make_unique<ScreenshotFileDialog>(m_window);
    m_model->screenshotPicker = m_screenshotPicker.get();
    placeWindow();
}

void AppDelegate::placeWindow()
{
    // The window's own sizes, as the view sets them, are what it prefers.
    const QSize preferred = m_window->size();
    const QSize minimum = m_window->minimumSize();
    WindowPlacement::fit(*m_window, preferred, minimum);
    // The frame is known once the window manager has drawn it: a window
    // whose real frame leaves the screen is placed again with it.
    connect(
        m_window, &QWindow::visibilityChanged, this,
        [this, preferred, minimum](QWindow::Visibility visibility) {
            if (visibility != QWindow::Hidden && m_window && WindowPlacement::overflows(*m_window))
                WindowPlacement::fit(*m_window, preferred, minimum);
        },
        Qt::SingleShotConnection);
}

void AppDelegate::openWindow()
{
    if (!m_window)
        return;
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void AppDelegate::openSettings()
{
    if (m_model)
        m_model->setSelectedTab("Settings");
    openWindow();
}

void AppDelegate::quit() { m_environment.quitApplication(); }

void AppDelegate::restart()
{
    ShellLifecycle::restart(*m_model, m_environment.spawnReplacement, [this] { quit(); });
}

} // namespace skeinwell
