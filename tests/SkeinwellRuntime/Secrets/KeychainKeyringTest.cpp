#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellRuntime/Secrets/Keychain.hpp"
#include "SkeinwellRuntime/Secrets/KeychainSchema.hpp"

extern char** environ;

namespace skeinwell {
namespace {

class KeychainTest : public ::testing::Test {
protected:
    // Unique per test and process, so runs never see each other's items.
    std::string account(const std::string& name)
    {
        static std::atomic<int> counter {0};
        std::string unique = "test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name;
        m_accounts.push_back(unique);
        return unique;
    }

    void TearDown() override
    {
        for (const std::string& name : m_accounts)
            Keychain::remove(name);
    }

    int itemCount(const std::string& account)
    {
        const KeychainAttributes attributes = keychainQuery(account);
        GError* error = nullptr;
        GList* items = secret_password_searchv_sync(
            &keychainSchema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        if (error)
            g_error_free(error);
        const int count = static_cast<int>(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        return count;
    }

    void plantBytes(const std::string& account, const std::string& bytes)
    {
        const KeychainAttributes attributes = keychainQuery(account);
        SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
        GError* error = nullptr;
        const gboolean stored = secret_password_storev_binary_sync(&keychainSchema(), attributes.get(),
            SECRET_COLLECTION_DEFAULT, "planted", value, nullptr, &error);
        secret_value_unref(value);
        ASSERT_TRUE(stored) << (error ? error->message : "");
    }

private:
    std::vector<std::string> m_accounts;
};

TEST_F(KeychainTest, AnAccountNeverWrittenReadsAsNone)
{
    EXPECT_EQ(Keychain::read(account("never")), std::nullopt);
}

TEST_F(KeychainTest, WritingTwiceLeavesOneItemWithTheSecondValue)
{
    const std::string name = account("twice");
    Keychain::write("first-value", name);
    Keychain::write("second-value", name);
    EXPECT_EQ(Keychain::read(name), "second-value");
    EXPECT_EQ(itemCount(name), 1);
}

TEST_F(KeychainTest, AccountsAreKeptApart)
{
    const std::string one = account("one");
    const std::string two = account("two");
    Keychain::write("value-one", one);
    Keychain::write("value-two", two);
    Keychain::remove(one);
    EXPECT_EQ(Keychain::read(one), std::nullopt);
    EXPECT_EQ(Keychain::read(two), "value-two");
}

TEST_F(KeychainTest, TextRoundTripsAsItsUtf8Bytes)
{
    const std::string name = account("text");
    for (const std::string& value : std::vector<std::string> {"sk-pröj-Ünïcødé-🔑", std::string("nul\0inside", 10), ""}) {
        Keychain::write(value, name);
        EXPECT_EQ(Keychain::read(name), value);
    }
}

TEST_F(KeychainTest, BytesThatAreNotUtf8ReadAsNone)
{
    const std::string name = account("binary");
    plantBytes(name, "\xff\xfe\x80 not text");
    EXPECT_EQ(Keychain::read(name), std::nullopt);
}

TEST_F(KeychainTest, RemovingAnItemThatDoesNotExistSucceeds)
{
    const std::string name = account("missing");
    EXPECT_NO_THROW(Keychain::remove(name));
    Keychain::write("value", name);
    Keychain::remove(name);
    EXPECT_NO_THROW(Keychain::remove(name));
    EXPECT_EQ(itemCount(name), 0);
}

// Runs in a freshly executed copy of this binary whose session bus address
// names no bus: the parent test checks its exit status and its home folder.
TEST(KeychainWithoutBus, DISABLED_ReadAndWriteFailWithTheServiceMessage)
{
    for (const auto& attempt : std::vector<std::function<void()>> {
             [] { Keychain::read("no-bus"); },
             [] { Keychain::write("a-secret-value", "no-bus"); },
             [] { Keychain::remove("no-bus"); },
         }) {
        try {
            attempt();
            ADD_FAILURE() << "a keyring call without a bus succeeded";
        } catch (const AnalysisError& error) {
            const std::string message = error.message();
            EXPECT_EQ(message.rfind("Keyring: ", 0), 0u) << message;
            EXPECT_GT(message.size(), std::string("Keyring: ").size());
            EXPECT_EQ(message.find("a-secret-value"), std::string::npos) << message;
        }
    }
}

TEST(KeychainWithoutBus, FailuresAreReportedAndNothingIsWrittenElsewhere)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path()
        / ("keychain-no-bus-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);

    const auto isReplaced = [](const std::string& variable) {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS=", "HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                 "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR="})
            if (variable.rfind(name, 0) == 0)
                return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!isReplaced(*entry))
            environment.emplace_back(*entry);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-such-bus").string());
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_RUNTIME_DIR=" + home.string());
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=KeychainWithoutBus.DISABLED_ReadAndWriteFailWithTheServiceMessage";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv {program.data(), filter.data(), alsoDisabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        leftovers.push_back(entry.path().string());
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    std::filesystem::remove_all(home);
}

} // namespace
} // namespace skeinwell
