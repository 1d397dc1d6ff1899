#include <gtest/gtest.h>

#include <string>

#include "Skeinwell/Dashboard/DashboardState.hpp"
#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "Skeinwell/Dashboard/WorkspaceActions.hpp"
#include "SkeinwellCore/GuideResearch/SetupResearchInput.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowRequirementsBuilder.hpp"
#include "tests/Support/FakeResponsesTransport.hpp"
#include "tests/Support/GuideModelFixtures.hpp"
#include "tests/Support/ResearchAnswers.hpp"
#include "tests/Support/ResearchPipelineFixtures.hpp"

namespace skeinwell {
namespace {

using Reply = fixtures::FakeSetupPipeline::Reply;

// The guide view of a remembered suggestion, researching through the
// dashboard's actions and the model's own guide research.
struct GuideViewOnModel {
    explicit GuideViewOnModel(const std::string& id) : actions(dashboard, harness.suggestion(id))
    {
        view.setActions(&actions);
        ResearchedSetupPresenter::Inputs inputs;
        inputs.item = harness.suggestion(id);
        inputs.modelName = harness.model->modelName();
        inputs.accountScope = harness.model->setupAccountScope();
        view.setInputs(std::move(inputs));
    }
    void settle()
    {
        harness.platform.pumpUntil([this] { return !view.running(); });
    }

    fixtures::GuideModelHarness harness;
    DashboardState dashboard{*harness.model, DashboardModelAccess::ofModel()};
    WorkspaceActions actions;
    ResearchedSetupPresenter view;
};

TEST(ResearchedSetupModelTest, TheModelsOutcomeReachesTheView)
{
    const struct {
        Reply reply;
        ResearchedSetupPresenter::Area area;
        std::optional<std::string> error;
    } cases[] = {
        {Reply::ready, ResearchedSetupPresenter::Area::ready, std::nullopt},
        {Reply::question, ResearchedSetupPresenter::Area::question, std::nullopt},
        {Reply::failing, ResearchedSetupPresenter::Area::none, fixtures::FakeSetupPipeline::failure},
        {Reply::offline, ResearchedSetupPresenter::Area::none, fixtures::FakeSetupPipeline::offline},
    };
    for (const auto& c : cases) {
        GuideViewOnModel on("task-1");
        on.harness.pipeline.reply("task-1", c.reply);
        on.view.appear();
        ASSERT_TRUE(on.view.running());
        on.settle();
        EXPECT_EQ(on.view.area(), c.area) << static_cast<int>(c.reply);
        EXPECT_EQ(on.view.error(), c.error) << static_cast<int>(c.reply);
    }
}

TEST(ResearchedSetupModelTest, CancelStopsTheModelsJobWithoutAMessage)
{
    GuideViewOnModel on("task-1");
    on.harness.pipeline.hold("task-1");
    on.view.appear();
    on.harness.awaitRunning("task-1");
    on.view.cancel();
    EXPECT_FALSE(on.view.running());
    on.harness.pipeline.release("task-1");
    on.harness.platform.pumpUntil([&] { return !on.harness.model->setupResearchInProgress(); });
    EXPECT_EQ(on.view.error(), std::nullopt);
    EXPECT_EQ(on.view.area(), ResearchedSetupPresenter::Area::none);
}

// The model's own guide research over recorded Responses replies: the
// user's key in the keyring, the model's HTTPS client answered in-process.
TEST(ResearchedSetupModelTest, RecordedRepliesReachTheViewThroughTheModelsOwnResearch)
{
    using Script = std::function<void(fixtures::FakeResponsesTransport&, const AppModel&, const Opportunity&)>;
    const auto routeOnly = [](std::string body) {
        return Script([body](fixtures::FakeResponsesTransport& transport, const AppModel&, const Opportunity&) {
            transport.reply("setup_route", 200, body);
        });
    };
    const struct {
        const char* name;
        Script script;
        ResearchedSetupPresenter::Area area;
        bool failed;
        std::optional<std::string> checkCode;
    } cases[] = {
        {"valid",
            [](fixtures::FakeResponsesTransport& transport, const AppModel& model, const Opportunity& item) {
                const WorkflowRequirements requirements
                    = buildWorkflowRequirements(item, "", model.setupAccountScope());
                const std::set<std::string> pages = SetupResearch::cataloguePages(
                    SetupResearch::workflowResearchText(item, "", model.setupAccountScope(), nullptr, requirements));
                transport.reply("setup_route", 200, fixtures::researchReply(fixtures::buildableRouteAnswer));
                transport.reply("setup_blueprint", 200,
                    fixtures::guideReply(fixtures::plannedGuideAnswer(
                        requirements, SetupBlueprint::sourceTable({pages.begin(), pages.end()}))));
            },
            ResearchedSetupPresenter::Area::ready, false, std::nullopt},
        {"a route refused by its checks", routeOnly(fixtures::researchReply(fixtures::cardlessRouteAnswer)),
            ResearchedSetupPresenter::Area::none, true, "route-missing-recommendation."},
        {"malformed", routeOnly(fixtures::researchReply("{\"platform\": ")), ResearchedSetupPresenter::Area::none, true,
            "route-json."},
        {"against the schema", routeOnly(fixtures::researchReply(fixtures::sourcelessModuleAnswer)),
            ResearchedSetupPresenter::Area::none, true, "route-json."},
        {"cut short", routeOnly(fixtures::ResponsesScript::incompleteReply("max_output_tokens", "{\"platform\"")),
            ResearchedSetupPresenter::Area::none, true, std::nullopt},
        {"refused", routeOnly(fixtures::ResponsesScript::refusalReply()), ResearchedSetupPresenter::Area::none, true,
            "empty-answer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::AppModelPlatform platform;
        const auto transport = std::make_shared<fixtures::FakeResponsesTransport>();
        platform.network = transport;
        platform.keyring->items["openai-api-key"] = "sk-test";
        const auto store = platform.openStore();
        const auto model = platform.model(store);
        const Opportunity item = fixtures::paymentSuggestion();
        SavedState state;
        fixtures::addRememberedSuggestion(state, item, platform.clock.now());
        model->setState(std::move(state));
        c.script(*transport, *model, item);

        DashboardState dashboard{*model, DashboardModelAccess::ofModel()};
        WorkspaceActions actions(dashboard, item);
        ResearchedSetupPresenter view;
        view.setActions(&actions);
        ResearchedSetupPresenter::Inputs inputs;
        inputs.item = item;
        inputs.modelName = model->modelName();
        inputs.accountScope = model->setupAccountScope();
        view.setInputs(std::move(inputs));
        view.appear();
        platform.pumpUntil([&view] { return !view.running(); });

        EXPECT_EQ(view.area(), c.area);
        EXPECT_EQ(view.error().has_value(), c.failed) << view.error().value_or("");
        if (view.error()) {
            EXPECT_FALSE(view.error()->empty());
            EXPECT_EQ(ResearchedSetupPresenter::splitError(*view.error()).second, c.checkCode) << *view.error();
            EXPECT_TRUE(view.showsTryAgain());
        }
    }
}

} // namespace
} // namespace skeinwell
