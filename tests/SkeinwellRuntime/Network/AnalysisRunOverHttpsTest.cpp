#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Analysis/AnalysisRun.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/StagedReviewFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

using fixtures::LoopbackResponsesServer;

// Whole review runs sent by the application's HTTPS client to the loopback
// Responses server, with the reply cache of one history scope.
struct HttpsAnalysisRun {
    LoopbackResponsesServer server;
    fixtures::TemporaryFolder root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fixtures::reviewEpoch + 5000);
    std::shared_ptr<const AnalysisResponseCache> cache
        = std::make_shared<AnalysisResponseCache>(root.path() / "replies", clock.get());
    EvidenceLedger ledger{root.path() / "evidence"};

    AnalysisResult run(const std::vector<Activity>& screens, std::string_view model, EvidenceLedger::ReuseMode mode,
        const EvidenceLedger* usedLedger)
    {
        const AnalysisPlan plan(screens, 24'000, "");
        return AnalysisAPI::analyze(
            {
                .plan = plan,
                .key = "sk-test",
                .model = model,
                .transport = nullptr,
                .cache = cache,
                .images = {},
                .ledger = usedLedger,
                .taskContext = "",
                .businessContext = "Orders live in the shop",
                .accountScope = "scope-digest",
                .reuseMode = mode,
                .progress = {},
                .usage = {},
                .retryWait = {},
            },
            {.platform = server.transport(), .clock = clock, .stop = {}});
    }

    std::vector<std::string> receivedNames() const
    {
        std::vector<std::string> names;
        for (const HttpRequest& request : server.received())
            names.push_back(fixtures::ResponsesScript::responseName(request.body).value_or(""));
        return names;
    }
};

TEST(AnalysisRunOverHttpsTest, DirectAndStagedRunsThroughTheRealClientThenFromTheCache)
{
    HttpsAnalysisRun https;
    const std::string directName(AutomaticWorkflowReview::responseName);
    https.server.reply(directName, 200, LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer));
    fixtures::queueStagedReview(https.server);
    const std::vector<Activity> directScreens
        = {fixtures::reviewObservation("obs-1", 0, 10), fixtures::reviewObservation("obs-2", 20, 30)};
    const std::vector<Activity> stagedScreens = fixtures::stagedScreens();

    const AnalysisResult direct = https.run(
        directScreens, AnalysisAPI::solModel, EvidenceLedger::ReuseMode::automaticAdditive, &https.ledger);
    const AnalysisResult staged
        = https.run(stagedScreens, fixtures::stagedModel, EvidenceLedger::ReuseMode::strict, nullptr);
    const std::vector<std::string> expected
        = {directName, "tool_evidence", "workflow_review", "workflow_review", "workflow_design"};
    EXPECT_EQ(https.receivedNames(), expected);
    for (const std::string& path : https.server.requestedPaths())
        EXPECT_EQ(path, "/v1/responses");
    ASSERT_EQ(direct.opportunities.size(), 1u);
    ASSERT_EQ(staged.opportunities.size(), 1u);
    EXPECT_EQ(staged.opportunities[0].title, "Log orders in the ledger");

    // Both again: every reply is read from the cache, nothing reaches the server.
    const AnalysisResult directAgain = https.run(
        directScreens, AnalysisAPI::solModel, EvidenceLedger::ReuseMode::automaticAdditive, &https.ledger);
    const AnalysisResult stagedAgain
        = https.run(stagedScreens, fixtures::stagedModel, EvidenceLedger::ReuseMode::strict, nullptr);
    EXPECT_EQ(https.receivedNames(), expected);
    EXPECT_EQ(directAgain.summary, direct.summary);
    ASSERT_EQ(directAgain.opportunities.size(), 1u);
    EXPECT_EQ(directAgain.opportunities[0].title, direct.opportunities[0].title);
    EXPECT_EQ(stagedAgain.summary, staged.summary);
    ASSERT_EQ(stagedAgain.opportunities.size(), 1u);
    EXPECT_EQ(stagedAgain.opportunities[0].workflow, staged.opportunities[0].workflow);
}

} // namespace
} // namespace skeinwell
