#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SkeinwellCore/Analysis/AISharingScope.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/FakeAccountService.hpp"
#include "tests/Support/ServiceAccountFixtures.hpp"

namespace skeinwell {
namespace {

namespace fs = std::filesystem;

class AppModelAccountTest : public ::testing::Test {
protected:
    // A model of the service whose signed-out history is open.
    std::unique_ptr<AppModel> signedOutModel()
    {
        platform.network = service.transport;
        return platform.model(fixtures::historyStore(platform, std::string(fixtures::serviceURL), std::nullopt),
            fixtures::serviceBundle());
    }
    std::unique_ptr<AppModel> signedInModel()
    {
        platform.network = service.transport;
        return fixtures::signedInServiceModel(platform);
    }
    // Asks for a code for `email` and waits for the answer.
    void requestCode(AppModel& model, const std::string& email)
    {
        model.setSigninEmail(email);
        model.requestSigninCode();
        platform.pumpUntil([&] { return !model.signinBusy(); });
    }
    void signIn(AppModel& model, const std::string& email)
    {
        requestCode(model, email);
        model.setSigninCode("424242");
        model.finishSignin();
        platform.pumpUntil([&] { return !model.signinBusy(); });
    }
    std::string identityOf(const std::optional<std::string>& email)
    {
        return LocalStore::identity(std::string(fixtures::serviceURL), email);
    }

