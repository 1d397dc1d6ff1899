#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/GroupingPasses.hpp"
#include "SkeinwellCore/Analysis/AnalysisVersion.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"
#include "tests/Support/AppModelFixtures.hpp"
#include "tests/Support/DirectReviewFixtures.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/StagedReviewFixtures.hpp"

namespace skeinwell {
namespace {

using fixtures::LoopbackResponsesServer;

using fixtures::directResponseName;

// `observations` re-timed as closed visits 20 s apart that ended about 20
// minutes before the model's clock starts.
std::vector<Activity> closedVisits(std::vector<Activity> observations)
{
    for (std::size_t index = 0; index < observations.size(); ++index) {
        const double start = -1500 + static_cast<double>(index) * 20;
        observations[index].timestamp = fixtures::reviewEpoch + start;
        observations[index].lastSeen = fixtures::reviewEpoch + start + 15;
    }
    return observations;
}

std::vector<Activity> fiveShopVisits()
{
    std::vector<Activity> visits;
    for (int index = 1; index <= 5; ++index)
        visits.push_back(fixtures::reviewObservation("obs-" + std::to_string(index), 0, 0));
    return closedVisits(std::move(visits));
}

// The model observing on fakes with its own key, automatic suggestions on,
// sending every model request through the real HTTPS client to the
// loopback Responses server, over a scope whose queue holds `visits`.
class LoopbackReviewModel {
public:
    explicit LoopbackReviewModel(std::vector<Activity> visits, std::shared_ptr<HttpTransport> network = nullptr)
        : m_visits(std::move(visits))
    {
        platform.trusted = true;
        platform.network = network ? std::move(network) : server.transport();
        platform.settings.writeBool("keyIsSaved", true);
        platform.keyring->items["openai-api-key"] = "sk-test";
        model = platform.model(store);
        SavedState state;
        state.pendingActivities = sharedActivities(m_visits);
        state.automaticObservationIDs.emplace();
        for (const Activity& visit : m_visits)
            state.automaticObservationIDs->push_back(visit.id);
        model->setState(std::move(state));
        model->persist();
    }

    // Starting to watch looks for due review work.
    void watchAndSettle()
    {
        platform.startWatching(*model);
        settle();
    }
    void settle()
    {
        platform.pumpUntil(
            [this] {
                return !model->isWritingReviewState() && !model->isAnalyzing() && !model->hasGuideQueueTask()
                    && !model->setupResearchInProgress();
            });
    }
    SavedState reloaded() { return platform.openStore()->load(); }
    bool batchSaved() { return platform.openStore()->loadBackgroundReviewBatch().has_value(); }
    bool allPending(const SavedState& state) const
    {
        std::set<std::string> pending;
        for (const SharedActivity& entry : state.pendingActivities.value_or(SavedState::Observations()))
            pending.insert(entry.id());
        return std::ranges::all_of(m_visits, [&](const Activity& visit) { return pending.contains(visit.id); });
    }
    std::size_t filesIn(std::string_view folder) const
    {
        const std::filesystem::path path = store->directory() / folder;
        if (!std::filesystem::exists(path))
            return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path), std::filesystem::directory_iterator()));
    }
    const std::vector<Activity>& visits() const { return m_visits; }

    // Declared first: the model's workers may still send while the
    // platform's pool ends.
    LoopbackResponsesServer server;
    fixtures::AppModelPlatform platform;
    std::shared_ptr<LocalStore> store = platform.openStore();
    std::unique_ptr<AppModel> model;

private:
    std::vector<Activity> m_visits;
};

struct LoopbackReviewCase {
    const char* name;
    std::vector<Activity> visits;
    std::function<void(LoopbackReviewModel&)> prepare;
    std::function<void(LoopbackReviewModel&)> check;
};

