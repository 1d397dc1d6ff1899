#pragma once

#include <cstddef>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

namespace skeinwell {

class AnalysisRequestSession;
class AnalysisResponseCache;
struct AnalysisImage;
struct AnalysisPlan;

// The last stage of a staged review: one suggestion designed per workflow
// group that has a destination, batch by batch over the group's evidence,
// then a clarification for every group without one, all validated together.
namespace AnalysisAPI {

inline constexpr std::string_view designResponseName = "workflow_design";

inline constexpr std::string_view draftOverBudgetMessage
    = "The draft grew beyond the planned review budget. Completed steps are saved; your previous report is unchanged.";
inline constexpr std::string_view unexpectedSlotsMessage
    = "The AI returned unexpected workflow slots. No report was replaced; try again.";
inline constexpr std::string_view unreviewedCitationMessage
    = "The workflow review cited screens it had not reviewed. Completed steps are saved; no report was replaced.";

// The phase text of every design request.
std::string_view designInstructions();

// "Preparing suggestion 2 of 3…" for the second of three groups (0-based
// `index`).
std::string designProgress(std::size_t index, std::size_t count);

// The staged review's result from what grouping hands over: the validated
// review, its groups with a destination and those without (each in review
// order) and the diagnostics so far. Each request body fits the model's
// body cap: a planned batch too heavy once escaped, or beside the draft of
// the batch before, is cut and its rest sent next. A design reply whose
// slots or citations fail the checks has its cached reply removed before
// the run fails, so a repeated run asks again. Throws the
// messages above and of DesignReviewPlan, the session's errors unchanged,
// and CancellationError when `stop` is requested.
AnalysisResult designedResult(const WorkflowReview& review, std::span<const WorkflowGroup> withDestination,
    std::span<const WorkflowGroup> withoutDestination, std::vector<AnalysisDiagnostic> diagnostics,
    const AnalysisPlan& plan, std::string_view context, std::string_view key, std::string_view model,
    std::span<const AnalysisImage> images, AnalysisRequestSession& session, std::stop_token stop);

} // namespace AnalysisAPI

} // namespace skeinwell
