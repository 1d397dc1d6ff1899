#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <xcb/xcb.h>

#include "SkeinwellRuntime/Session/LogindSessionMonitor.hpp"
#include "SkeinwellRuntime/Session/QtMainExecutor.hpp"
#include "tests/Support/RenderedText.hpp"

namespace skeinwell {
namespace {

constexpr const char* fakeSessionPath = "/org/freedesktop/login1/session/_31";

// logind's two calls the monitor makes, answered on the session bus: the
// session of any process is session "31".
class FakeLogindObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("GetSessionByPID"))
            return false;
        ++sessionQueries;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(fakeSessionPath))));
        return true;
    }
    int sessionQueries = 0;
};

bool pumpEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class LogindSessionMonitorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::ensureRenderingApplication();
        ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "runs inside the test session";
        bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/login1", &logind, QDBusConnection::SubPath));
    }
    void TearDown() override
    {
        bus.unregisterObject("/org/freedesktop/login1", QDBusConnection::UnregisterTree);
        bus.unregisterService("org.freedesktop.login1");
    }

    std::unique_ptr<LogindSessionMonitor> startMonitor()
    {
        return std::make_unique<LogindSessionMonitor>(
            LogindSessionMonitor::Options{std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::nullopt}, main,
            [this](SessionChange change) { changes.push_back(change); });
    }

    void emitPrepareForSleep(bool sleeping)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << sleeping;
        bus.send(signal);
    }
    void emitActive(bool active)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(fakeSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << QStringLiteral("org.freedesktop.login1.Session")
               << QVariantMap{{QStringLiteral("Active"), active}, {QStringLiteral("State"), QStringLiteral("online")}}
               << QStringList();
        bus.send(signal);
    }
    // Sends until the change arrives: a subscription made just before may
    // not be in place at the bus yet.
    bool arrives(SessionChange expected, const std::function<void()>& send)
    {
        changes.clear();
        return pumpEventsUntil([&] {
            if (std::ranges::find(changes, expected) != changes.end())
                return true;
            send();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return false;
        });
    }

    QDBusConnection bus{QString()};
    FakeLogindObject logind;
    QtMainExecutor main;
    std::vector<SessionChange> changes;
};

TEST_F(LogindSessionMonitorX11Test, LogindSleepAndUserSwitchingBecomeSessionChanges)
{
    auto monitor = startMonitor();
    ASSERT_TRUE(pumpEventsUntil([&] { return logind.sessionQueries == 1; })) << "asks for its own session";
    EXPECT_TRUE(arrives(SessionChange::willSleep, [&] { emitPrepareForSleep(true); }));
    EXPECT_TRUE(arrives(SessionChange::didWake, [&] { emitPrepareForSleep(false); }));
    EXPECT_TRUE(arrives(SessionChange::sessionDidResignActive, [&] { emitActive(false); }));
    EXPECT_TRUE(arrives(SessionChange::sessionDidBecomeActive, [&] { emitActive(true); }));

    monitor->stop();
    changes.clear();
    emitPrepareForSleep(true);
    emitActive(false);
    pumpEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(changes.empty()) << "nothing after stop";
}

TEST_F(LogindSessionMonitorX11Test, TheScreenSaverBlanksAndWakesTheScreens)
{
    auto monitor = startMonitor();
    xcb_connection_t* display = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(display), 0);
    EXPECT_TRUE(arrives(SessionChange::screensDidSleep, [&] {
        xcb_force_screen_saver(display, XCB_SCREEN_SAVER_ACTIVE);
        xcb_flush(display);
    }));
    EXPECT_TRUE(arrives(SessionChange::screensDidWake, [&] {
        xcb_force_screen_saver(display, XCB_SCREEN_SAVER_RESET);
        xcb_flush(display);
    }));
    xcb_disconnect(display);
}

TEST(LogindSessionMonitorWithoutServicesTest, NoBusAndNoDisplayGiveNoChangesAndNoError)
{
    fixtures::ensureRenderingApplication();
    QtMainExecutor main;
    std::vector<SessionChange> changes;
    LogindSessionMonitor monitor(LogindSessionMonitor::Options{"unix:path=/nonexistent/bus", ":999"}, main,
        [&](SessionChange change) { changes.push_back(change); });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(changes.empty());
    monitor.stop();
    monitor.stop();
}

} // namespace
} // namespace skeinwell
