#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"
#include "SkeinwellRuntime/Secrets/Keychain.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/FakeAccountService.hpp"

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
        platform.pumpUntil([&] { return !model->keyBusy(); });
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_TRUE(model->keyIsSaved());
        EXPECT_EQ(Keychain::read(std::string(AppModel::openAIKeyAccount)), key);
        // The keyring is unlocked, so automatic work finds the key without
        // any prompt too.
        EXPECT_EQ(fixtures::openedConnection(platform, *model, false).key, key);
        EXPECT_EQ(fixtures::openedConnection(platform, *model, true).key, key);

        model->removeKey();
        platform.pumpUntil([&] { return !model->keyBusy(); });
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_FALSE(model->keyIsSaved());
        EXPECT_EQ(Keychain::read(std::string(AppModel::openAIKeyAccount)), std::nullopt);
        EXPECT_THROW(fixtures::openedConnection(platform, *model, true), AnalysisError);
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find(key), std::string::npos);
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(filesHolding(home, key), std::vector<std::filesystem::path>{});
    }
    EXPECT_EQ(filesHolding(platform.folder.path(), key), std::vector<std::filesystem::path>{});
}

TEST(AppModelKeyringTest, ASessionTokenLivesInTheSecretServiceFromSignInToSignOut)
{
    const std::string account = fixtures::serviceAccount();
    if (Keychain::read(account))
        GTEST_SKIP() << "this keyring already holds a session of the test service; the test leaves it alone";
    fixtures::AppModelPlatform platform;
    fixtures::FakeAccountService service(platform.clock.now());
    platform.secretService = std::make_shared<SecretServiceKeyring>();
    platform.network = service.transport;

    testing::internal::CaptureStderr();
    {
        const auto model
            = platform.model(fixtures::historyStore(platform, std::string(fixtures::serviceURL), std::nullopt),
                fixtures::serviceBundle());
        model->setSigninEmail("ada@example.com");
        model->requestSigninCode();
        platform.pumpUntil([&] { return !model->signinBusy(); });
        model->setSigninCode("424242");
        model->finishSignin();
        platform.pumpUntil([&] { return !model->signinBusy(); });

        ASSERT_TRUE(model->signedIn()) << model->signinError().value_or("");
        EXPECT_EQ(Keychain::read(account), fixtures::signedInToken);
        EXPECT_EQ(platform.settings.readString(account + ".email"), "ada@example.com");
        EXPECT_TRUE(platform.settings.readDouble(account + ".expires"));
        ASSERT_TRUE(model->store());
        EXPECT_EQ(model->store()->scopeIdentity(),
            LocalStore::identity(std::string(fixtures::serviceURL), std::string("ada@example.com")));
        EXPECT_TRUE(std::filesystem::is_directory(model->store()->directory()));
        EXPECT_TRUE(fixtures::openedConnection(platform, *model, false).transport) << "the relay reads the token without a prompt";

        model->signOut();
        platform.pumpUntil([&] { return !model->signinBusy(); });
        EXPECT_EQ(Keychain::read(account), std::nullopt);
        ASSERT_TRUE(model->store());
        EXPECT_EQ(
            model->store()->scopeIdentity(), LocalStore::identity(std::string(fixtures::serviceURL), std::nullopt));
        EXPECT_EQ(model->status(), "Signed out");
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find(fixtures::signedInToken), std::string::npos);
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(filesHolding(home, fixtures::signedInToken), std::vector<std::filesystem::path>{});
    }
    EXPECT_EQ(filesHolding(platform.folder.path(), fixtures::signedInToken), std::vector<std::filesystem::path>{});
}

// One tiny request to the real Responses endpoint with the key saved in this
// keyring, only on request (TAVRIN_LIVE_OPENAI=1): it costs money and needs
// the network, so it never runs in CI. TAVRIN_LIVE_OPENAI_MODEL names the
// model when the default is not available to the key.
TEST(AppModelKeyringTest, LiveRequestWithTheSavedKey)
{
    const char* live = std::getenv("TAVRIN_LIVE_OPENAI");
    if (live == nullptr || std::string(live) != "1")
        GTEST_SKIP() << "set TAVRIN_LIVE_OPENAI=1 to send a live request";
    fixtures::AppModelPlatform platform;
    platform.secretService = std::make_shared<SecretServiceKeyring>();
    const auto model = platform.model(platform.openStore());
    std::string key;
    try {
        key = fixtures::openedConnection(platform, *model, true).key;
    } catch (const AnalysisError& missing) {
        GTEST_SKIP() << missing.message();
    }
    const char* chosen = std::getenv("TAVRIN_LIVE_OPENAI_MODEL");
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"model", chosen != nullptr ? chosen : std::string(AppModel::defaultModelName)},
        {"input", "Reply with the single word ok."},
        {"store",
            false}}.dump();
    const HttpResponse reply = CurlHttpTransport().send(request, {});
    EXPECT_EQ(reply.statusCode, 200) << reply.body.substr(0, 300);
    const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body.contains("output"));
}

} // namespace
} // namespace skeinwell