TEST(AppModelReviewOverHttpsTest, AutomaticReviewOverRealHttps)
{
    const auto reviewed = [](LoopbackReviewModel& r) {
        const SavedState saved = r.reloaded();
        ASSERT_TRUE(saved.result);
        EXPECT_EQ(saved.result->opportunities.size(), 1u);
        EXPECT_FALSE(r.batchSaved());
        ASSERT_TRUE(saved.backgroundReviewCheckpoint);
        for (const Activity& visit : r.visits())
            EXPECT_TRUE(saved.backgroundReviewCheckpoint->isReviewed(visit)) << visit.id;
        EXPECT_GT(r.filesIn("analysis-checkpoints"), 0u);
        EXPECT_GT(r.filesIn("evidence-parts"), 0u);
        EXPECT_FALSE(saved.backgroundFailureCount.value_or(0));
    };
    const auto needsAttention = [](LoopbackReviewModel& r) {
        const SavedState saved = r.reloaded();
        EXPECT_EQ(saved.backgroundNeedsAttention, true);
        EXPECT_EQ(saved.backgroundFailureCount, 1);
        EXPECT_EQ(r.model->backgroundStatus(), "Automatic suggestions paused. Check Settings.");
        EXPECT_TRUE(r.batchSaved());
        EXPECT_TRUE(r.allPending(saved));
        EXPECT_FALSE(saved.result);
    };
    const auto answering = [](std::string body) {
        return [body](LoopbackReviewModel& r) { r.server.reply(directResponseName, 200, body); };
    };
    const std::vector<LoopbackReviewCase> cases = {
        {"a valid direct review", fiveShopVisits(),
            answering(LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer)),
            [&](LoopbackReviewModel& r) {
                reviewed(r);
                // Five minutes later with nothing new: nothing is sent.
                const std::size_t sent = r.server.received().size();
                r.platform.clock.advance(300);
                r.model->scheduleBackgroundAnalysis();
                r.settle();
                EXPECT_EQ(r.server.received().size(), sent);
            }},
        {"a valid staged review on the smaller model", closedVisits(fixtures::stagedScreens()),
            [](LoopbackReviewModel& r) {
                r.model->setModelName(std::string(fixtures::stagedModel));
                fixtures::queueStagedReview(r.server);
            },
            reviewed},
        {"a direct review rejected by its checks", fiveShopVisits(),
            answering(LoopbackResponsesServer::completedReply([] {
                nlohmann::json answer = nlohmann::json::parse(fixtures::directReviewAnswer);
                const nlohmann::json one = answer["decisions"][0];
                answer["decisions"] = nlohmann::json::array();
                for (int index = 1; index <= 13; ++index) {
                    nlohmann::json decision = one;
                    decision["observed"]["id"] = "g" + std::to_string(index);
                    answer["decisions"].push_back(decision);
                }
                return answer.dump();
            }())),
            [](LoopbackReviewModel& r) {
                const SavedState saved = r.reloaded();
                ASSERT_TRUE(saved.backgroundReviewCheckpoint);
                for (const Activity& visit : r.visits())
                    EXPECT_TRUE(saved.backgroundReviewCheckpoint->isDeferred(visit, "gpt-6.1-sol",
                        r.store->scopeIdentity(), AnalysisAPI::analysisVersion))
                        << visit.id;
                EXPECT_FALSE(saved.backgroundFailureCount.value_or(0));
                EXPECT_FALSE(r.batchSaved());
                EXPECT_EQ(r.filesIn("analysis-checkpoints"), 0u) << "the rejected reply is asked for again";
                EXPECT_TRUE(r.allPending(saved));
            }},
        {"an answer that is not JSON", fiveShopVisits(),
            answering(LoopbackResponsesServer::completedReply("{\"summary\": ")), needsAttention},
        {"an answer against the schema", fiveShopVisits(),
            answering(LoopbackResponsesServer::completedReply(R"({"summary":"x","decisions":"none"})")),
            needsAttention},
        {"a refusal", fiveShopVisits(), answering(LoopbackResponsesServer::refusalReply()), needsAttention},
        {"a body cut short", fiveShopVisits(),
            [](LoopbackReviewModel& r) {
                r.server.cutShort(
                    directResponseName, 200, LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer), 50);
            },
            needsAttention},
    };
    for (const LoopbackReviewCase& row : cases) {
        SCOPED_TRACE(row.name);
        LoopbackReviewModel r(row.visits);
        row.prepare(r);
        r.watchAndSettle();
        ASSERT_FALSE(r.server.received().empty());
        row.check(r);
    }
}

// A review that cannot reach the service waits 30 s; the hold is saved, so
// a model opened again on the same scope keeps it, and resumes when it ends.
TEST(AppModelReviewOverHttpsTest, AnUnreachableServiceHoldsReviewAcrossAModelRestart)
{
    LoopbackReviewModel r(fiveShopVisits(), LoopbackResponsesServer::unreachableTransport());
    r.watchAndSettle();
    SavedState saved = r.reloaded();
    EXPECT_EQ(saved.backgroundHoldCode, "connection_retry");
    ASSERT_TRUE(saved.backgroundRetryAt);
    EXPECT_EQ(saved.backgroundRetryAt->seconds, r.platform.clock.now().seconds + 30);
    EXPECT_TRUE(r.batchSaved());

    // The same scope opened by a new model that reaches the server.
    r.model.reset();
    r.platform.network = r.server.transport();
    r.server.reply(directResponseName, 200, LoopbackResponsesServer::completedReply(fixtures::directReviewAnswer));
    const std::shared_ptr<LocalStore> reopened = r.platform.openStore();
    std::unique_ptr<AppModel> model = r.platform.model(reopened);
    model->setBackgroundBatch(reopened->loadBackgroundReviewBatch());
    EXPECT_EQ(model->state().backgroundHoldCode, "connection_retry");
    r.platform.startWatching(*model);
    r.platform.clock.advance(29);
    model->scheduleBackgroundAnalysis();
    EXPECT_FALSE(model->isAnalyzing()) << "the hold still runs";
    EXPECT_TRUE(r.server.received().empty());

    r.platform.clock.advance(1);
    model->scheduleBackgroundAnalysis();
    r.platform.pumpUntil(
        [&] { return !model->isWritingReviewState() && !model->isAnalyzing() && !model->hasGuideQueueTask(); });
    saved = reopened->load();
    EXPECT_FALSE(saved.backgroundRetryAt);
    ASSERT_TRUE(saved.result);
    EXPECT_EQ(saved.result->opportunities.size(), 1u);
    EXPECT_FALSE(reopened->loadBackgroundReviewBatch());
}

