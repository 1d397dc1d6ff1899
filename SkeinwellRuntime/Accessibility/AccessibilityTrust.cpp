#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"

#include <utility>

#include <gio/gio.h>

namespace skeinwell::AccessibilityTrust {

namespace {

constexpr int busCallMilliseconds = 1000;
constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";

// A GVariant reply, released with its scope.
struct BusReply {
    explicit BusReply(GVariant* value) : value(value) {}
    BusReply(BusReply&& other) noexcept
        : value(std::exchange(other.value, nullptr)), launcherAbsent(other.launcherAbsent)
    {
    }
    BusReply& operator=(BusReply&&) = delete;
    ~BusReply()
    {
        if (value)
            g_variant_unref(value);
    }

    GVariant* value = nullptr;
    // No reply because no launcher runs: certain, unlike a call that timed out.
    bool launcherAbsent = false;
};

BusReply callLauncher(GDBusConnection* session, const char* interface, const char* method, GVariant* arguments,
    const GVariantType* replyType)
{
    GError* error = nullptr;
    BusReply reply{g_dbus_connection_call_sync(session, launcherName, launcherPath, interface, method, arguments,
        replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START, busCallMilliseconds, nullptr, &error)};
    if (error) {
        reply.launcherAbsent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
            || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        g_error_free(error);
    }
    return reply;
}

void enable(GDBusConnection* session)
{
    callLauncher(session, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", statusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr);
}

// A verdict whose end the session bus announces (org.a11y.Status changed, a
// launcher came or went), or one whose end nothing announces.
enum class Verdict { trusted, switchedOff, unsure };

// The launcher's IsEnabled; no launcher counts as switched off.
Verdict enabledVerdict(GDBusConnection* session)
{
    BusReply reply = callLauncher(session, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", statusInterface, "IsEnabled"), G_VARIANT_TYPE("(v)"));
    if (!reply.value)
        return reply.launcherAbsent ? Verdict::switchedOff : Verdict::unsure;
    BusReply inner{g_variant_get_child_value(reply.value, 0)};
    BusReply flag{g_variant_get_variant(inner.value)};
    const bool enabled
        = g_variant_is_of_type(flag.value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(flag.value);
    return enabled ? Verdict::trusted : Verdict::switchedOff;
}

// A bus that accepts a connection and then never answers would hold an
// opening without a bound for good: it is opened on a context of its own,
// cancelled after the bound of a bus call.
GDBusConnection* boundedConnection(const gchar* address)
{
    struct Opening {
        GDBusConnection* bus = nullptr;
        bool ended = false;
    } opening;
    GMainContext* context = g_main_context_new();
    GCancellable* cancellable = g_cancellable_new();
    g_main_context_push_thread_default(context);
    g_dbus_connection_new_for_address(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto& opening = *static_cast<Opening*>(data);
            opening.bus = g_dbus_connection_new_for_address_finish(result, nullptr);
            opening.ended = true;
        },
        &opening);
    GSource* bound = g_timeout_source_new(busCallMilliseconds);
    g_source_set_callback(
        bound,
        [](gpointer data) {
            g_cancellable_cancel(static_cast<GCancellable*>(data));
            return gboolean(G_SOURCE_REMOVE);
        },
        cancellable, nullptr);
    g_source_attach(bound, context);
    while (!opening.ended)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(bound);
    g_source_unref(bound);
    g_main_context_pop_thread_default(context);
    g_object_unref(cancellable);
    g_main_context_unref(context);
    return opening.bus;
}

// The accessibility bus itself answers a connection.
bool isReachable(GDBusConnection* session)
{
    BusReply reply = callLauncher(session, "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"));
    if (!reply.value)
        return false;
    const gchar* address = nullptr;
    g_variant_get(reply.value, "(&s)", &address);
    if (!address || !*address)
        return false;
    GDBusConnection* bus = boundedConnection(address);
    if (!bus)
        return false;
    // Closed without waiting: the answer is in.
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    g_object_unref(bus);
    return true;
}

// Switched on but not answering may be a moment of the bus's start-up, which
// nothing announces: unsure.
Verdict verdictOver(GDBusConnection* session)
{
    const Verdict enabled = enabledVerdict(session);
    if (enabled != Verdict::trusted)
        return enabled;
    return isReachable(session) ? Verdict::trusted : Verdict::unsure;
}

GDBusConnection* sessionBus()
{
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session)
        g_error_free(error);
    return session;
}

void forgetVerdict(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer kept)
{
    static_cast<std::optional<bool>*>(kept)->reset();
}

} // namespace

bool isTrusted(bool prompt)
{
    GDBusConnection* session = sessionBus();
    if (!session)
        return false;
    const bool trusted = isTrusted(session, prompt);
    g_object_unref(session);
    return trusted;
}

bool isTrusted(GDBusConnection* session, bool prompt)
{
    if (prompt)
        enable(session);
    return verdictOver(session) == Verdict::trusted;
}

Watch::Watch() : m_context(g_main_context_new()), m_session(sessionBus())
{
    if (!m_session)
        return;
    // Subscribed before the first verdict is asked for, so no change can
    // fall between the two.
    g_main_context_push_thread_default(m_context);
    m_statusSubscription = g_dbus_connection_signal_subscribe(m_session, launcherName,
        "org.freedesktop.DBus.Properties", "PropertiesChanged", launcherPath, statusInterface, G_DBUS_SIGNAL_FLAGS_NONE,
        forgetVerdict, &m_kept, nullptr);
    // The launcher leaves when its bus ends, and a launcher that comes later
    // brings a bus of its own.
    m_launcherSubscription = g_dbus_connection_signal_subscribe(m_session, "org.freedesktop.DBus",
        "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", launcherName, G_DBUS_SIGNAL_FLAGS_NONE,
        forgetVerdict, &m_kept, nullptr);
    g_main_context_pop_thread_default(m_context);
}

Watch::~Watch()
{
    if (m_session) {
        g_dbus_connection_signal_unsubscribe(m_session, m_statusSubscription);
        g_dbus_connection_signal_unsubscribe(m_session, m_launcherSubscription);
        g_object_unref(m_session);
    }
    g_main_context_unref(m_context);
}

bool Watch::isTrusted()
{
    if (!m_session)
        return false;
    applyArrivedSignals();
    if (m_kept)
        return *m_kept;
    const Verdict verdict = verdictOver(m_session);
    if (verdict != Verdict::unsure)
        m_kept = verdict == Verdict::trusted;
    return verdict == Verdict::trusted;
}

void Watch::applyArrivedSignals()
{
    while (g_main_context_iteration(m_context, FALSE)) {
    }
}

} // namespace skeinwell::AccessibilityTrust
