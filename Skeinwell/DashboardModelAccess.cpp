#include "Skeinwell/DashboardModelAccess.hpp"

#include "SkeinwellRuntime/AppModel.hpp"

namespace skeinwell {

DashboardModelAccess DashboardModelAccess::ofModel()
{
    return DashboardModelAccess{
        [](const AppModel&) { return std::optional<BackgroundReviewHold>(); },
        [](AppModel&, AnalysisPlan, std::vector<AnalysisImage>) {},
        [](AppModel&) {},
    };
}

} // namespace skeinwell
