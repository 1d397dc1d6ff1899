#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/WorkflowReview.hpp"

namespace skeinwell {

struct Activity;
class JsonReader;

// The answer of a direct review: a small window of observations judged in
// one request, grouped into business jobs ("decisions") with at most one
// proposed improvement each. Read strictly: every key is required, except
// that a null or missing `suggestion` means none; unknown keys are ignored.
struct AutomaticWorkflowReview {
    struct Suggestion {
        std::string title;
        std::string manualWork; // one sentence beginning with "You" or "You're"
        std::string manualAction;
        std::string trigger;
        std::vector<std::string> steps;
        std::vector<WorkflowMapStep> workflow;
        std::string benefit;
        std::string confidence; // "possible" or "likely"
        std::vector<std::string> assumptions;
        std::vector<std::string> feasibilityChecks;
        std::string question; // may be empty
        bool needsClarification = false;

        nlohmann::json toJson() const;
        static Suggestion fromJson(const JsonReader& reader);

        bool operator==(const Suggestion&) const = default;
    };

    struct Decision {
        WorkflowGroup observed;
        std::optional<Suggestion> suggestion; // none when nothing worthwhile is supported

        nlohmann::json toJson() const; // an absent suggestion has no key
        static Decision fromJson(const JsonReader& reader);

        bool operator==(const Decision&) const = default;
    };

    static constexpr std::string_view responseName = "automatic_workflow_review";
    static constexpr std::size_t maximumDecisions = 12;
    static constexpr std::size_t maximumSteps = 8;
    static constexpr std::size_t maximumWorkflowSteps = 8;
    static constexpr std::size_t maximumAppsPerStep = 4;

    // The diagnostic stage of the answer's own checks.
    static constexpr std::string_view stage = "Combined workflow review";
    static constexpr std::string_view uncoveredWorkMessage
        = "The review did not account for the saved work. Completed observations are retained; no workflow was "
          "replaced.";
    static constexpr std::string_view tooManyJobsMessage
        = "The review produced too many separate jobs for this work window. No workflow was replaced.";
    static constexpr std::string_view incompleteExplanationMessage
        = "The workflow explanation is incomplete. Your previous workflow has not been replaced.";

    std::string summary;
    std::vector<Decision> decisions; // in the model's order
    std::vector<WorkflowReview::DiscardedCandidate> discardedCandidates;

    // The strict answer schema, with the group and discarded-candidate
    // schemas read out of WorkflowReview::schema() on every call.
    static nlohmann::json schema();
    // The review text, the shared destination-result paragraph and the
    // suggestion text, assembled once.
    static std::string_view instructions();

    // The answer as a review result for the observations of its window,
    // checked in order, the first failure ending the call: every fragment
    // sent (none for a direct review) cited exactly once, at most twelve
    // jobs, the grouping checks, a complete suggestion for every job with a
    // destination (a job without one gets its clarification suggestion),
    // then the final suggestion checks. Throws AnalysisError; nothing
    // changes on failure.
    AnalysisResult result(std::span<const ToolRole> fragments, std::span<const Activity> entries) const;

    nlohmann::json toJson() const;
    static AutomaticWorkflowReview fromJson(const JsonReader& reader);

    bool operator==(const AutomaticWorkflowReview&) const = default;
};

} // namespace skeinwell
