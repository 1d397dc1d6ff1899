#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationPolicy.hpp"
#include "tests/Support/AppModelFixtures.hpp"

using namespace skeinwell;

namespace {

BundleInfo serviceBundle(std::string_view url = "https://ai.example.com")
{
    BundleInfo bundle;
    bundle.aiServiceURL = url;
    bundle.aiServiceModel = "service-model";
    bundle.aiServiceTokenPrefix = "tvn_";
    return bundle;
}

class AppModelSettingsTest : public ::testing::Test {
protected:
    fixtures::AppModelPlatform platform;
};

TEST_F(AppModelSettingsTest, ModelNameMigrationRunsOnceAndTheServiceModelWinsThroughItsHandler)
{
    struct Case {
        bool flag;
        std::optional<std::string> stored;
        std::string name; // without a service
        std::optional<std::string> written; // under "modelName" without a service
    };
    const std::vector<Case> cases{
        {false, std::nullopt, "gpt-6.1-sol", "gpt-6.1-sol"},
        {false, "gpt-4.1", "gpt-6.1-sol", "gpt-6.1-sol"},
        {false, "gpt-4.1-mini", "gpt-6.1-sol", "gpt-6.1-sol"},
        {false, "GPT-4.1", "GPT-4.1", "GPT-4.1"},
        {false, "my-model", "my-model", "my-model"},
        {true, std::nullopt, "gpt-6.1-sol", std::nullopt},
        {true, "gpt-4.1", "gpt-4.1", "gpt-4.1"},
        {true, "gpt-4.1-mini", "gpt-4.1-mini", "gpt-4.1-mini"},
        {true, "my-model", "my-model", "my-model"},
    };
    for (const bool withService : {false, true}) {
        for (const Case& item : cases) {
            SCOPED_TRACE(std::string(withService ? "service, " : "") + (item.flag ? "flag set, " : "flag clear, ")
                + item.stored.value_or("nothing stored"));
            fixtures::AppModelPlatform fresh;
            if (item.flag)
                fresh.settings.writeBool("solTrialConfigured", true);
            if (item.stored)
                fresh.settings.writeString("modelName", *item.stored);
            const auto model = fresh.model(nullptr, withService ? serviceBundle() : BundleInfo{});

            EXPECT_EQ(fresh.settings.readBool("solTrialConfigured"), true);
            if (withService) {
                EXPECT_EQ(model->modelName(), "service-model");
                EXPECT_EQ(fresh.settings.readString("modelName"), "service-model");
                EXPECT_EQ(model->status(), "Analysis cancelled") << "the name's handler ran once at start-up";
            } else {
                EXPECT_EQ(model->modelName(), item.name);
                EXPECT_EQ(fresh.settings.readString("modelName"), item.written);
                EXPECT_EQ(model->status(), "Ready when you are");
            }
        }
    }
}

TEST_F(AppModelSettingsTest, KeysBelongToTheSharingScopeOfTheConfiguredService)
{
    const std::string serviceKey = AISharingScope::preferenceKey(std::string("https://ai.example.com"));
    platform.settings.writeBool("automaticSuggestions", false);
    platform.settings.writeBool("automaticSuggestions.screenshots", false);
    platform.settings.writeString("exclusions", "payroll");
    platform.settings.writeBool("keyIsSaved", true);

    const auto personal = platform.model(nullptr);
    EXPECT_FALSE(personal->automaticSuggestions());
    EXPECT_FALSE(personal->includeScreenshotsAutomatically());
    EXPECT_EQ(personal->exclusions(), "payroll");
    EXPECT_TRUE(personal->keyIsSaved());

    const auto service = platform.model(nullptr, serviceBundle());
    EXPECT_TRUE(service->automaticSuggestions()) << "the personal key does not apply to a service";
    EXPECT_TRUE(service->includeScreenshotsAutomatically());

    platform.settings.writeBool(serviceKey, false);
    platform.settings.writeString(serviceKey + ".screenshots", "no");
    const auto reread = platform.model(nullptr, serviceBundle());
    EXPECT_FALSE(reread->automaticSuggestions());
    EXPECT_TRUE(reread->includeScreenshotsAutomatically()) << "a stored value that is no Boolean reads true";

    reread->setIncludeScreenshotsAutomatically(false);
    EXPECT_EQ(platform.settings.readBool(serviceKey + ".screenshots"), false);
    EXPECT_EQ(platform.settings.readBool("automaticSuggestions.screenshots"), false) << "left as it was";
    reread->setAutomaticSuggestions(true);
    EXPECT_EQ(platform.settings.readBool(serviceKey), true);
}

TEST_F(AppModelSettingsTest, StartUpReadsTheServiceAndItsRememberedSession)
{
    const AIServiceConfiguration configuration("https://ai.example.com", "service-model", "tvn_");
    const std::string account = configuration.credentialAccount();
    platform.settings.writeString(account + ".email", "owner@example.com");
    platform.settings.writeDouble(account + ".expires", platform.clock.now().unixSeconds() + 60);

    const auto signedIn = platform.model(nullptr, serviceBundle());
    ASSERT_TRUE(signedIn->aiService());
    EXPECT_EQ(signedIn->aiService()->baseURL(), configuration.baseURL());
    EXPECT_EQ(signedIn->serviceURL(), "https://ai.example.com");
    EXPECT_EQ(signedIn->signedInEmail(), "owner@example.com");
    EXPECT_EQ(signedIn->signinEmail(), "owner@example.com");
    EXPECT_TRUE(signedIn->signedIn());

    platform.settings.writeInteger(account + ".expires", static_cast<std::int64_t>(platform.clock.now().unixSeconds()));
    const auto expired = platform.model(nullptr, serviceBundle());
    EXPECT_EQ(expired->signedInEmail(), "owner@example.com") << "the address still chooses the history";
    EXPECT_FALSE(expired->signedIn());

    for (const std::string_view refused : {"", "http://ai.example.com", "https://api.openai.com"}) {
        SCOPED_TRACE(std::string(refused));
        const auto model = platform.model(nullptr, serviceBundle(refused));
        EXPECT_FALSE(model->aiService());
        EXPECT_EQ(model->serviceURL(), std::string(refused)) << "the scope still follows the configured URL";
        const auto error = errorAs<AnalysisError>(model->aiConfigurationError());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), "Tavrin’s AI connection needs attention. Please contact support.");
        EXPECT_FALSE(model->signedIn());
    }
}

