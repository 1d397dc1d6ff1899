#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "SkeinwellRuntime/Session/SessionMonitor.hpp"

class QSocketNotifier;

namespace skeinwell {

class XcbConnection;

// Follows the owner's session: sleep and wake from logind's PrepareForSleep,
// user switching from the Active property of this process's logind session,
// and the screens blanking and coming back from the X screen saver
// extension's notify events on a connection of its own. Lives on the GUI
// thread and posts each change through the executor. Without a bus, a
// logind, a session of this process or a display, the matching changes
// never come; nothing fails.
class LogindSessionMonitor final : public QObject, public SessionMonitor {
    Q_OBJECT

public:
    struct Options {
        // The bus logind answers on; none for the system bus.
        std::optional<std::string> busAddress;
        // The X display; none for DISPLAY.
        std::optional<std::string> displayName;
    };

    LogindSessionMonitor(Options options, MainExecutor& main, SessionChangeHandler handler);
    ~LogindSessionMonitor() override;
    LogindSessionMonitor(const LogindSessionMonitor&) = delete;
    LogindSessionMonitor& operator=(const LogindSessionMonitor&) = delete;

    void stop() override;

    // Starts monitors of this machine's system bus and display.
    static SessionMonitorStarter systemStarter();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void watchLogind(const std::optional<std::string>& busAddress);
    void watchSession(const QString& path);
    void watchScreens(const std::optional<std::string>& displayName);
    void readScreenEvents();
    void report(SessionChange change);

    struct Delivery;
    MainExecutor& m_main;
    std::shared_ptr<Delivery> m_delivery;
    QString m_busName;
    bool m_busConnected = false;
    std::unique_ptr<XcbConnection> m_display;
    std::unique_ptr<QSocketNotifier> m_screens;
    std::uint8_t m_screenSaverNotify = 0;
};

} // namespace skeinwell
