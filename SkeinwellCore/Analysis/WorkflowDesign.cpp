#include "SkeinwellCore/Analysis/WorkflowDesign.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <set>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/DesignReviewPlan.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"
#include "SkeinwellCore/Review/SuggestionValidation.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell::AnalysisAPI {

namespace {

// Confidence of a design whose destination tool was seen without a change.
constexpr std::string_view unwitnessedConfidence = "possible";

std::set<std::string> groupEvidenceIDs(const WorkflowGroup& group)
{
    std::set<std::string> ids(group.evidenceIDs.begin(), group.evidenceIDs.end());
    for (const ToolRole& role : group.toolRoles.value_or(std::vector<ToolRole>{})) {
        ids.insert(role.evidenceIDs.begin(), role.evidenceIDs.end());
        ids.insert(role.changeEvidenceIDs.begin(), role.changeEvidenceIDs.end());
    }
    for (const FieldRelationship& relationship : group.fieldRelationships) {
        ids.insert(relationship.sourceEvidenceIDs.begin(), relationship.sourceEvidenceIDs.end());
        ids.insert(relationship.destinationEvidenceIDs.begin(), relationship.destinationEvidenceIDs.end());
    }
    return ids;
}

std::set<std::string> citedStepIDs(const std::optional<Opportunity>& suggestion)
{
    std::set<std::string> ids;
    if (suggestion && suggestion->hypothesis)
        for (const ObservedWorkflowStep& step : suggestion->hypothesis->observedSteps)
            ids.insert(step.evidenceIDs.begin(), step.evidenceIDs.end());
    return ids;
}

bool hasUnwitnessedDestination(const WorkflowGroup& group)
{
    const std::vector<ToolRole> roles = group.toolRoles.value_or(std::vector<ToolRole>{});
    return std::any_of(roles.begin(), roles.end(), [](const ToolRole& role) {
        return (role.role == "destination" || role.role == "both") && !role.changeObserved;
    });
}

// Everything one design request of the run needs besides its group.
struct DesignRun {
    std::span<const Activity> entries; // the plan's, in plan order
    std::string_view context;
    std::string_view key;
    std::string_view model;
    std::span<const AnalysisImage> images;
    AnalysisRequestSession& session;
    std::stop_token stop;
};

RequestContent designContent(
    std::string_view text, std::string_view model, const nlohmann::json& outputSchema, std::span<const AnalysisImage> images)
{
    return {
        .text = text,
        .model = model,
        .phase = designInstructions(),
        .outputSchema = outputSchema,
        .baseInstructions = std::nullopt,
        .maximumBodyBytes = bodyCap(model),
        .images = images,
        .responseName = designResponseName,
        .maximumOutput = std::nullopt,
        .cacheScope = std::nullopt,
    };
}

// The batch's observations that go out with `head`: all of them when the
// body fits its cap, otherwise the longest leading run that does, the rest
// moved to the front of `pending`. The plan measures text, but the body
// escapes that text once more and carries a draft known only now, so quote-
// and backslash-heavy screens are cut here rather than refused on every
// retry.
std::vector<Activity> fittedBatch(std::vector<Activity> batch, const std::string& head, const BodyMeasure& body,
    std::deque<std::vector<Activity>>& pending, bool hasDraft)
{
    const auto fits = [&](std::size_t count) {
        return body.fits(head + ObservationCompression::text(std::span<const Activity>(batch).first(count)));
    };
    if (fits(batch.size()))
        return batch;
    const std::size_t count = longestFittingRun(batch.size(), fits);
    if (count == 0)
        throw AnalysisError(
            std::string(hasDraft ? draftOverBudgetMessage : DesignReviewPlan::observationTooLargeMessage));
    pending.emplace_front(std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(count)),
        std::make_move_iterator(batch.end()));
    batch.resize(count);
    return batch;
}

