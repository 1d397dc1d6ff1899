#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "SkeinwellCore/Review/ToolEvidence.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

namespace skeinwell {

struct Activity;

namespace AnalysisAPI {
class BodyMeasure;
}

// Cuts the pages of the grouping passes: as many of the fragments not yet
// reviewed as fit a byte budget, in extraction order, with a timeline of the
// visits they cite, the previous pass's review and the run's review context.
namespace GroupingInput {

inline constexpr std::string_view fragmentsHeader = "TOOL-USE FRAGMENTS (inferred roles, not automation proposals):\n";
inline constexpr std::string_view visitsHeader = "\nCHRONOLOGICAL VISITS (IDs reference original observations):\n";
inline constexpr std::string_view previousReviewHeader
    = "\nPREVIOUS WORKFLOW REVIEW (fallible; update rather than duplicate):\n";
inline constexpr std::string_view tooLargeMessage
    = "The carried workflow findings are too large for the next review pass. Completed analysis is saved for reuse; "
      "your previous report is unchanged. This needs a larger-session review improvement, not another recording.";

struct Page {
    const std::string text; // the complete request text of the pass
    const std::size_t count; // fragments carried, counted from the offset
};

// The line that stands for the earliest observations a page without
// fragments leaves out.
std::string omittedVisitsNote(std::size_t count);

// The next page from `offset` on: a run of consecutive fragments, each
// added only while the whole rebuilt text stays within `budget` UTF-8
// bytes and, with `body`, the request body built from it within its cap.
// Without fragments the page shows the visits of all `entries`; when they
// do not all fit, the newest that fit are shown and the count of the
// earlier ones left out is said in the page, so a session of many screens
// without findings can still be grouped.
// Throws AnalysisError `tooLargeMessage` when not even one fragment (or,
// without fragments, one screen) fits beside the previous review and the
// context.
Page next(std::span<const ToolRole> fragments, std::size_t offset, const std::optional<WorkflowReview>& previous,
    std::span<const Activity> entries, std::string_view context, std::size_t budget,
    const AnalysisAPI::BodyMeasure* body = nullptr);

} // namespace GroupingInput

} // namespace skeinwell
