#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Review/BackgroundReviewHold.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

class AppModel;
struct Opportunity;

// The model members the dashboard uses that come with the review pipeline,
// data removal, guide research and feedback, reached through this one place
// until the model has them all (tests also stand in for them here).
struct DashboardModelAccess {
    // How a guide preparation ended: the guide, or the failure's message
    // unchanged; neither when it was cancelled.
    struct ResearchOutcome {
        std::optional<ResearchedSetup> guide;
        std::string failure;
    };
    using ResearchReply = std::function<void(ResearchOutcome)>;

    // The hold on automatic review, when there is one.
    std::function<std::optional<BackgroundReviewHold>(const AppModel&)> automaticReviewHold;
    // Starts a manual review of `plan` with `images`; returns at once.
    std::function<void(AppModel&, AnalysisPlan plan, std::vector<AnalysisImage> images)> analyze;
    // Starts deleting all local history; returns at once.
    std::function<void(AppModel&)> clearHistory;
    // Prepares the setup guide of a suggestion; `reply` is called once, on
    // the GUI thread, when it ends.
    std::function<void(AppModel&, const Opportunity& item, std::string question, std::string answer, bool forceRefresh,
        ResearchReply reply)>
        researchSetup;
    // Starts preparing a task's guide again; returns at once.
    std::function<void(AppModel&, const Opportunity& item, std::string question, std::string answer)> retrySetupGuide;
    // Whether a guide preparation is being waited for; the model's
    // setupResearchInProgressChanged announces each change.
    std::function<bool(const AppModel&)> setupResearchInProgress;
    // Records the owner's feedback on a suggestion.
    std::function<void(AppModel&, const std::string& id, const std::string& value)> setFeedback;
    // Why automatic review is held back, while it is, whether or not
    // automatic suggestions are on (Settings shows it either way).
    std::function<std::optional<BackgroundReviewHold>(const AppModel&)> reviewHold;
    // Whether "Resume automatic review" may run, and running it.
    std::function<bool(const AppModel&)> canResumeAutomaticReview;
    std::function<void(AppModel&)> resumeAutomaticReview;

    // What the model offers today: its holds on automatic review, a manual
    // review, deleting history, preparing and retrying a guide, whether a
    // preparation is waited for, feedback and resuming automatic review.
    static DashboardModelAccess ofModel();
};

} // namespace skeinwell