std::optional<Opportunity> designedSuggestion(
    const DesignRun& run, const WorkflowGroup& group, std::size_t index, std::size_t count)
{
    const std::set<std::string> evidence = groupEvidenceIDs(group);
    std::vector<Activity> observations;
    std::copy_if(run.entries.begin(), run.entries.end(), std::back_inserter(observations),
        [&](const Activity& entry) { return evidence.contains(entry.id); });
    const std::string groupJSON = jsonText(std::vector<WorkflowGroup>{group});
    const DesignReviewPlan plan(observations, groupJSON, run.context, run.model);
    const std::vector<std::string> slot = {group.id};
    const nlohmann::json outputSchema = designSchema(slot);
    const std::string progress = designProgress(index, count);

    const BodyMeasure body(designContent({}, run.model, outputSchema, {}));

    std::optional<Opportunity> draft;
    std::deque<std::vector<Activity>> pending;
    for (const AnalysisInput& batch : plan.batches())
        pending.push_back(batch.entries);
    while (!pending.empty()) {
        if (run.stop.stop_requested())
            throw CancellationError();
        const std::string head
            = DesignReviewPlan::prefix(groupJSON, draft ? jsonText(*draft) : jsonText(nlohmann::json(nullptr)), run.context);
        std::vector<Activity> next = std::move(pending.front());
        pending.pop_front();
        const std::vector<Activity> batch = fittedBatch(std::move(next), head, body, pending, draft.has_value());
        const std::string text = head + ObservationCompression::text(batch);
        if (text.size() > plan.byteLimit())
            throw AnalysisError(std::string(draftOverBudgetMessage));

        std::set<std::string> batchIDs;
        for (const Activity& entry : batch)
            batchIDs.insert(entry.id);
        std::vector<AnalysisImage> batchImages;
        std::copy_if(run.images.begin(), run.images.end(), std::back_inserter(batchImages),
            [&](const AnalysisImage& image) { return batchIDs.contains(image.observationID); });

        const HttpRequest designRequest
            = request(designContent(text, run.model, outputSchema, batchImages), run.key);
        WorkflowDesignAnswer answer = run.session.response<WorkflowDesignAnswer>(designRequest, progress, run.stop);

        std::optional<Opportunity> designed = run.session.refusingFailed(designRequest, [&] {
            if (answer.size() != 1 || !answer.contains(group.id))
                throw AnalysisError(std::string(unexpectedSlotsMessage));
            std::optional<Opportunity> slot = std::move(answer.at(group.id));
            if (!slot)
                return slot;
            std::set<std::string> allowed = citedStepIDs(draft);
            allowed.insert(batchIDs.begin(), batchIDs.end());
            const std::set<std::string> cited = citedStepIDs(slot);
            if (!std::includes(allowed.begin(), allowed.end(), cited.begin(), cited.end()))
                throw AnalysisError(std::string(unreviewedCitationMessage));
            return slot;
        });
        if (!designed) {
            draft.reset();
            continue;
        }
        designed->id = group.id;
        designed->workflow.reset();
        draft = std::move(designed);
    }

    if (!draft)
        return std::nullopt;
    draft->workflow = group;
    if (draft->hypothesis && hasUnwitnessedDestination(group))
        draft->hypothesis->confidence = unwitnessedConfidence;
    return draft;
}

} // namespace

std::string designProgress(std::size_t index, std::size_t count)
{
    return "Preparing suggestion " + Text::unsignedDecimal(index + 1) + " of " + Text::unsignedDecimal(count) + "…";
}

AnalysisResult designedResult(const WorkflowReview& review, std::span<const WorkflowGroup> withDestination,
    std::span<const WorkflowGroup> withoutDestination, std::vector<AnalysisDiagnostic> diagnostics,
    const AnalysisPlan& plan, std::string_view context, std::string_view key, std::string_view model,
    std::span<const AnalysisImage> images, AnalysisRequestSession& session, std::stop_token stop)
{
    const std::vector<Activity> entries = plan.entries();
    const DesignRun run{entries, context, key, model, images, session, std::move(stop)};
    std::vector<Opportunity> opportunities;
    for (std::size_t i = 0; i < withDestination.size(); ++i)
        if (std::optional<Opportunity> designed = designedSuggestion(run, withDestination[i], i, withDestination.size()))
            opportunities.push_back(std::move(*designed));
    for (const WorkflowGroup& group : withoutDestination)
        opportunities.push_back(clarificationOpportunity(group));
    const AnalysisResult staged{review.summary, std::move(opportunities), std::move(diagnostics)};
    return SuggestionValidation::validate(staged, entries, SuggestionValidation::workflowChecksStage);
}

} // namespace skeinwell::AnalysisAPI
