#include "SkeinwellRuntime/Session/LogindSessionMonitor.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSocketNotifier>
#include <xcb/screensaver.h>

#include "SkeinwellCore/Concurrency/MainExecutor.hpp"
#include "SkeinwellRuntime/Desktop/XcbConnection.hpp"

namespace skeinwell {

namespace {

constexpr const char* logindService = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";
constexpr const char* logindSession = "org.freedesktop.login1.Session";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

} // namespace

struct LogindSessionMonitor::Delivery {
    SessionChangeHandler handler;
    std::atomic<bool> stopped = false;
};

LogindSessionMonitor::LogindSessionMonitor(Options options, MainExecutor& main, SessionChangeHandler handler)
    : m_main(main), m_delivery(new Delivery{std::move(handler), false})
{
    watchLogind(options.busAddress);
    watchScreens(options.displayName);
}

LogindSessionMonitor::~LogindSessionMonitor() { stop(); }

SessionMonitorStarter LogindSessionMonitor::systemStarter()
{
    return [](MainExecutor& main, SessionChangeHandler handler) -> std::unique_ptr<SessionMonitor> {
        return std::make_unique<LogindSessionMonitor>(Options{}, main, std::move(handler));
    };
}

void LogindSessionMonitor::stop()
{
    if (m_delivery->stopped.exchange(true))
        return;
    m_screens.reset();
    m_display.reset();
    if (m_busConnected)
        QDBusConnection::disconnectFromBus(m_busName);
    m_busConnected = false;
}

void LogindSessionMonitor::watchLogind(const std::optional<std::string>& busAddress)
{
    // A connection of our own, so stopping drops every subscription at once.
    m_busName = QStringLiteral("skeinwell-session-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    QDBusConnection bus = busAddress ? QDBusConnection::connectToBus(QString::fromStdString(*busAddress), m_busName)
                                     : QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_busName);
    m_busConnected = true;
    if (!bus.isConnected())
        return;
    bus.connect(
        logindService, logindPath, logindManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, logindPath, logindManager, "GetSessionByPID");
    call << static_cast<quint32>(getpid());
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        finished->deleteLater();
        if (!m_delivery->stopped.load() && reply.isValid())
            watchSession(reply.value().path());
    });
}

void LogindSessionMonitor::watchSession(const QString& path)
{
    QDBusConnection(m_busName).connect(logindService, path, propertiesInterface, QStringLiteral("PropertiesChanged"),
        this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindSessionMonitor::prepareForSleep(bool sleeping)
{
    report(sleeping ? SessionChange::willSleep : SessionChange::didWake);
}

void LogindSessionMonitor::sessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != QLatin1String(logindSession))
        return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active == changed.constEnd())
        return;
    report(active->toBool() ? SessionChange::sessionDidBecomeActive : SessionChange::sessionDidResignActive);
}

void LogindSessionMonitor::watchScreens(const std::optional<std::string>& displayName)
{
    int connectionError = 0;
    m_display = XcbConnection::open(displayName, &connectionError);
    if (!m_display || !m_display->hasScreenSaver()) {
        m_display.reset();
        return;
    }
    xcb_connection_t* connection = m_display->get();
    m_screenSaverNotify = xcb_get_extension_data(connection, &xcb_screensaver_id)->first_event + XCB_SCREENSAVER_NOTIFY;
    xcb_screensaver_select_input(connection, m_display->root(), XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    xcb_flush(connection);
    m_screens = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_screens.get(), &QSocketNotifier::activated, this, [this] { readScreenEvents(); });
    // Events read while the connection was set up wait in its queue.
    readScreenEvents();
}

void LogindSessionMonitor::readScreenEvents()
{
    xcb_connection_t* connection = m_display->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == m_screenSaverNotify) {
            const auto* notify = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event);
            if (notify->state == XCB_SCREENSAVER_STATE_ON)
                report(SessionChange::screensDidSleep);
            else if (notify->state == XCB_SCREENSAVER_STATE_OFF)
                report(SessionChange::screensDidWake);
        }
        std::free(event);
    }
    // A broken connection stays readable: stop listening to it.
    if (m_display->error() != 0)
        m_screens->setEnabled(false);
}

void LogindSessionMonitor::report(SessionChange change)
{
    if (m_delivery->stopped.load())
        return;
    m_main.post([delivery = m_delivery, change] {
        if (!delivery->stopped.load())
            delivery->handler(change);
    });
}

} // namespace skeinwell