    fixtures::AppModelPlatform platform;
    fixtures::FakeAccountService service{platform.clock.now()};
};

TEST_F(AppModelAccountTest, ACodeGoesToTheNormalisedAddressOnceAndAFailureKeepsTheEarlierCode)
{
    const auto model = signedOutModel();
    service.hold("/v1/auth/start");
    model->setSigninEmail("  Ada@Example.COM \n");
    model->requestSigninCode();
    model->requestSigninCode();
    platform.pumpUntil([&] { return service.isWaiting("/v1/auth/start"); });
    EXPECT_TRUE(model->signinBusy());
    EXPECT_FALSE(model->aiIsReady());
    EXPECT_EQ(model->signinEmail(), "  Ada@Example.COM \n") << "the field changes only once the service accepted";
    service.release();
    platform.pumpUntil([&] { return !model->signinBusy(); });

    EXPECT_EQ(service.calls(), std::vector<std::string>{R"(/v1/auth/start {"email":"ada@example.com"})"})
        << "the second press found the model busy";
    EXPECT_EQ(model->signinEmail(), "ada@example.com");
    EXPECT_EQ(model->signinChallenge(), fixtures::signinChallengeText);
    EXPECT_EQ(model->signinResendAt(), platform.clock.now() + 30);
    EXPECT_EQ(model->signinError(), std::nullopt);

    model->setSigninCode("12");
    service.reply("/v1/auth/start", {R"({"error":{"code":"invalid_email"}})", 400, {}});
    requestCode(*model, "Other@Example.com ");
    ASSERT_TRUE(model->signinError());
    EXPECT_FALSE(model->signinError()->empty());
    EXPECT_EQ(model->signinChallenge(), fixtures::signinChallengeText) << "the code sent earlier still counts";
    EXPECT_EQ(model->signinEmail(), "Other@Example.com ");
    EXPECT_EQ(model->signinCode(), "12");

    // Abandoning the code keeps the address and the resend time.
    const Date resendAt = model->signinResendAt();
    model->changeSigninEmail();
    EXPECT_EQ(model->signinChallenge(), std::nullopt);
    EXPECT_EQ(model->signinCode(), "");
    EXPECT_EQ(model->signinError(), std::nullopt);
    EXPECT_EQ(model->signinEmail(), "Other@Example.com ");
    EXPECT_EQ(model->signinResendAt(), resendAt);
}

TEST_F(AppModelAccountTest, SigningInAsAnotherAddressOpensItsHistoryAndResumesObserving)
{
    // The account's history on disk, with a marker the switch must bring in.
    {
        auto accountStore = fixtures::historyStore(platform, std::string(fixtures::serviceURL), "ada@example.com");
        SavedState state;
        state.backgroundFailureMessage = "Kept in Ada's history";
        state.backgroundNeedsAttention = true;
        accountStore->save(state);
    }
    const auto model = signedOutModel();
    const std::shared_ptr<LocalStore> signedOutStore = model->store();
    platform.startWatching(*model);
    ASSERT_TRUE(model->isWatching());
    std::vector<bool> watching;
    QObject::connect(model.get(), &AppModel::isWatchingChanged, [&](bool now) { watching.push_back(now); });

    requestCode(*model, "Ada@Example.com");
    model->setSigninCode("424242");
    model->changeSigninEmail();
    model->finishSignin();
    EXPECT_FALSE(model->signinBusy()) << "the abandoned code cannot be verified";
    requestCode(*model, "Ada@Example.com");
    model->setSigninCode("424242");
    service.hold("/v1/auth/verify");
    model->finishSignin();
    platform.pumpUntil([&] { return service.isWaiting("/v1/auth/verify"); });
    model->changeSigninEmail();
    EXPECT_EQ(model->signinChallenge(), fixtures::signinChallengeText) << "nothing changes while the code is checked";
    service.release();
    platform.pumpUntil([&] { return !model->signinBusy(); });

    EXPECT_EQ(model->signinError(), std::nullopt);
    EXPECT_TRUE(model->signedIn());
    EXPECT_EQ(model->signedInEmail(), "ada@example.com");
    EXPECT_TRUE(model->aiIsReady());
    ASSERT_TRUE(model->store());
    EXPECT_NE(model->store(), signedOutStore);
    EXPECT_EQ(model->store()->scopeIdentity(), identityOf("ada@example.com"));
    EXPECT_EQ(model->state().backgroundFailureMessage, "Kept in Ada's history");
    EXPECT_TRUE(model->automaticFailure()) << "the account's history still asks for attention";
    EXPECT_EQ(model->backgroundError(), "Kept in Ada's history");
    EXPECT_EQ(watching, (std::vector<bool>{false, true})) << "paused for the switch, then resumed";
    EXPECT_EQ(model->status(), "Signed in to Tavrin");
    EXPECT_EQ(platform.keyring->items.at(fixtures::serviceAccount()), fixtures::signedInToken);
    EXPECT_EQ(platform.settings.readString(fixtures::serviceAccount() + ".email"), "ada@example.com");
    EXPECT_EQ(platform.settings.readDouble(fixtures::serviceAccount() + ".expires"),
        (platform.clock.now() + 86400).unixSeconds());
    EXPECT_EQ(model->signinChallenge(), std::nullopt);
    EXPECT_EQ(model->signinCode(), "");
}

// Signing in while observing: the pause queues the fold of the capture
// journal on the signed-out history's queue, and the account's history opens
// only once that queue has done it, so no write of the old history meets the
// new store's opening (which may move files of the root) or its load.
TEST_F(AppModelAccountTest, SigningInWaitsForTheOldHistorysQueueBeforeOpeningTheAccount)
{
    const auto model = signedOutModel();
    const std::shared_ptr<LocalStore> signedOutStore = model->store();
    platform.startWatching(*model);
    for (int i = 0; i < 4; ++i)
        platform.advance(*model, 1.0);
    ASSERT_FALSE(model->state().activities.empty());
    const fs::path journal = signedOutStore->directory() / LocalStore::journalFileName;
    ASSERT_TRUE(fs::exists(journal)) << "the merged captures are journalled";
    const std::int64_t samples = model->state().activities.back()->samples;

    requestCode(*model, "Ada@Example.com");
    model->setSigninCode("424242");
    std::optional<fixtures::StorageQueueGate> gate(std::in_place, *signedOutStore);
    model->finishSignin();
    const fs::path account = platform.folder.path() / "accounts" / identityOf("ada@example.com");
    // The switch has begun once observation paused; it then gets time to go
    // wrong.
    platform.pumpUntil([&] { return !model->isWatching(); });
    for (int i = 0; i < 200 && !fs::exists(account); ++i) {
        platform.executor.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(fs::exists(account)) << "the account's store opened while the old queue still held the fold";
    EXPECT_TRUE(fs::exists(journal));

    gate.reset();
    platform.pumpUntil([&] { return !model->signinBusy(); });
    EXPECT_EQ(model->signinError(), std::nullopt);
    ASSERT_TRUE(model->store());
    EXPECT_EQ(model->store()->scopeIdentity(), identityOf("ada@example.com"));
    EXPECT_FALSE(fs::exists(journal)) << "folded into the signed-out document";
    const SavedState signedOut = LocalStore::open(std::string(fixtures::serviceURL), std::nullopt,
        platform.folder.path(), std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock))
                                     ->load();
    ASSERT_FALSE(signedOut.activities.empty());
    EXPECT_EQ(signedOut.activities.back()->samples, samples);
}

TEST_F(AppModelAccountTest, SigningInAgainAsTheSameAddressKeepsTheOpenHistory)
{
    const auto model = signedInModel();
    const std::shared_ptr<LocalStore> store = model->store();
    platform.startWatching(*model);
    std::vector<bool> watching;
    QObject::connect(model.get(), &AppModel::isWatchingChanged, [&](bool now) { watching.push_back(now); });
    signIn(*model, " OWNER@example.com");

    EXPECT_TRUE(model->signedIn());
    EXPECT_EQ(model->store(), store) << "no reload";
    EXPECT_TRUE(watching.empty()) << "observation went on";
    EXPECT_EQ(platform.keyring->items.at(fixtures::serviceAccount()), fixtures::signedInToken);
    EXPECT_EQ(model->signinExpiresAt(), platform.clock.now() + 86400);
}

TEST_F(AppModelAccountTest, ATokenTheKeyringWillNotTakeIsRevokedAndNothingSwitches)
{
    const auto model = signedOutModel();
    const std::shared_ptr<LocalStore> store = model->store();
    platform.keyring->writeFailure = "Keyring: Cannot create an item in a locked collection";
    signIn(*model, "ada@example.com");

    EXPECT_EQ(model->signinError(), "Tavrin couldn’t save your sign-in in your desktop keyring. Please sign in again.");
    EXPECT_FALSE(model->signedIn());
    EXPECT_EQ(model->store(), store);
    EXPECT_EQ(model->signinChallenge(), std::nullopt);
    ASSERT_EQ(service.calls().size(), 3u);
    EXPECT_EQ(service.calls().back(), R"(/v1/auth/logout {})");
    EXPECT_EQ(service.transport->sent().back().headers.at("Authorization"), "Bearer " + fixtures::signedInToken);
}

TEST_F(AppModelAccountTest, AHistoryThatWillNotOpenLeavesNoneOpenAndTheCodeWaiting)
{
    const auto model = signedOutModel();
    {
        auto damaged = fixtures::historyStore(platform, std::string(fixtures::serviceURL), "ada@example.com");
        std::ofstream(damaged->directory() / "activity.json") << "{";
    }
    signIn(*model, "ada@example.com");

    ASSERT_TRUE(model->signinError());
    EXPECT_FALSE(model->store());
    EXPECT_FALSE(model->signedIn());
    EXPECT_FALSE(model->isWatching());
    EXPECT_EQ(model->signinChallenge(), fixtures::signinChallengeText) << "the code can be tried again";
    EXPECT_EQ(platform.keyring->items.at(fixtures::serviceAccount()), fixtures::signedInToken);
    EXPECT_EQ(platform.settings.readString(fixtures::serviceAccount() + ".email"), "ada@example.com");
    model->start();
    platform.settle(*model);
    EXPECT_EQ(model->error(), "Local storage is unavailable. Restart the app before observing.");
}

TEST_F(AppModelAccountTest, SigningOutDeletesTheTokenFirstOpensTheSignedOutHistoryAndTellsTheServiceLast)
{
    struct Case {
        const char* name;
        bool token;
        std::optional<std::string> removeFailure;
    };
    const std::string keyringFailure = "Keyring: Cannot delete an item in a locked collection";
    for (const Case& item : {Case{"with a token", true, std::nullopt}, Case{"no token", false, std::nullopt},
             Case{"the keyring refuses", true, keyringFailure}}) {
        SCOPED_TRACE(item.name);
        fixtures::AppModelPlatform fresh;
        fixtures::FakeAccountService freshService(fresh.clock.now());
        fresh.network = freshService.transport;
        const auto model = fixtures::signedInServiceModel(fresh);
        if (!item.token)
            fresh.keyring->items.clear();
        fresh.keyring->removeFailure = item.removeFailure;
        // The logout waits, so what happened before it can be seen.
        freshService.hold("/v1/auth/logout");
        model->signOut();
        fresh.pumpUntil([&] { return !model->signinBusy() || freshService.isWaiting("/v1/auth/logout"); });

        if (item.removeFailure) {
            EXPECT_EQ(model->signinError(), keyringFailure);
            EXPECT_TRUE(model->signedIn());
            EXPECT_FALSE(model->signinBusy());
            EXPECT_TRUE(freshService.calls().empty());
            continue;
        }
        EXPECT_FALSE(fresh.keyring->items.contains(fixtures::serviceAccount()));
        EXPECT_FALSE(model->signedIn());
        EXPECT_EQ(model->signedInEmail(), "");
        EXPECT_EQ(model->signinEmail(), fixtures::serviceOwner) << "the address stays in the field";
        EXPECT_FALSE(fresh.settings.contains(fixtures::serviceAccount() + ".email"));
        EXPECT_FALSE(fresh.settings.contains(fixtures::serviceAccount() + ".expires"));
        ASSERT_TRUE(model->store());
        EXPECT_EQ(
            model->store()->scopeIdentity(), LocalStore::identity(std::string(fixtures::serviceURL), std::nullopt));
        EXPECT_EQ(model->status(), "Signed out");
        EXPECT_EQ(model->signinBusy(), item.token) << "busy until the service has heard";
        freshService.release();
        fresh.pumpUntil([&] { return !model->signinBusy(); });
        EXPECT_EQ(freshService.calls(),
            item.token ? std::vector<std::string>{"/v1/auth/logout {}"} : std::vector<std::string>{});
    }
}

TEST_F(AppModelAccountTest, ARemovalAskedForWhileSigningOutWritesNothingToEitherHistory)
{
    const auto model = signedInModel();
    const std::shared_ptr<LocalStore> accountStore = model->store();
    ASSERT_TRUE(accountStore);
    SavedState state = model->state();
    state.activities
        = sharedActivities({fixtures::screenshotObservation("a1", 100), fixtures::screenshotObservation("a2", 200)});
    accountStore->save(state);
    model->setState(state);

    // Once the keyring has let the token go, signing out stops the cloud
    // work first and waits for the account's queue; the removal asked for
    // meanwhile waits for the switch and finds the signed-out history open.
    // (On a loaded machine the switch may be over before the removal is
    // asked for: it then finds nothing to remove.)
    model->signOut();
    platform.pumpUntil([&] { return !model->signedIn(); });
    const SharedOutcome<void> removal = model->deleteActivity("a1");
    platform.executor.runUntil(removal);
    platform.waitForHistory(*model);

    ASSERT_TRUE(model->store());
    EXPECT_EQ(model->store()->scopeIdentity(), identityOf(std::nullopt));
    EXPECT_EQ(accountStore->load().activities.size(), 2u) << "the account's history is untouched";
    EXPECT_TRUE(model->state().activities.empty());
    EXPECT_TRUE(model->store()->load().activities.empty());
    EXPECT_FALSE(model->isRemovingData());
    EXPECT_NE(model->status(), "Observation removed");
    EXPECT_EQ(model->error(), std::nullopt);
    platform.pumpUntil([&] { return !model->signinBusy(); });
}

TEST_F(AppModelAccountTest, SigningOutWhileTheAccountsHistoryLoadsDropsThatLoad)
{
    fixtures::rememberServiceSession(platform, fixtures::serviceOwner, 3600);
    platform.keyring->items[fixtures::serviceAccount()] = fixtures::serviceToken;
    platform.network = service.transport;
    {
        const auto writer
            = fixtures::historyStore(platform, std::string(fixtures::serviceURL), std::string(fixtures::serviceOwner));
        SavedState state;
        state.activities = sharedActivities(
            {fixtures::screenshotObservation("a1", 100), fixtures::screenshotObservation("a2", 200)});
        writer->save(state);
    }
    const auto accountStore = LocalStore::open(std::string(fixtures::serviceURL), std::string(fixtures::serviceOwner),
        platform.folder.path(), std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    fixtures::StorageQueueGate gate(*accountStore);
    const auto model = std::make_unique<AppModel>(platform.platform(fixtures::serviceBundle()), accountStore);
    ASSERT_TRUE(model->isLoadingHistory());

    // The switch waits for the account's queue: its read, and any write
    // behind it, could otherwise meet the next store's files.
    model->signOut();
    for (int i = 0; i < 50; ++i) {
        platform.executor.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(model->signinBusy());
    EXPECT_FALSE(model->store()) << "no history opens while the dropped one's queue still works";

    // The account's read ends only now, its result is dropped, and the
    // signed-out history opens.
    gate.open();
    platform.pumpUntil([&] { return !model->isLoadingHistory() && !model->signinBusy(); });
    ASSERT_TRUE(model->store());
    EXPECT_EQ(model->store()->scopeIdentity(), identityOf(std::nullopt));
    EXPECT_TRUE(model->state().activities.empty());
    EXPECT_FALSE(model->isLoadingHistory());
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(accountStore->load().activities.size(), 2u) << "the account's history is untouched";
}

TEST_F(AppModelAccountTest, TheOpenedHistoryDropsAQueueGatheredForAnotherServiceAndFramesSwitchedOff)
{
    {
        auto accountStore = fixtures::historyStore(platform, std::string(fixtures::serviceURL), "ada@example.com");
        SavedState state;
        state.automaticSharingScope = "a-service-consent-was-never-given-for";
        state.automaticObservationIDs = std::vector<std::string>{"obs-1"};
        state.backgroundLastReviewedTimestamp = platform.clock.now();
        accountStore->save(state);
        accountStore->saveAutomaticImages({fixtures::automaticFrame("frame-1", "obs-1", -10)});
        ASSERT_EQ(accountStore->loadAutomaticImages().size(), 1u);
    }
    const auto model = signedOutModel();
    model->setIncludeScreenshotsAutomatically(false);
    signIn(*model, "ada@example.com");
    ASSERT_TRUE(model->signedIn()) << model->signinError().value_or("");

    const std::string consent = AISharingScope::identity(std::string(fixtures::serviceURL));
    EXPECT_EQ(model->state().automaticSharingScope, consent);
    EXPECT_EQ(model->state().automaticObservationIDs, std::vector<std::string>{});
    EXPECT_EQ(model->state().backgroundLastReviewedTimestamp, std::nullopt);
    EXPECT_TRUE(model->automaticImages().empty());
    auto reopened = fixtures::historyStore(platform, std::string(fixtures::serviceURL), "ada@example.com");
    EXPECT_EQ(reopened->load().automaticSharingScope, consent) << "saved before anything else";
    EXPECT_TRUE(reopened->loadAutomaticImages().empty()) << "the frames are gone from disk";
}

// The review's request on the relay of a session that the user replaces by
// signing in again while it is on its way.
TEST_F(AppModelAccountTest, ARejectionOfAnEarlierSessionLeavesTheNewOneAlone)
{
    const auto model = signedInModel();
    const std::shared_ptr<HttpTransport> earlier = fixtures::openedConnection(platform, *model, true).transport;
    service.reply("/v1/responses", {R"({"error":{"code":"invalid_token"}})", 401, {}});
    service.hold("/v1/responses");
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.body = R"({"model":"service-model","input":"hello"})";
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread review([&] {
        try {
            earlier->send(request, {});
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    platform.pumpUntil([&] { return service.isWaiting("/v1/responses"); });

    requestCode(*model, std::string(fixtures::serviceOwner));
    model->setSigninCode("424242");
    model->finishSignin();
    platform.pumpUntil([&] { return !model->signinBusy(); });
    ASSERT_TRUE(model->signedIn());
    service.release();
    platform.pumpUntil([&] { return done.load(); });
    review.join();

    const auto rejected = errorAs<AIServiceFailure>(failure);
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status(), 401);
    EXPECT_TRUE(model->signedIn());
    EXPECT_TRUE(model->aiIsReady());
}

// An invalidation while a code is checked drops the result; the panel is
// not left busy.
TEST_F(AppModelAccountTest, AnInvalidationDuringVerificationDropsItsResult)
{
    const auto model = signedInModel();
    const std::shared_ptr<HttpTransport> relay = fixtures::openedConnection(platform, *model, true).transport;
    requestCode(*model, std::string(fixtures::serviceOwner));
    model->setSigninCode("424242");
    service.hold("/v1/auth/verify");
    model->finishSignin();
    platform.pumpUntil([&] { return service.isWaiting("/v1/auth/verify"); });

    service.reply("/v1/responses", {R"({"error":{"code":"invalid_token"}})", 401, {}});
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.body = R"({"model":"service-model","input":"hello"})";
    EXPECT_THROW(relay->send(request, {}), AIServiceFailure);
    EXPECT_FALSE(model->signedIn());

    service.release();
    platform.pumpUntil([&] { return !model->signinBusy(); });
    EXPECT_FALSE(model->signedIn()) << "the verification's session was dropped";
    EXPECT_EQ(model->signinError(), std::nullopt);
    EXPECT_NE(model->status(), "Signed in to Tavrin");
    EXPECT_EQ(platform.keyring->items.at(fixtures::serviceAccount()), fixtures::serviceToken);
}

} // namespace
} // namespace skeinwell
