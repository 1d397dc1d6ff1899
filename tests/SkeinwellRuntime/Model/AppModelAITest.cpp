#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QVariant>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/FakeAccountService.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"

using namespace skeinwell;

namespace {

// A request for the model, as the review and guide clients send it.
HttpRequest aiTestDirectRequest()
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.headers = {{"Authorization", "Bearer placeholder"}, {"Content-Type", "application/json"}};
    request.body = R"({"model":"service-model","input":"hello"})";
    return request;
}

// What opening the AI connection gives, in a word, or the error's text.
std::string describeAIConnection(fixtures::AppModelPlatform& platform, AppModel& model, bool userStarted)
{
    try {
        const AppModel::AIConnection connection = fixtures::openedConnection(platform, model, userStarted);
        if (!connection.transport)
            return "key " + connection.key;
        return connection.key == IsolatedAnalysisRuntime::placeholderKey ? "runtime" : "relay";
    } catch (const std::exception& error) {
        return error.what();
    }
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
    const std::string url(fixtures::serviceURL);
    const std::string owner(fixtures::serviceOwner);
    const std::vector<Case> cases{
        {"own key, none saved", std::nullopt, false, std::nullopt, 0, {{std::nullopt, std::nullopt}}, false, false},
        {"own key saved", std::nullopt, true, std::nullopt, 0, {{std::nullopt, std::nullopt}}, false, true},
        {"own key saved, no store", std::nullopt, true, std::nullopt, 0, std::nullopt, false, true},
        {"service refused at start-up", "http://ai.example.com", true, std::nullopt, 0, {{std::nullopt, std::nullopt}},
            true, false},
        {"signed in, the account's store", fixtures::serviceURL, false, fixtures::serviceOwner, 60, {{url, owner}},
            true, true},
        {"the account's store under another spelling of the URL", fixtures::serviceURL, false, fixtures::serviceOwner,
            60, {{"https://AI.Example.com:443/", " Owner@Example.com"}}, true, true},
        {"signed in, the signed-out store", fixtures::serviceURL, false, fixtures::serviceOwner, 60,
            {{url, std::nullopt}}, true, false},
        {"signed in, another account's store", fixtures::serviceURL, false, fixtures::serviceOwner, 60,
            {{url, "other@example.com"}}, true, false},
        {"signed in, the own key's store", fixtures::serviceURL, true, fixtures::serviceOwner, 60,
            {{std::nullopt, std::nullopt}}, true, false},
        {"signed in, no store", fixtures::serviceURL, false, fixtures::serviceOwner, 60, std::nullopt, true, false},
        {"session expired", fixtures::serviceURL, false, fixtures::serviceOwner, 0, {{url, owner}}, true, false},
        {"signed out", fixtures::serviceURL, true, std::nullopt, 0, {{url, std::nullopt}}, true, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        fresh.settings.writeBool("keyIsSaved", item.keyIsSaved);
        if (item.rememberedEmail)
            fixtures::rememberServiceSession(fresh, *item.rememberedEmail, item.secondsLeft);
        std::shared_ptr<LocalStore> store;
        if (item.scope)
            store = fixtures::historyStore(fresh, item.scope->first, item.scope->second);
        const BundleInfo bundle = item.serviceURL ? fixtures::serviceBundle(*item.serviceURL) : BundleInfo{};
        const auto model = store ? fresh.model(store, bundle) : fresh.storelessModel(bundle);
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
        AppModel isolated(platform.platform(fixtures::serviceBundle()),
            fixtures::historyStore(platform, std::nullopt, std::nullopt),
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
    fixtures::rememberServiceSession(platform, fixtures::serviceOwner, 60);
    const auto model = platform.model(
        fixtures::historyStore(platform, std::string(fixtures::serviceURL), std::string(fixtures::serviceOwner)),
        fixtures::serviceBundle());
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

TEST_F(AppModelAITest, TheConnectionIsTheRuntimeTheKeyOrTheSessionsRelayOrSaysWhyNot)
{
    using Setup = std::function<std::unique_ptr<AppModel>(fixtures::AppModelPlatform&)>;
    struct Case {
        const char* name;
        Setup setup;
        bool userStarted;
        std::string expected;
    };
    const std::string missingKey = "Add your OpenAI API key in Settings first. Observation works without a key.";
    const std::string signIn = "Sign in to Tavrin to use AI suggestions.";
    const std::string keyringDown = "Keyring: The name org.freedesktop.secrets was not provided by any .service files";
    const auto ownKey = [](std::optional<std::string> key, bool flag) {
        return [key, flag](fixtures::AppModelPlatform& platform) {
            platform.settings.writeBool("keyIsSaved", flag);
            if (key)
                platform.keyring->items["openai-api-key"] = *key;
            return platform.model(fixtures::historyStore(platform, std::nullopt, std::nullopt));
        };
    };
    const auto service = [](std::function<void(fixtures::AppModelPlatform&)> change, double secondsLeft = 3600) {
        return [change, secondsLeft](fixtures::AppModelPlatform& platform) {
            fixtures::rememberServiceSession(platform, fixtures::serviceOwner, secondsLeft);
            platform.keyring->items[fixtures::serviceAccount()] = fixtures::serviceToken;
            change(platform);
            return platform.model(fixtures::historyStore(
                                      platform, std::string(fixtures::serviceURL), std::string(fixtures::serviceOwner)),
                fixtures::serviceBundle());
        };
    };
    const auto unchanged = [](fixtures::AppModelPlatform&) {};
    const std::vector<Case> cases{
        {"an isolated runtime, external work off",
            [](fixtures::AppModelPlatform& platform) {
                auto model = std::make_unique<AppModel>(platform.platform(fixtures::serviceBundle()),
                    fixtures::historyStore(platform, std::nullopt, std::nullopt),
                    AppModel::Options{false,
                        IsolatedAnalysisRuntime(
                            std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock),
                            fixtures::ScriptedTransport::replying(200, "{}"))});
                platform.waitForHistory(*model);
                return model;
            },
            false, "runtime"},
        {"external work off",
            [](fixtures::AppModelPlatform& platform) {
                platform.keyring->items["openai-api-key"] = "sk-own";
                return std::make_unique<AppModel>(platform.platform(), nullptr, AppModel::Options{false, std::nullopt});
            },
            true, "External AI is disabled for isolated lifecycle checks."},
        {"a refused service",
            [](fixtures::AppModelPlatform& platform) {
                platform.keyring->items["openai-api-key"] = "sk-own";
                return platform.model(nullptr, fixtures::serviceBundle("http://ai.example.com"));
            },
            true, "Tavrin’s AI connection needs attention. Please contact support."},
        {"own key saved", ownKey("sk-own", true), false, "key sk-own"},
        {"own key in the keyring, flag clear", ownKey("sk-own", false), false, "key sk-own"},
        {"flag set, key deleted elsewhere", ownKey(std::nullopt, true), true, missingKey},
        {"an empty key", ownKey("", true), true, missingKey},
        {"own key, keyring down",
            [&](fixtures::AppModelPlatform& platform) {
                platform.keyring->readFailure = keyringDown;
                return ownKey("sk-own", true)(platform);
            },
            true, keyringDown},
        {"own key, keyring down, automatic work",
            [&](fixtures::AppModelPlatform& platform) {
                platform.keyring->readFailure = keyringDown;
                return ownKey("sk-own", true)(platform);
            },
            false, std::string(AppModel::keyringUnreachablePrefix) + "(" + keyringDown + ")"},
        {"own key, keyring locked, automatic work",
            [&](fixtures::AppModelPlatform& platform) {
                platform.keyring->locked = true;
                return ownKey("sk-own", true)(platform);
            },
            false, std::string(AppModel::keyringLockedKeyMessage)},
        {"own key, keyring locked, the user unlocks it",
            [&](fixtures::AppModelPlatform& platform) {
                platform.keyring->locked = true;
                return ownKey("sk-own", true)(platform);
            },
            true, "key sk-own"},
        {"own key, keyring locked, the user dismisses the prompt",
            [&](fixtures::AppModelPlatform& platform) {
                platform.keyring->locked = true;
                platform.keyring->promptUnlocks = false;
                return ownKey("sk-own", true)(platform);
            },
            true, std::string(AppModel::keyringLockedKeyMessage)},
        {"signed in, keyring locked, automatic work",
            service([](fixtures::AppModelPlatform& platform) { platform.keyring->locked = true; }), false,
            std::string(AppModel::keyringLockedSigninMessage)},
        {"signed in", service(unchanged), false, "relay"},
        {"signed in, no token", service([](fixtures::AppModelPlatform& platform) { platform.keyring->items.clear(); }),
            true, signIn},
        {"signed in, a token of the wrong form", service([](fixtures::AppModelPlatform& platform) {
             platform.keyring->items[fixtures::serviceAccount()] = "tvn_short";
         }),
            true, signIn},
        {"signed in, keyring down",
            service([&](fixtures::AppModelPlatform& platform) { platform.keyring->readFailure = keyringDown; }), true,
            keyringDown},
        {"session expired", service(unchanged, 0), true, signIn},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        const auto model = item.setup(fresh);
        const bool locked = fresh.keyring->locked;
        EXPECT_EQ(describeAIConnection(fresh, *model, item.userStarted), item.expected);
        EXPECT_EQ(fresh.keyring->prompts(), item.userStarted && locked ? 1 : 0)
            << "only work the user asked for may unlock the keyring";
    }
}

TEST_F(AppModelAITest, TheRelayEndsTheSessionTheServiceRejectsAndRefusesItAfterwards)
{
    struct Case {
        int status;
        bool ends;
    };
    for (const Case item : {Case{401, true}, Case{403, true}, Case{429, false}, Case{500, false}}) {
        SCOPED_TRACE(item.status);
        fixtures::AppModelPlatform fresh;
        std::atomic<int> status{200};
        auto service = std::make_shared<fixtures::ScriptedTransport>([&](const HttpRequest&, std::stop_token) {
            return HttpResponse{status == 200 ? R"({"ok":true})" : R"({"error":{"code":"invalid_token"}})", status, {}};
        });
        fresh.network = service;
        const auto model = fixtures::signedInServiceModel(fresh);
        int readinessChanges = 0;
        QObject::connect(model.get(), &AppModel::aiIsReadyChanged, [&] { ++readinessChanges; });
        const AppModel::AIConnection connection = fixtures::openedConnection(fresh, *model, false);

        // Sent from a worker, as the review does, so the checks hop to the
        // GUI thread.
        const auto sendFromWorker = [&] {
            std::optional<HttpResponse> reply;
            std::exception_ptr failure;
            std::atomic<bool> done{false};
            std::thread worker([&] {
                try {
                    reply = connection.transport->send(aiTestDirectRequest(), {});
                } catch (...) {
                    failure = std::current_exception();
                }
                done = true;
            });
            fresh.pumpUntil([&] { return done.load(); });
            worker.join();
            return std::make_pair(reply, failure);
        };
        const auto [first, noFailure] = sendFromWorker();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->body, R"({"ok":true})");
        ASSERT_EQ(service->sent().size(), 1u);
        EXPECT_EQ(service->sent()[0].url, std::string(fixtures::serviceURL) + "/v1/responses");
        EXPECT_EQ(service->sent()[0].headers.at("Authorization"), "Bearer " + fixtures::serviceToken);

        status = item.status;
        const auto [none, failure] = sendFromWorker();
        const auto serviceFailure = errorAs<AIServiceFailure>(failure);
        ASSERT_TRUE(serviceFailure) << "the failure itself reaches the caller";
        EXPECT_EQ(serviceFailure->status(), item.status);
        EXPECT_EQ(model->signedIn(), !item.ends);
        EXPECT_EQ(model->aiIsReady(), !item.ends);
        EXPECT_EQ(readinessChanges, item.ends ? 1 : 0);
        const std::string account = fixtures::serviceAccount();
        EXPECT_EQ(fresh.settings.contains(account + ".expires"), !item.ends);
        EXPECT_EQ(fresh.settings.readString(account + ".email"), std::string(fixtures::serviceOwner));
        EXPECT_EQ(model->signedInEmail(), fixtures::serviceOwner) << "the panel offers the same address again";
        EXPECT_EQ(fresh.keyring->items.at(account), fixtures::serviceToken);
        EXPECT_EQ(model->setupAccountScope(),
            LocalStore::identity(std::string(fixtures::serviceURL), std::string(fixtures::serviceOwner)));
        if (!item.ends)
            continue;
        EXPECT_EQ(model->signinExpiresAt(), Date::distantPast);

        status = 200;
        const auto [refused, refusal] = sendFromWorker();
        EXPECT_EQ(fixtures::errorText(refusal), AppModel::staleSessionMessage);
        EXPECT_EQ(service->sent().size(), 2u) << "nothing is sent for an ended session";
        EXPECT_EQ(describeAIConnection(fresh, *model, true), "Sign in to Tavrin to use AI suggestions.");
    }
}

TEST_F(AppModelAITest, TheRelayOfAModelThatIsGoneSendsNothing)
{
    auto service = fixtures::ScriptedTransport::replying(200, "{}");
    platform.network = service;
    auto model = fixtures::signedInServiceModel(platform);
    const std::shared_ptr<HttpTransport> relay = fixtures::openedConnection(platform, *model, false).transport;
    model.reset();
    EXPECT_THROW(relay->send(aiTestDirectRequest(), {}), CancellationError);
    EXPECT_TRUE(service->sent().empty());
}

TEST_F(AppModelAITest, TheKeyButtonsChangeTheFlagOnlyWhenTheKeyringDid)
{
    struct Case {
        const char* name;
        bool save; // else remove
        std::string typed;
        std::optional<std::string> stored;
        std::optional<std::string> failure;
        bool service;
        // Afterwards:
        std::optional<std::string> item;
        bool keyIsSaved;
        std::string apiKey;
        std::string status;
        std::optional<std::string> error;
    };
    const std::string keyringFailure = "Keyring: Cannot create an item in a locked collection";
    const std::string ready = "Ready when you are";
    const std::string saved = "API key saved in your desktop keyring";
    const std::string cancelled = "Analysis cancelled";
    const std::vector<Case> cases{
        {"save, trimmed", true, " \t sk-new\n ", std::nullopt, std::nullopt, false, "sk-new", true, "", saved,
            std::nullopt},
        {"save over a saved key", true, "sk-new", "sk-old", std::nullopt, false, "sk-new", true, "", saved,
            std::nullopt},
        {"save blanks", true, " \n\t ", std::nullopt, std::nullopt, false, std::nullopt, false, " \n\t ", ready,
            std::nullopt},
        {"save fails", true, "sk-new", "sk-old", keyringFailure, false, "sk-old", true, "sk-new", ready,
            keyringFailure},
        {"save with the service", true, "sk-new", std::nullopt, std::nullopt, true, std::nullopt, false, "sk-new",
            cancelled, std::nullopt},
        {"remove", false, "sk-typed", "sk-old", std::nullopt, false, std::nullopt, false, "", cancelled, std::nullopt},
        {"remove with nothing saved", false, "", std::nullopt, std::nullopt, false, std::nullopt, false, "", cancelled,
            std::nullopt},
        {"remove fails", false, "sk-typed", "sk-old", keyringFailure, false, "sk-old", true, "sk-typed", cancelled,
            keyringFailure},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        if (item.stored)
            fresh.keyring->items["openai-api-key"] = *item.stored;
        // The flag says a key is saved even where none is, as after a
        // deletion outside the application.
        fresh.settings.writeBool("keyIsSaved", !item.save || item.stored);
        // The service's model name runs its handler at start-up, which
        // cancels analysis.
        const auto model = fresh.model(nullptr, item.service ? fixtures::serviceBundle() : BundleInfo{});
        model->setApiKey(item.typed);
        fresh.keyring->writeFailure = item.failure;
        fresh.keyring->removeFailure = item.failure;
        if (item.save)
            model->saveKey();
        else
            model->removeKey();
        fresh.pumpUntil([&] { return !model->keyBusy(); });

        const auto found = fresh.keyring->items.find("openai-api-key");
        EXPECT_EQ(
            found == fresh.keyring->items.end() ? std::nullopt : std::optional<std::string>(found->second), item.item);
        EXPECT_EQ(model->keyIsSaved(), item.keyIsSaved);
        EXPECT_EQ(fresh.settings.readBool("keyIsSaved").value_or(false), item.keyIsSaved);
        EXPECT_EQ(model->aiIsReady(), item.keyIsSaved && !item.service);
        EXPECT_EQ(model->apiKey(), item.apiKey);
        EXPECT_EQ(model->status(), item.status);
        EXPECT_EQ(model->error(), item.error);
    }
}

// A locked keyring's unlock prompt holds only the call that raised it: the
// GUI thread goes on, the call shows as busy and no AI work may start on a
// key or session that is on its way in or out; the user's answer then
// decides, and a dismissed prompt changes nothing but the error shown.
TEST(AppModelKeyringPromptTest, ASaveARemovalOrASignOutWaitsForTheUnlockAwayFromTheGuiThread)
{
    using Snapshot = std::function<std::string(const AppModel&, fixtures::InMemoryKeyring&)>;
    const auto item = [](fixtures::InMemoryKeyring& keyring, const std::string& account) {
        const std::lock_guard lock(keyring.mutex);
        const auto found = keyring.items.find(account);
        return found == keyring.items.end() ? std::string("none") : found->second;
    };
    const Snapshot ownKey = [&](const AppModel& model, fixtures::InMemoryKeyring& keyring) {
        return "key " + item(keyring, std::string(AppModel::openAIKeyAccount)) + (model.keyIsSaved() ? " saved" : "")
            + ", field '" + model.apiKey() + "'";
    };
    const Snapshot session = [&](const AppModel& model, fixtures::InMemoryKeyring& keyring) {
        return "token " + item(keyring, fixtures::serviceAccount()).substr(0, 6)
            + (model.signedIn() ? " signed in" : "");
    };
    struct Operation {
        const char* name;
        bool service;
        std::function<void(AppModel&)> start;
        std::function<bool(const AppModel&)> busy;
        std::function<std::optional<std::string>(const AppModel&)> error;
        Snapshot snapshot;
        std::string before;
        std::string after;
        bool readyAfter;
    };
    const auto modelError = [](const AppModel& model) { return model.error(); };
    const std::vector<Operation> operations{
        {"save", false, [](AppModel& model) { model.saveKey(); }, [](const AppModel& model) { return model.keyBusy(); },
            modelError, ownKey, "key sk-old saved, field ' sk-new'", "key sk-new saved, field ''", true},
        {"remove", false, [](AppModel& model) { model.removeKey(); },
            [](const AppModel& model) { return model.keyBusy(); }, modelError, ownKey,
            "key sk-old saved, field ' sk-new'", "key none, field ''", false},
        {"sign out", true, [](AppModel& model) { model.signOut(); },
            [](const AppModel& model) { return model.signinBusy(); },
            [](const AppModel& model) { return model.signinError(); }, session, "token tvn_TT signed in", "token none",
            false},
    };
    const std::string locked = KeyringLockedError().message();
    for (const Operation& operation : operations) {
        for (const bool unlocks : {true, false}) {
            SCOPED_TRACE(std::string(operation.name) + (unlocks ? ", unlocked" : ", prompt dismissed"));
            fixtures::AppModelPlatform platform;
            fixtures::FakeAccountService service(platform.clock.now());
            platform.network = service.transport;
            fixtures::InMemoryKeyring& keyring = *platform.keyring;
            std::unique_ptr<AppModel> model;
            if (operation.service) {
                model = fixtures::signedInServiceModel(platform);
            } else {
                keyring.items[std::string(AppModel::openAIKeyAccount)] = "sk-old";
                platform.settings.writeBool("keyIsSaved", true);
                model = platform.model(platform.openStore());
                model->setApiKey(" sk-new");
            }
            ASSERT_EQ(operation.snapshot(*model, keyring), operation.before);
            ASSERT_TRUE(model->aiIsReady());
            keyring.locked = true;
            keyring.promptUnlocks = unlocks;
            keyring.stall();

            operation.start(*model);
            platform.pumpUntil([&] { return keyring.hasWaitingCall(); });
            int posted = 0;
            platform.executor.post([&] { ++posted; });
            platform.executor.runUntilIdle();
            EXPECT_EQ(posted, 1);
            EXPECT_TRUE(operation.busy(*model));
            EXPECT_FALSE(model->aiIsReady());
            EXPECT_EQ(operation.snapshot(*model, keyring), operation.before);
            // A second press while the first waits asks nothing more.
            operation.start(*model);

            keyring.release();
            platform.pumpUntil([&] { return !operation.busy(*model); });
            EXPECT_EQ(keyring.prompts(), 1);
            EXPECT_EQ(operation.snapshot(*model, keyring), unlocks ? operation.after : operation.before);
            EXPECT_EQ(operation.error(*model), unlocks ? std::nullopt : std::optional<std::string>(locked));
            EXPECT_EQ(model->aiIsReady(), unlocks ? operation.readyAfter : true);
        }
    }
}

} // namespace
