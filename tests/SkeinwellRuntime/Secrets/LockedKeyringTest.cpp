#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <gio/gio.h>
#include <unistd.h>

#include "SkeinwellRuntime/Secrets/Keychain.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"

namespace skeinwell {
namespace {

constexpr const char* secrets = "org.freedesktop.secrets";
constexpr const char* loginCollection = "/org/freedesktop/secrets/collection/login";
// The login keyring's password in scripts/test-session.
constexpr const char* sessionPassword = "test-session";

GVariant* callSecrets(const char* path, const char* interface, const char* method, GVariant* arguments)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, secrets, path, interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        ADD_FAILURE() << method << ": " << error->message;
        g_error_free(error);
    }
    return reply;
}

// The Secret Service's own Lock method, as a screen locker calls it.
void lockLogin()
{
    const char* paths[] = {loginCollection};
    GVariant* reply = callSecrets("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
    if (reply)
        g_variant_unref(reply);
}

// Unlocks with the password, without a prompt: gnome-keyring's own method,
// over a plain session.
void unlockLogin()
{
    GVariant* opened = callSecrets("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!opened)
        return;
    const gchar* session = nullptr;
    GVariant* output = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    const std::string password(sessionPassword);
    GVariant* secret = g_variant_new("(o@ay@ays)", session,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    GVariant* reply = callSecrets("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
        "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", loginCollection, secret));
    if (reply)
        g_variant_unref(reply);
    g_variant_unref(output);
    g_variant_unref(opened);
}

// Unlocks again whatever the test did, so the session's other tests find
// the keyring open.
struct RelockGuard {
    ~RelockGuard() { unlockLogin(); }
};

QCoreApplication& eventLoop()
{
    static int argc = 1;
    static char name[] = "locked-keyring-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application
        = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return application ? *application : *QCoreApplication::instance();
}

// Runs the event loop until `done` holds or ten seconds passed.
bool processUntil(const std::function<bool()>& done)
{
    eventLoop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A locked keyring is told from an empty one: a read that may not prompt
// fails as locked where an item is stored; the watch hears the lock and the
// unlock from the service itself, and the item reads again once it opens.
TEST(LockedKeyringTest, ALockedItemIsLockedNotMissingAndTheWatchHearsBothWays)
{
    const std::string account = "test-" + std::to_string(getpid()) + "-locked";
    Keychain::write("sk-locked-value", account);
    const RelockGuard guard;
    SecretServiceKeyring keyring;
    int changes = 0;
    eventLoop();
    const std::unique_ptr<KeyringWatch> watch = keyring.watch([&] { ++changes; });

    lockLogin();
    EXPECT_TRUE(processUntil([&] { return changes >= 1; })) << "the lock was not announced";
    EXPECT_THROW(keyring.read(account, false), KeyringLockedError);
    // Attributes stay searchable while locked: an account never written is
    // still nothing stored.
    EXPECT_EQ(keyring.read("test-" + std::to_string(getpid()) + "-never-written", false), std::nullopt);

    const int beforeUnlock = changes;
    unlockLogin();
    EXPECT_TRUE(processUntil([&] { return changes > beforeUnlock; })) << "the unlock was not announced";
    EXPECT_EQ(keyring.read(account, false), "sk-locked-value");
    Keychain::remove(account);
}

} // namespace
} // namespace skeinwell
