#include <gtest/gtest.h>

#include <string>

#include "Skeinwell/DashboardState.hpp"
#include "Skeinwell/Workspace/ResearchedSetupPresenter.hpp"
#include "Skeinwell/WorkspaceActions.hpp"
#include "tests/Support/GuideModelFixtures.hpp"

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

} // namespace
} // namespace skeinwell
