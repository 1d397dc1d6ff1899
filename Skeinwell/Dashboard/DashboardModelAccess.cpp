#include "Skeinwell/Dashboard/DashboardModelAccess.hpp"

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/GuideResearch/SetupFailureText.hpp"
#include "SkeinwellRuntime/Model/AppModel.hpp"

namespace skeinwell {

namespace {

DashboardModelAccess::ResearchOutcome researchOutcomeOf(const SharedOutcome<ResearchedSetup>& done)
{
    try {
        return {done.get(), {}};
    } catch (const CancellationError&) {
        return {};
    } catch (...) {
        return {std::nullopt, SetupResearch::failureText(std::current_exception())};
    }
}

} // namespace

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
        [](AppModel& model, const Opportunity& item, std::string question, std::string answer, bool forceRefresh,
            ResearchReply reply) {
            model.researchSetup(item, question, answer, forceRefresh)
                .then(model.mainExecutor(), [reply = std::move(reply)](SharedOutcome<ResearchedSetup> done) {
                    reply(researchOutcomeOf(done));
                });
        },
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
