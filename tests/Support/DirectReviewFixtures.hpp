#pragma once

#include <string>
#include <string_view>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"

namespace skeinwell::fixtures {

// The name a loopback server answers a direct review request under.
inline const std::string directResponseName(AutomaticWorkflowReview::responseName);

// A direct review answer as the model writes it, over the observations
// "obs-1" and "obs-2": one job with a tag set in the shop and a suggestion
// for it. A direct review has no fragments, so it discards none.
inline constexpr std::string_view directReviewAnswer
    = R"({"summary":"One job","decisions":[{"observed":{"id":"g1","candidateIDs":[],"task":"Tag new orders",)"
      R"("outcome":"Orders tagged","groupingReason":"Same tag rule","distinctFromOtherGroups":"Only group",)"
      R"("evidenceIDs":["obs-1","obs-2"],"fieldRelationships":[],"requiredResults":[{"kind":"tag",)"
      R"("destinationTool":"Shop admin","field":"Tag","value":"VIP","requirement":"Tag VIP orders",)"
      R"("evidenceIDs":["obs-2"],"sourceInputs":[]}],"toolRoles":[{"id":"r1","tool":"Shop admin",)"
      R"("role":"destination","observation":"Tag field visible","visibleFields":["Tag"],)"
      R"("evidenceIDs":["obs-1","obs-2"],)"
      R"("changeObserved":false,"changeEvidenceIDs":[]}]},"suggestion":{"title":"Tag orders as they arrive",)"
      R"("manualWork":"You tag each order by hand.","manualAction":"Tag","trigger":"A new order",)"
      R"("steps":["Read the order","Add the tag"],"workflow":[{"apps":["Shop admin"],"action":"Add the tag"}],)"
      R"("benefit":"Orders are tagged at once.","confidence":"likely","assumptions":[],)"
      R"("feasibilityChecks":["Tag API"],"question":"","needsClarification":false}}],)"
      R"("discardedCandidates":[]})";

// The direct review's request over `text`, built as a review run builds it.
inline HttpRequest directReviewRequest(std::string_view text, std::string_view key = "sk-test")
{
    return AnalysisAPI::request(
        {
            .text = text,
            .model = AnalysisAPI::solModel,
            .phase = "",
            .outputSchema = AutomaticWorkflowReview::schema(),
            .baseInstructions = AutomaticWorkflowReview::instructions(),
            .maximumBodyBytes = AnalysisAPI::solBodyCap,
            .images = {},
            .responseName = AutomaticWorkflowReview::responseName,
            .maximumOutput = 10'000,
            .cacheScope = "scope-digest",
        },
        key);
}

} // namespace skeinwell::fixtures
