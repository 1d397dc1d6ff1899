#include "SkeinwellCore/Analysis/AutomaticWorkflowReview.hpp"

#include <algorithm>
#include <set>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "SkeinwellCore/Review/WorkflowReviewValidation.hpp"

namespace skeinwell {

namespace {

// Every sent fragment cited exactly once, by a group or as discarded; with
// no fragments nothing may be cited at all.
bool accountsForFragments(const AutomaticWorkflowReview& answer, const std::set<std::string>& fragmentIDs)
{
    std::set<std::string> cited;
    const auto cite = [&](const std::string& id) { return cited.insert(id).second; };
    for (const AutomaticWorkflowReview::Decision& decision : answer.decisions)
        for (const std::string& id : decision.observed.candidateIDs)
            if (!cite(id))
                return false;
    for (const WorkflowReview::DiscardedCandidate& discarded : answer.discardedCandidates)
        if (!cite(discarded.candidateID))
            return false;
    return cited == fragmentIDs;
}

bool isDestinationRole(const ToolRole& role) { return role.role == "destination" || role.role == "both"; }

bool isCompleteSuggestion(const AutomaticWorkflowReview::Suggestion& suggestion)
{
    if (suggestion.title.empty() || suggestion.manualWork.empty() || suggestion.benefit.empty())
        return false;
    if (suggestion.steps.empty() || suggestion.steps.size() > AutomaticWorkflowReview::maximumSteps)
        return false;
    if (suggestion.workflow.size() > AutomaticWorkflowReview::maximumWorkflowSteps)
        return false;
    for (const WorkflowMapStep& step : suggestion.workflow)
        if (step.apps.empty() || step.apps.size() > AutomaticWorkflowReview::maximumAppsPerStep
            || step.action.empty())
            return false;
    return !suggestion.needsClarification || !Text::trimmed(suggestion.question).empty();
}

Opportunity directSuggestion(const AutomaticWorkflowReview::Suggestion& suggestion, const WorkflowGroup& group)
{
    const std::vector<ToolRole> roles = group.toolRoles.value_or(std::vector<ToolRole>());
    std::set<std::string> tools;
    for (const ToolRole& role : roles)
        tools.insert(role.tool);
    for (const WorkflowMapStep& step : suggestion.workflow)
        tools.insert(step.apps.begin(), step.apps.end());

    // A destination nobody saw change keeps the suggestion tentative.
    const bool unwitnessedDestination = std::any_of(roles.begin(), roles.end(),
        [](const ToolRole& role) { return isDestinationRole(role) && !role.changeObserved; });
    WorkflowHypothesis hypothesis{
        .pattern = group.groupingReason,
        .confidence = unwitnessedDestination ? "possible" : suggestion.confidence,
        .observedSteps = {},
        .assumptions = suggestion.assumptions,
        .feasibilityChecks = suggestion.feasibilityChecks,
        .benefit = suggestion.benefit,
    };
    for (const ToolRole& role : roles)
        hypothesis.observedSteps.push_back({role.tool, role.observation, role.evidenceIDs});

    Opportunity opportunity;
    opportunity.id = group.id;
    opportunity.title = suggestion.title;
    opportunity.summary = suggestion.manualWork;
    opportunity.tools.assign(tools.begin(), tools.end()); // std::set orders by code point
    opportunity.trigger = suggestion.trigger;
    opportunity.steps = suggestion.steps;
    opportunity.quickSteps = suggestion.steps;
    opportunity.manualAction = suggestion.manualAction;
    opportunity.workflowMap = suggestion.workflow;
    opportunity.evidenceIDs = group.evidenceIDs;
    opportunity.question = suggestion.question;
    opportunity.caveat = "";
    opportunity.needsClarification = suggestion.needsClarification;
    opportunity.workflow = group;
    opportunity.hypothesis = std::move(hypothesis);
    opportunity.feedback = "unreviewed";
    return opportunity;
}

} // namespace

AnalysisResult AutomaticWorkflowReview::result(
    std::span<const ToolRole> fragments, std::span<const Activity> entries) const
{
    std::set<std::string> fragmentIDs;
    for (const ToolRole& fragment : fragments)
        fragmentIDs.insert(fragment.id);
    if (!accountsForFragments(*this, fragmentIDs))
        throw AnalysisError(std::string(uncoveredWorkMessage));
    if (decisions.size() > maximumDecisions)
        throw AnalysisError(std::string(tooManyJobsMessage));

    WorkflowReview grouping{.summary = summary, .groups = {}, .discardedCandidates = discardedCandidates};
    for (const Decision& decision : decisions)
        grouping.groups.push_back(decision.observed);
    const WorkflowReview review = validated(grouping, {}, fragmentIDs, entries);

    std::vector<Opportunity> proposed;
    for (std::size_t i = 0; i < decisions.size() && i < review.groups.size(); ++i) {
        const std::optional<Suggestion>& suggestion = decisions[i].suggestion;
        const WorkflowGroup& group = review.groups[i];
        if (!suggestion)
            continue;
        if (!group.hasDestination()) {
            proposed.push_back(clarificationOpportunity(group));
            continue;
        }
        if (!isCompleteSuggestion(*suggestion))
            throw AnalysisError(std::string(incompleteExplanationMessage));
        proposed.push_back(directSuggestion(*suggestion, group));
    }

    AnalysisDiagnostic diagnostic{
        .stage = std::string(stage),
        .observationIDs = {},
        .modelSummary = Privacy::redact(summary),
        .proposed = proposed,
        .decisions = {},
    };
    for (const Activity& activity : entries)
        diagnostic.observationIDs.push_back(activity.id);
    for (const WorkflowReview::DiscardedCandidate& discarded : review.discardedCandidates)
        diagnostic.decisions.push_back(discarded.candidateID + ": " + discarded.reason);

    return SuggestionValidation::validate(
        AnalysisResult{.summary = review.summary, .opportunities = std::move(proposed), .diagnostics = {{diagnostic}}},
        entries, SuggestionValidation::workflowChecksStage);
}

} // namespace skeinwell
