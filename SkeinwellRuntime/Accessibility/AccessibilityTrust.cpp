#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"

#include <gio/gio.h>

namespace skeinwell::AccessibilityTrust {

namespace {

constexpr int busCallMilliseconds = 1000;
constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";

// A GVariant reply, released with its scope.
struct BusReply {
    GVariant* value = nullptr;
    ~BusReply()
    {
        if (value)
            g_variant_unref(value);
    }
};

GVariant* callLauncher(GDBusConnection* session, const char* interface, const char* method, GVariant* arguments,
    const GVariantType* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session, launcherName, launcherPath, interface, method, arguments,
        replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START, busCallMilliseconds, nullptr, &error);
    if (error)
        g_error_free(error);
    return reply;
}

void enable(GDBusConnection* session)
{
    BusReply reply{callLauncher(session, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr)};
}

bool isEnabled(GDBusConnection* session)
{
    BusReply reply{callLauncher(session, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"))};
    if (!reply.value)
        return false;
    BusReply inner{g_variant_get_child_value(reply.value, 0)};
    BusReply flag{g_variant_get_variant(inner.value)};
    return g_variant_is_of_type(flag.value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(flag.value);
}

// The accessibility bus itself answers a connection.
bool isReachable(GDBusConnection* session)
{
    BusReply reply{callLauncher(session, "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"))};
    if (!reply.value)
        return false;
    const gchar* address = nullptr;
    g_variant_get(reply.value, "(&s)", &address);
    if (!address || !*address)
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return false;
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return true;
}

} // namespace

bool isTrusted(bool prompt)
{
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) {
        g_error_free(error);
        return false;
    }
    if (prompt)
        enable(session);
    const bool trusted = isEnabled(session) && isReachable(session);
    g_object_unref(session);
    return trusted;
}

} // namespace skeinwell::AccessibilityTrust
