#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QVariant>

#include "tests/Support/AppModelFixtures.hpp"

using namespace skeinwell;

namespace {

constexpr std::string_view aiTestServiceURL = "https://ai.example.com";
constexpr std::string_view aiTestOwner = "owner@example.com";

BundleInfo aiTestBundle(std::string_view url = aiTestServiceURL)
{
    BundleInfo bundle;
    bundle.aiServiceURL = url;
    bundle.aiServiceModel = "service-model";
    bundle.aiServiceTokenPrefix = "tvn_";
    return bundle;
}

// What start-up reads of an earlier sign-in: the address and an expiry
// `secondsLeft` from now.
void rememberAISession(fixtures::AppModelPlatform& platform, std::string_view email, double secondsLeft)
{
    const std::string account = AIServiceConfiguration(aiTestServiceURL, "service-model", "tvn_").credentialAccount();
    platform.settings.writeString(account + ".email", std::string(email));
    platform.settings.writeDouble(account + ".expires", platform.clock.now().unixSeconds() + secondsLeft);
}

// A loaded store of the scope of `serviceURL` and `email`.
std::shared_ptr<LocalStore> aiTestScopeStore(fixtures::AppModelPlatform& platform,
    const std::optional<std::string>& serviceURL, const std::optional<std::string>& email)
{
    auto store = LocalStore::open(serviceURL, email, platform.folder.path() / "store",
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    store->load();
    return store;
}

class AppModelAITest : public ::testing::Test {
protected:
    fixtures::AppModelPlatform platform;
};

TEST_F(AppModelAITest, ReadinessFollowsTheModeTheKeyAndTheSessionOfTheOpenScope)
{
    struct Case {
        const char* name;
        std::optional<std::string_view> serviceURL; // none: the own key
        bool keyIsSaved;
        std::optional<std::string_view> rememberedEmail;
        double secondsLeft;
        // The store's scope: its service URL and address; none for no store.
        std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> scope;
        bool usesIncludedAI;
        bool ready;
    };
    const std::string url(aiTestServiceURL);
    const std::string owner(aiTestOwner);
    const std::vector<Case> cases{
        {"own key, none saved", std::nullopt, false, std::nullopt, 0, {{std::nullopt, std::nullopt}}, false, false},
        {"own key saved", std::nullopt, true, std::nullopt, 0, {{std::nullopt, std::nullopt}}, false, true},
        {"own key saved, no store", std::nullopt, true, std::nullopt, 0, std::nullopt, false, true},
        {"service refused at start-up", "http://ai.example.com", true, std::nullopt, 0, {{std::nullopt, std::nullopt}},
            true, false},
        {"signed in, the account's store", aiTestServiceURL, false, aiTestOwner, 60, {{url, owner}}, true, true},
        {"the account's store under another spelling of the URL", aiTestServiceURL, false, aiTestOwner, 60,
            {{"https://AI.Example.com:443/", " Owner@Example.com"}}, true, true},
        {"signed in, the signed-out store", aiTestServiceURL, false, aiTestOwner, 60, {{url, std::nullopt}}, true,
            false},
        {"signed in, another account's store", aiTestServiceURL, false, aiTestOwner, 60, {{url, "other@example.com"}},
            true, false},
        {"signed in, the own key's store", aiTestServiceURL, true, aiTestOwner, 60, {{std::nullopt, std::nullopt}},
            true, false},
        {"signed in, no store", aiTestServiceURL, false, aiTestOwner, 60, std::nullopt, true, false},
        {"session expired", aiTestServiceURL, false, aiTestOwner, 0, {{url, owner}}, true, false},
        {"signed out", aiTestServiceURL, true, std::nullopt, 0, {{url, std::nullopt}}, true, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        fresh.settings.writeBool("keyIsSaved", item.keyIsSaved);
        if (item.rememberedEmail)
            rememberAISession(fresh, *item.rememberedEmail, item.secondsLeft);
        std::shared_ptr<LocalStore> store;
        if (item.scope)
            store = aiTestScopeStore(fresh, item.scope->first, item.scope->second);
        const auto model = fresh.model(store, item.serviceURL ? aiTestBundle(*item.serviceURL) : BundleInfo{});
        EXPECT_EQ(model->usesIncludedAI(), item.usesIncludedAI);
        EXPECT_EQ(model->aiIsReady(), item.ready);
        EXPECT_EQ(model->property("aiIsReady").toBool(), item.ready);
    }
}

TEST_F(AppModelAITest, AnIsolatedRuntimeIsAlwaysReadyAndPlaysTheModeItIsMadeFor)
{
    const auto clock = std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock);
    for (const bool playsService : {false, true}) {
        SCOPED_TRACE(playsService ? "playing the service" : "playing the own key");
        AppModel isolated(platform.platform(aiTestBundle()), aiTestScopeStore(platform, std::nullopt, std::nullopt),
            AppModel::Options{false, IsolatedAnalysisRuntime(clock, nullptr, playsService)});
        EXPECT_TRUE(isolated.aiIsReady()) << "with external work disabled and nobody signed in";
        EXPECT_EQ(isolated.usesIncludedAI(), playsService);
    }
    // Without a store the runtime is not kept, and nothing else may reach
    // an AI service.
    platform.settings.writeBool("keyIsSaved", true);
    AppModel disabled(
        platform.platform(), nullptr, AppModel::Options{false, IsolatedAnalysisRuntime(clock, nullptr, true)});
    EXPECT_FALSE(disabled.aiIsReady());
    EXPECT_FALSE(disabled.usesIncludedAI());
}

TEST_F(AppModelAITest, ReadinessEndsWhenTheSessionExpiresAndSaysSoOnce)
{
    rememberAISession(platform, aiTestOwner, 60);
    const auto model = platform.model(
        aiTestScopeStore(platform, std::string(aiTestServiceURL), std::string(aiTestOwner)), aiTestBundle());
    int changes = 0;
    QObject::connect(model.get(), &AppModel::aiIsReadyChanged, [&] { ++changes; });
    ASSERT_TRUE(model->aiIsReady());

    platform.executor.advance(59.5);
    EXPECT_TRUE(model->aiIsReady());
    EXPECT_EQ(changes, 0);
    platform.executor.advance(0.5);
    EXPECT_FALSE(model->aiIsReady());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model->signedIn()) << "expiry alone ends nothing but readiness";
    platform.executor.advance(600);
    EXPECT_EQ(changes, 1);
}

} // namespace
