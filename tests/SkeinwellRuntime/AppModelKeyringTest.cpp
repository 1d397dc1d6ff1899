#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "SkeinwellRuntime/Keychain.hpp"
#include "SkeinwellRuntime/Keyring.hpp"
#include "tests/Support/AppModelFixtures.hpp"

namespace skeinwell {
namespace {

// The files under `root` whose bytes hold `secret`.
std::vector<std::filesystem::path> filesHolding(const std::filesystem::path& root, const std::string& secret)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (!entry->is_regular_file(error))
            continue;
        std::ifstream file(entry->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos)
            found.push_back(entry->path());
    }
    return found;
}

TEST(AppModelKeyringTest, TheKeyButtonsKeepTheTrimmedKeyInTheSecretServiceOnly)
{
    if (Keychain::read(std::string(AppModel::openAIKeyAccount)))
        GTEST_SKIP() << "this keyring already holds a key for the application; the test leaves it alone";
    fixtures::AppModelPlatform platform;
    platform.secretService = std::make_shared<SecretServiceKeyring>();
    const std::string key = "sk-keyring-test-" + std::to_string(getpid()) + "-Qx7vR2";

    testing::internal::CaptureStderr();
    {
        const auto model = platform.model(platform.openStore());
        model->setApiKey("  " + key + "\n");
        model->saveKey();
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_TRUE(model->keyIsSaved());
        EXPECT_EQ(Keychain::read(std::string(AppModel::openAIKeyAccount)), key);
        // The keyring is unlocked, so automatic work finds the key without
        // any prompt too.
        EXPECT_EQ(model->aiConnection(false).key, key);
        EXPECT_EQ(model->aiConnection(true).key, key);

        model->removeKey();
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_FALSE(model->keyIsSaved());
        EXPECT_EQ(Keychain::read(std::string(AppModel::openAIKeyAccount)), std::nullopt);
        EXPECT_THROW(model->aiConnection(true), AnalysisError);
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find(key), std::string::npos);
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(filesHolding(home, key), std::vector<std::filesystem::path>{});
    }
    EXPECT_EQ(filesHolding(platform.folder.path(), key), std::vector<std::filesystem::path>{});
}

} // namespace
} // namespace skeinwell