// Nothing extracted from many screens on the smaller model: the one
// grouping page keeps the newest screens that fit, says how many earlier
// ones it left out and fits the body cap once its quotes and backslashes
// are escaped again, so the review ends instead of failing on every retry.
TEST(AppModelReviewOverHttpsTest, ManyScreensWithoutFindingsAreGroupedFromTheNewest)
{
    std::vector<Activity> screens;
    for (int index = 1; index <= 80; ++index)
        screens.push_back(fixtures::reviewObservation("obs-" + std::to_string(index), 0, 0, fixtures::ObservedKind::work,
            "Order " + std::to_string(index) + " \"quoted\" C:\\orders\\" + std::string(300, 'w') + " - Shop admin"));
    LoopbackReviewModel r(closedVisits(std::move(screens)));
    r.model->setModelName(std::string(fixtures::stagedModel));
    const std::string nothingFound = LoopbackResponsesServer::completedReply(
        R"({"summary":"No tool use was seen.","observations":[]})", fixtures::stagedModel);
    for (int batch = 0; batch < 40; ++batch)
        r.server.reply(std::string(AnalysisAPI::extractionResponseName), 200, nothingFound);
    r.server.reply(std::string(AnalysisAPI::groupingResponseName), 200,
        LoopbackResponsesServer::completedReply(
            R"({"summary":"Nothing to group.","groups":[],"discardedCandidates":[]})", fixtures::stagedModel));

    r.model->analyze(AnalysisPlan(r.visits(), 24'000, ""), {});
    r.settle();

    EXPECT_FALSE(r.model->error()) << r.model->error().value_or("");
    std::vector<HttpRequest> grouping;
    for (const HttpRequest& request : r.server.received())
        if (request.body.find(std::string(AnalysisAPI::groupingResponseName)) != std::string::npos)
            grouping.push_back(request);
    ASSERT_EQ(grouping.size(), 1u);
    EXPECT_LE(grouping.front().body.size(), AnalysisAPI::defaultBodyCap);
    const std::string page = nlohmann::json::parse(grouping.front().body)["input"].get<std::string>();
    EXPECT_LE(page.size(), AnalysisAPI::defaultPageBudget);
    EXPECT_NE(page.find(" earliest observations are left out to fit this pass"), std::string::npos);
    EXPECT_NE(page.find("\"lastID\":\"obs-80\""), std::string::npos);
    EXPECT_EQ(page.find("\"firstID\":\"obs-1\""), std::string::npos);
    const SavedState saved = r.reloaded();
    ASSERT_TRUE(saved.result);
    EXPECT_TRUE(saved.result->opportunities.empty());
}

TEST(AppModelReviewOverHttpsTest, AUserReviewCancelledWhileTheServerHoldsItsReply)
{
    LoopbackReviewModel r(fiveShopVisits());
    r.server.hold(std::string(AnalysisAPI::extractionResponseName), 200,
        LoopbackResponsesServer::completedReply("{\"summary\":\"late\",\"observations\":[]}"));
    r.model->analyze(AnalysisPlan(r.visits(), 24'000, ""), {});
    r.platform.pumpUntil([&] { return !r.server.received().empty(); });
    ASSERT_TRUE(r.server.awaitHeld());

    SharedOutcome<void> stopped = r.model->stopCloudWork();
    r.server.release();
    r.platform.pumpUntil([&] { return stopped.isComplete(); });

    EXPECT_EQ(r.model->status(), "Analysis cancelled");
    EXPECT_FALSE(r.model->error());
    EXPECT_FALSE(r.model->isAnalyzing());
    const SavedState saved = r.reloaded();
    EXPECT_FALSE(saved.result);
    EXPECT_FALSE(saved.lastAnalyzed);
}

} // namespace
} // namespace skeinwell
