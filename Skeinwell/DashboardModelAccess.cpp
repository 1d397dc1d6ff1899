#include "Skeinwell/DashboardModelAccess.hpp"

#include "SkeinwellRuntime/AppModel.hpp"

namespace skeinwell {

DashboardModelAccess DashboardModelAccess::ofModel()
{
    return DashboardModelAccess{
        [](const AppModel& model) { return model.automaticReviewHold(); },
        [](AppModel&, AnalysisPlan, std::vector<AnalysisImage>) {},
        [](AppModel&) {},
        [](AppModel&, const Opportunity&, std::string, std::string, bool, ResearchReply) {},
        [](AppModel&, const Opportunity&, std::string, std::string) {},
        [](const AppModel&) { return false; },
        [](AppModel&, const std::string&, const std::string&) {},
    };
}

} // namespace skeinwell
