#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/GuideModelFixtures.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"
#include "tests/Support/ResearchAnswers.hpp"
#include "tests/Support/ResearchPipelineFixtures.hpp"

using namespace skeinwell;

namespace {

// The model's own guide research: the user's key from the keyring, the
// application's HTTPS client re-targeted to a loopback stand-in of the
// Responses API, the reply cache of the open store.
TEST(AppModelGuidesOverHttps, ResearchStoresTheGuideEverywhereAndTheNextCallReusesIt)
{
    fixtures::LoopbackResponsesServer server;
    fixtures::AppModelPlatform platform;
    platform.network = server.transport();
    platform.keyring->items["openai-api-key"] = "sk-test";
    const auto store = platform.openStore();
    const auto model = platform.model(store);
    const Opportunity item = fixtures::paymentSuggestion();
    SavedState state;
    fixtures::addRememberedSuggestion(state, item, platform.clock.now());
    model->setState(std::move(state));

    const WorkflowRequirements requirements = buildWorkflowRequirements(item, "", model->setupAccountScope());
    const std::set<std::string> pages = SetupResearch::cataloguePages(
        SetupResearch::workflowResearchText(item, "", model->setupAccountScope(), nullptr, requirements));
    server.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
    server.reply("setup_blueprint", 200,
        fixtures::guideReply(
            fixtures::plannedGuideAnswer(requirements, SetupBlueprint::sourceTable({pages.begin(), pages.end()}))));

    const auto outcome = model->researchSetup(item, "", "", false);
    platform.executor.runUntil(outcome);
    const ResearchedSetup guide = outcome.get();
    EXPECT_TRUE(guide.ready());
    platform.executor.runUntilIdle();

    const auto stored = [&](const SavedState& saved) {
        const auto& record = saved.taskMemory->records.front();
        return std::pair{
            record.current.researchedSetup.has_value() && record.current.researchedSetup->toJson() == guide.toJson(),
            saved.result->opportunities.front().researchedSetup.has_value()
                && saved.result->opportunities.front().researchedSetup->toJson() == guide.toJson()};
    };
    EXPECT_EQ(stored(model->state()), std::pair(true, true)) << "on its task and in the result";
    EXPECT_EQ(stored(store->load()), std::pair(true, true)) << "on disk";
    ASSERT_TRUE(model->state().lastSetupUsage);
    EXPECT_EQ(model->state().lastSetupUsage->requests, 2);
    EXPECT_EQ(server.received().size(), 2u);

    const auto again = model->researchSetup(item, "", "", false);
    ASSERT_TRUE(again.isComplete());
    EXPECT_EQ(again.get().toJson(), guide.toJson());
    EXPECT_EQ(server.received().size(), 2u);
}

} // namespace