TEST_F(AppModelSettingsTest, AnIsolatedModelReadsNoConfigurationAndProbesNothing)
{
    platform.trusted = true;
    const auto open = platform.model(nullptr, serviceBundle());
    EXPECT_TRUE(open->permissionGranted()) << "the preflight found a readable desktop";
    platform.settle(*open);
    EXPECT_TRUE(open->controlPermissionGranted());
    EXPECT_EQ(platform.trustPrompts, 0) << "start-up never prompts";

    const IsolatedAnalysisRuntime runtime(
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock), nullptr);
    for (const bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "store given" : "no store");
        AppModel isolated(platform.platform(serviceBundle()), withStore ? platform.openStore() : nullptr,
            AppModel::Options{false, runtime});
        EXPECT_FALSE(isolated.serviceURL());
        EXPECT_FALSE(isolated.aiService());
        EXPECT_FALSE(isolated.permissionGranted());
        EXPECT_FALSE(isolated.controlPermissionGranted());
        EXPECT_EQ(isolated.isolatedAnalysisRuntime().has_value(), withStore);
        EXPECT_EQ(isolated.modelName(), "service-model") << "as stored, with no service to replace it";
        isolated.start();
        platform.settle(isolated);
        EXPECT_FALSE(isolated.isWatching()) << "nothing is observed without external work";
    }
}

