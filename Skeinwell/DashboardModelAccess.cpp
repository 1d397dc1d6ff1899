#include "Skeinwell/DashboardModelAccess.hpp"

#include "SkeinwellRuntime/AppModel.hpp"

namespace skeinwell {

DashboardModelAccess DashboardModelAccess::ofModel()
{
    return DashboardModelAccess{
        [](const AppModel& model) { return model.automaticReviewHold(); },
        [](AppModel& model, AnalysisPlan plan, std::vector<AnalysisImage> images) {
            model.analyze(plan, std::move(images));
        },
        // The removal reports its end to whoever waits on it; the dashboard
        // follows the model's state instead.
        [](AppModel& model) { model.clearHistory(); },
        [](AppModel&, const Opportunity&, std::string, std::string, bool, ResearchReply) {},
        [](AppModel& model, const Opportunity& item, std::string question, std::string answer) {
            model.retrySetupGuide(item, question, answer);
        },
        [](const AppModel& model) { return model.setupResearchInProgress(); },
        [](AppModel& model, const std::string& id, const std::string& value) { model.setFeedback(id, value); },
        [](const AppModel& model) { return model.reviewHold(); },
        [](const AppModel& model) { return model.canResumeAutomaticReview(); },
        [](AppModel& model) { model.resumeAutomaticReview(); },
    };
}

} // namespace skeinwell
