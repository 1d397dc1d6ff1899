#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

constexpr const char* launcherInterfaces = R"(<node>
  <interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
  <interface name="org.a11y.Status"><property name="IsEnabled" type="b" access="readwrite"/></interface>
</node>)";

// A session bus of its own (a real dbus-daemon) on which a stand-in for the
// desktop's accessibility launcher answers from a thread of its own: switched
// on or off, and handing out the address it is given.
class LauncherBus {
public:
    LauncherBus(bool enabled, std::string accessibilityAddress)
        : m_bus(g_test_dbus_new(G_TEST_DBUS_NONE)), m_enabled(enabled), m_address(std::move(accessibilityAddress))
    {
        if (const char* outer = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_outerSession = outer;
        g_test_dbus_up(m_bus);
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_launcher = connect();
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(launcherInterfaces, nullptr);
        static const GDBusInterfaceVTable vtable{answerCall, answerProperty, nullptr, {}};
        g_main_context_push_thread_default(m_context);
        for (GDBusInterfaceInfo** interface = node->interfaces; *interface; ++interface)
            g_dbus_connection_register_object(m_launcher, "/org/a11y/bus", *interface, &vtable, this, nullptr, nullptr);
        g_main_context_pop_thread_default(m_context);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(m_launcher, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.a11y.Bus", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_NE(owned, nullptr);
        if (owned)
            g_variant_unref(owned);
        m_serving = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            g_main_loop_run(m_loop);
            g_main_context_pop_thread_default(m_context);
        });
        m_session = connect();
    }
    ~LauncherBus()
    {
        g_object_unref(m_session);
        g_main_loop_quit(m_loop);
        m_serving.join();
        g_object_unref(m_launcher);
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
        g_test_dbus_down(m_bus);
        g_object_unref(m_bus);
        // The daemon's start set the process's session bus to itself.
        if (m_outerSession)
            g_setenv("DBUS_SESSION_BUS_ADDRESS", m_outerSession->c_str(), TRUE);
    }
    LauncherBus(const LauncherBus&) = delete;
    LauncherBus& operator=(const LauncherBus&) = delete;

    // What the application would use as its session bus.
    GDBusConnection* session() const { return m_session; }
    std::string address() const { return g_test_dbus_get_bus_address(m_bus); }

private:
    GDBusConnection* connect() const
    {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(m_bus),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        EXPECT_NE(connection, nullptr);
        return connection;
    }

    static void answerCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
        GDBusMethodInvocation* invocation, gpointer data)
    {
        const auto& bus = *static_cast<LauncherBus*>(data);
        const std::string address = bus.m_address.empty() ? bus.address() : bus.m_address;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", address.c_str()));
    }

    static GVariant* answerProperty(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer data)
    {
        return g_variant_new_boolean(static_cast<LauncherBus*>(data)->m_enabled);
    }

    GTestDBus* m_bus;
    std::optional<std::string> m_outerSession;
    bool m_enabled;
    // Empty: the launcher's own bus, which answers.
    std::string m_address;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_launcher = nullptr;
    GDBusConnection* m_session = nullptr;
    std::thread m_serving;
};

// A socket that takes connections into its backlog and never reads a byte:
// a bus that hangs.
class SilentSocket {
public:
    explicit SilentSocket(const std::filesystem::path& path) : m_path(path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(m_fd, 8), 0);
    }
    ~SilentSocket() { close(m_fd); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    std::string address() const { return "unix:path=" + m_path.string(); }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

TEST(AccessibilityTrustTest, trustedOnlyWhenSwitchedOnAndTheBusAnswers)
{
    const fixtures::TemporaryFolder folder{"skeinwell-trust"};
    const SilentSocket silent(folder.path() / "silent");
    struct Case {
        std::string name;
        bool enabled;
        std::string address;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"switchedOnAndAnswering", true, "", true},
        {"switchedOff", false, "", false},
        // Before the bound, the check waited here for ever.
        {"switchedOnButTheBusNeverAnswers", true, silent.address(), false},
        {"switchedOnButNoBusThere", true, "unix:path=" + (folder.path() / "absent").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LauncherBus bus(c.enabled, c.address);
        EXPECT_EQ(AccessibilityTrust::isTrusted(bus.session(), false), c.trusted);
    }
}

} // namespace
} // namespace skeinwell