TEST_F(AppModelSettingsTest, HandlersRunOnEveryAssignmentInTheirOrder)
{
    auto store = platform.openStore();
    const auto model = platform.model(store);
    EXPECT_EQ(model->setupAccountScope(), "personal-openai");
    EXPECT_EQ(platform.storelessModel()->setupAccountScope(), "");

    // What the first step of the handler saw when the status changed: the
    // new text already stored, the capture generation not yet renewed.
    std::vector<std::string> seen;
    const auto watch = QObject::connect(model.get(), &AppModel::statusChanged, [&] {
        seen.push_back(model->status() + " | " + platform.settings.readString("exclusions").value_or("-") + " | "
            + std::to_string(model->generation()));
    });
    const std::uint64_t generation = model->generation();
    model->setExclusions("payroll");
    QObject::disconnect(watch);
    EXPECT_EQ(seen, std::vector<std::string>{"Analysis cancelled | payroll | " + std::to_string(generation)});
    EXPECT_EQ(model->generation(), generation + 1);

    model->pause();
    model->setExclusions("payroll");
    EXPECT_EQ(model->status(), "Analysis cancelled") << "an equal value still runs the handler";
    EXPECT_EQ(model->generation(), generation + 3);

    model->pause();
    model->setModelName(model->modelName());
    EXPECT_EQ(model->status(), "Analysis cancelled");
    EXPECT_EQ(model->generation(), generation + 4) << "the model name leaves capture alone";
    EXPECT_EQ(platform.settings.readString("modelName"), "gpt-6.1-sol");
}

TEST_F(AppModelSettingsTest, SwitchingScreenshotsOffClearsThemWhereverTheyAre)
{
    struct Case {
        const char* name;
        bool store;
        bool writable;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"no store", false, true, std::nullopt},
        {"a store", true, true, std::nullopt},
        {"a read-only store", true, false,
            "Could not clear the local screenshots: " + std::string(LocalStore::notLoadedFailure)},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        std::shared_ptr<LocalStore> store;
        if (item.store)
            store = fresh.openStore();
        const auto model = item.store ? fresh.model(store) : fresh.storelessModel();
        if (store)
            store->onStorageQueue([&] { store->setWritable(item.writable); });
        const std::uint64_t images = model->imageRevision();
        const std::uint64_t generation = model->generation();
        model->setIncludeScreenshotsAutomatically(false);

        EXPECT_FALSE(model->includeScreenshotsAutomatically());
        EXPECT_EQ(fresh.settings.readBool("automaticSuggestions.screenshots"), false) << "stored before clearing";
        EXPECT_EQ(model->generation(), generation + 1) << "capture was invalidated";
        EXPECT_EQ(model->error(), item.error);
        EXPECT_EQ(model->imageRevision(), images + (item.error ? 0 : 1));
        if (item.store && !item.error) {
            EXPECT_TRUE(std::filesystem::exists(store->directory() / "automatic-images.json"));
        }

        model->setIncludeScreenshotsAutomatically(true);
        EXPECT_EQ(model->imageRevision(), images + (item.error ? 0 : 1)) << "switching on clears nothing";
        EXPECT_EQ(model->generation(), generation + 2);
    }
}

TEST_F(AppModelSettingsTest, RevisionsCountEveryAssignment)
{
    const auto model = platform.model(nullptr);
    const std::uint64_t states = model->stateRevision();
    const std::uint64_t images = model->imageRevision();
    int stateSignals = 0;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { ++stateSignals; });
    const SavedState same = model->state();
    model->setState(same);
    model->setState(same);
    EXPECT_EQ(model->stateRevision(), states + 2) << "equal documents count too";
    EXPECT_EQ(stateSignals, 2);

    model->setScreenshots({});
    model->setIncludeScreenshotsAutomatically(false); // assigns the automatic images
    EXPECT_EQ(model->imageRevision(), images + 2);
}

} // namespace

namespace {

TEST_F(AppModelSettingsTest, PersistWritesTheStateOrPausesWithTheReason)
{
    const auto storeless = platform.storelessModel();
    storeless->persist();
    EXPECT_FALSE(storeless->error()) << "without a store nothing is saved";

    auto store = platform.openStore();
    const auto model = platform.model(store);
    SavedState state;
    state.backgroundFailureMessage = "Kept across a save";
    model->setState(state);
    model->persist();
    EXPECT_EQ(store->load().backgroundFailureMessage, "Kept across a save");

    platform.startWatching(*model);
    store->onStorageQueue([&] { store->setWritable(false); });
    model->persist();
    EXPECT_FALSE(model->isWatching());
    EXPECT_EQ(
        model->error(), "Could not save history. Observation paused: " + std::string(LocalStore::notLoadedFailure));
    EXPECT_EQ(model->state().backgroundFailureMessage, "Kept across a save") << "the state in memory stays";
    EXPECT_TRUE(ObservationPolicy::shouldStartOnLaunch(platform.settings));
}

} // namespace
