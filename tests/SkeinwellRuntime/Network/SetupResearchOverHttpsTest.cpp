#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SkeinwellCore/Analysis/AnalysisResponseCache.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchPipeline.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/LoopbackResponsesServer.hpp"
#include "tests/Support/ResearchAnswers.hpp"
#include "tests/Support/ResearchPipelineFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace skeinwell {
namespace {

// Guide research through the application's HTTPS client, re-targeted to a
// loopback stand-in of the Responses API, with a real cache folder.
struct HttpsSetupResearch {
    fixtures::LoopbackResponsesServer server;
    std::shared_ptr<HttpTransport> https = server.transport();
    SystemClock clock;
    fixtures::TemporaryFolder folder{"setup-research-https"};
    AnalysisResponseCache cache{folder / "setup-checkpoints", &clock};
    Opportunity item = fixtures::paymentSuggestion();
    int reports = 0;

    ResearchedSetup build()
    {
        SetupResearch::SetupConnection connection;
        connection.platform = https.get();
        connection.cache = &cache;
        connection.clock = &clock;
        return SetupResearch::build(item, "sk-test", "m", connection, "", [this](const AnalysisUsage&) { ++reports; },
            false, "scope", nullptr, {});
    }
};

TEST(SetupResearchOverHttps, TypedPlanGuideAfterOneRequest)
{
    HttpsSetupResearch research;
    research.server.reply("setup_route", 200, fixtures::researchReply(fixtures::compilingRouteAnswer()));
    const ResearchedSetup guide = research.build();
    EXPECT_TRUE(guide.ready());
    EXPECT_EQ(guide.usage->requests, 1);
    EXPECT_EQ(research.server.received().size(), 1u);
    EXPECT_GT(research.reports, 0);
}

TEST(SetupResearchOverHttps, GuideRequestWhenThePlanDoesNotFitAndTheCacheAnswersTheRerun)
{
    HttpsSetupResearch research;
    const WorkflowRequirements requirements = buildWorkflowRequirements(research.item, "", "scope");
    const std::set<std::string> pages = SetupResearch::cataloguePages(
        SetupResearch::workflowResearchText(research.item, "", "scope", nullptr, requirements));
    research.server.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
    research.server.reply("setup_blueprint", 200,
        fixtures::guideReply(
            fixtures::plannedGuideAnswer(requirements, SetupBlueprint::sourceTable({pages.begin(), pages.end()}))));
    const ResearchedSetup guide = research.build();
    EXPECT_TRUE(guide.ready());
    EXPECT_EQ(guide.usage->requests, 2);
    EXPECT_EQ(research.server.received().size(), 2u);

    const ResearchedSetup again = research.build();
    EXPECT_EQ(again.steps.size(), guide.steps.size());
    EXPECT_EQ(again.usage->requests, 0);
    EXPECT_EQ(again.usage->reusedSteps, 2);
    EXPECT_EQ(research.server.received().size(), 2u);
}

} // namespace
} // namespace skeinwell
