#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Review/BackgroundReviewHold.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

class AppModel;

// The model members the dashboard uses that come with the review pipeline
// and data removal, reached through this one place until the model has them.
struct DashboardModelAccess {
    // The hold on automatic review, when there is one.
    std::function<std::optional<BackgroundReviewHold>(const AppModel&)> automaticReviewHold;
    // Starts a manual review of `plan` with `images`; returns at once.
    std::function<void(AppModel&, AnalysisPlan plan, std::vector<AnalysisImage> images)> analyze;
    // Starts deleting all local history; returns at once.
    std::function<void(AppModel&)> clearHistory;

    // What the model offers today: no hold, and nothing is started.
    static DashboardModelAccess ofModel();
};

} // namespace skeinwell
