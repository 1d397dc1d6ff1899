#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/ErrorText.hpp"
#include "tests/Support/LoopbackServers.hpp"

namespace skeinwell {
namespace {

// What a review run does with its connection: one request from a worker,
// while the GUI thread keeps running.
std::exception_ptr relayFromWorker(fixtures::AppModelPlatform& platform, HttpTransport& relay)
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(AnalysisAPI::responsesEndpoint);
    request.body = R"({"model":"gpt-test","input":"hello"})";
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            relay.send(request, {});
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    platform.pumpUntil([&] { return done.load(); });
    worker.join();
    return failure;
}

TEST(AppModelAIOverHttpsTest, ARejectedTokenEndsTheSessionAndItsRelayIsRefusedAfterwards)
{
    fixtures::LoopbackTlsServer server([](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content(R"({"error":{"code":"invalid_token"}})", "application/json");
    });
    fixtures::AppModelPlatform platform;
    platform.network = std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificatePem(), false});
    const std::string url = server.url("/");
    BundleInfo bundle;
    bundle.aiServiceURL = url;
    bundle.aiServiceModel = "gpt-test";
    bundle.aiServiceTokenPrefix = "tvr_";
    const std::string account = AIServiceConfiguration(url, "gpt-test", "tvr_").credentialAccount();
    platform.settings.writeString(account + ".email", "ada@example.com");
    platform.settings.writeDouble(account + ".expires", platform.clock.now().unixSeconds() + 3600);
    platform.keyring->items[account] = "tvr_" + std::string(43, 'T');
    auto store = LocalStore::open(url, std::string("ada@example.com"), platform.folder.path() / "store",
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &platform.clock));
    store->load();
    const auto model = platform.model(store, bundle);
    ASSERT_TRUE(model->aiIsReady());
    const std::shared_ptr<HttpTransport> relay = fixtures::openedConnection(platform, *model, true).transport;

    const auto rejected = errorAs<AIServiceFailure>(relayFromWorker(platform, *relay));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status(), 401);
    EXPECT_FALSE(model->signedIn());
    EXPECT_FALSE(model->aiIsReady());
    EXPECT_FALSE(platform.settings.contains(account + ".expires"));

    EXPECT_EQ(fixtures::errorText(relayFromWorker(platform, *relay)), AppModel::staleSessionMessage);
    EXPECT_EQ(server.requestedPaths(), std::vector<std::string>{"/v1/responses"}) << "the refusal sent nothing";
}

} // namespace
} // namespace skeinwell
