#pragma once

#include <span>
#include <string_view>

#include "SkeinwellCore/Review/AnalysisResult.hpp"

namespace skeinwell {

struct Activity;

// The last gate before a review result is kept: every proposed suggestion is
// checked against the observations the review read, kept or rejected with a
// reason, and normalised when kept. What was decided is appended as one new
// diagnostic, so the result always explains itself.
namespace SuggestionValidation {

// Stage names callers pass to `validate`.
inline constexpr std::string_view directReviewStage = "Opportunity evidence checks";
inline constexpr std::string_view workflowChecksStage = "One suggestion per workflow and evidence checks";
inline constexpr std::string_view recoveryStage
    = "Recovered saved proposal after explanation-field repair (no API request)";

// The three summaries a validated result can carry.
inline constexpr std::string_view nothingKeptSummary
    = "No sufficiently grounded opportunity was identified. This may reflect missing context or an analysis miss; it "
      "does not prove there is nothing to automate.";
inline constexpr std::string_view suggestionsKeptSummary
    = "Potential ways to reduce manual work. Confirm the interpretation; proposed connections still need feasibility "
      "checks.";
inline constexpr std::string_view onlyClarificationsSummary
    = "Related work was found, but its destination needs clarification before an automation can be proposed.";

// Prepended to the caveat of every kept suggestion (ends with a space).
inline constexpr std::string_view caveatPrefix
    = "Concept only: connector support and account requirements have not been verified. ";

// The suggestions of `result` that `entries` support, in their proposed
// order, each with a fresh upper-case UUID; one of the three summaries; and
// the incoming diagnostics followed by one entry for `stage`. Never fails.
AnalysisResult validate(const AnalysisResult& result, std::span<const Activity> entries, std::string_view stage);

// A saved result whose proposals were all lost because their pattern field
// was empty gets them back, checked again without asking the model. Any
// other result, or one where the new checks keep nothing, comes back
// unchanged.
AnalysisResult recoverMissingPattern(const AnalysisResult& result, std::span<const Activity> entries);

} // namespace SuggestionValidation

} // namespace skeinwell
