#include "SkeinwellCore/Review/OpportunityRecommendation.hpp"

#include <set>

#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Guides/GuideDelivery.hpp"
#include "SkeinwellCore/Guides/SetupRecommendationRules.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

std::optional<SetupRecommendation> setupRecommendation(const Opportunity& item)
{
    if (!item.researchedSetup || !canBeComparedAsAutomation(*item.researchedSetup))
        return std::nullopt;
    const ResearchedSetup& guide = *item.researchedSetup;
    if (guide.recommendation)
        return RecommendationRules::following(*guide.recommendation, guide, item.tools);
    std::vector<WorkflowMapStep> workflow = RecommendationRules::workflow(guide, item.tools);
    if (workflow.empty())
        return std::nullopt;
    std::vector<std::string> apps;
    for (const WorkflowMapStep& step : workflow)
        apps.insert(apps.end(), step.apps.begin(), step.apps.end());
    std::set<std::string> sources; // distinct, in bytewise order
    for (const ResearchedSetup::Step& step : guide.steps)
        sources.insert(step.sourceURLs.begin(), step.sourceURLs.end());
    return SetupRecommendation{
        .title = "Connect " + Text::joined(apps, " \u2192 "),
        .workflow = std::move(workflow),
        .benefit = guide.runPlan ? guide.runPlan->summary : std::string(),
        .outputNote = {},
        .sourceURLs = {sources.begin(), sources.end()},
    };
}

} // namespace skeinwell
