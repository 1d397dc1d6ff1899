#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

namespace skeinwell {

class AnalysisRequestSession;
class AnalysisResponseCache;
struct Activity;

// The grouping passes of a staged review: the extracted fragments, page by
// page, become one validated review of business jobs; then the jobs are
// routed to design, to clarification questions or to an empty result.
namespace AnalysisAPI {

inline constexpr std::string_view groupingResponseName = "workflow_review";
inline constexpr std::string_view groupingProgress = "Finding useful shortcuts…";
inline constexpr std::string_view groupingStage = "Workflow grouping";
inline constexpr std::string_view noGroupsStage = "No supported workflow groups";
inline constexpr std::string_view clarificationStage = "Clarification instead of unsupported writes";
inline constexpr std::string_view uncertainDestinationSummary
    = "The destination is uncertain; clarify the work before proposing automation.";
inline constexpr std::string_view missedFindingsMessage
    = "The workflow review missed some findings. Earlier analysis is saved for reuse; no report was replaced. "
      "Retry the same session.";

inline constexpr std::size_t solPageBudget = 128'000;
inline constexpr std::size_t defaultPageBudget = 24'000;

// The page budget of a grouping pass on `model`.
std::size_t groupingPageBudget(std::string_view model);

// The phase text of every grouping request: the grouping instructions and
// the text on carrying the review from pass to pass.
const std::string& groupingPhase();

// What a grouping pass asks of the model for one page of `model`'s run:
// the review schema, the analyst instructions and the model's body cap.
RequestContent groupingRequestContent(std::string_view pageText, std::string_view model);

// What every pass reads of its run.
struct GroupingRun {
    std::string_view key;
    std::string_view model;
    std::string_view context; // the run's review context
    AnalysisRequestSession& session;
    std::stop_token stop;
};

// The passes until every fragment is grouped or discarded; the validated
// review of the last pass. Each page fits the page budget and its request
// body the model's body cap. A reply that leaves a fragment it was shown
// unaccounted for (`missedFindingsMessage`) or breaks a grouping rule has
// its cached reply removed before the run fails, so the repeated run asks
// again. Throws the page's, the session's and validation's errors
// unchanged, and CancellationError when stopped.
WorkflowReview groupedReview(
    const GroupingRun& run, std::span<const ToolRole> fragments, std::span<const Activity> entries);

// The decision line of a group and of a discarded fragment.
std::string groupDecision(const WorkflowGroup& group);
std::string discardDecision(const WorkflowReview::DiscardedCandidate& discarded);

// The "Workflow grouping" diagnostic of a finished review.
AnalysisDiagnostic groupingDiagnostic(const WorkflowReview& review, std::span<const Activity> entries);

// Where the groups go after grouping. With no group, or no group with a
// destination, `result` is the run's validated result; otherwise the
// design stage takes the two lists.
struct GroupingRoute {
    std::vector<WorkflowGroup> withDestination;
    std::vector<WorkflowGroup> withoutDestination;
    std::optional<AnalysisResult> result;
};
GroupingRoute routedGroups(
    const WorkflowReview& review, const std::vector<AnalysisDiagnostic>& diagnostics, std::span<const Activity> entries);

} // namespace AnalysisAPI

} // namespace skeinwell
