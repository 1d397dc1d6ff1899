#include "SkeinwellCore/Review/SuggestionValidation.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Random.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell::SuggestionValidation {

namespace {

constexpr std::string_view defaultFeasibilityCheck
    = "Verify source trigger, destination actions, required fields and account access.";
// The spaced form of the code name; a suggestion to automate this very
// application is never useful to its owner.
constexpr std::string_view selfReferenceNeedle = "skein well";
constexpr std::string_view noCandidatesLine = "AI proposed no candidates at this stage";
constexpr std::string_view repairLine
    = ": reused the model's summary for its empty pattern field; evidence checks still apply";

namespace Reason {
constexpr std::string_view missingExplanation = "missing workflow explanation; reanalyse legacy result";
constexpr std::string_view missingEssentials = "missing rationale, benefit, workflow or confirmation question";
constexpr std::string_view missingQuestion = "missing clarification question";
constexpr std::string_view selfReferential = "self-referential product suggestion";
constexpr std::string_view unknownEvidence = "unknown observation ID or missing step evidence";
constexpr std::string_view excludedEvidence = "excluded observation used as evidence";
constexpr std::string_view stepWithoutEvidence = "an observed step lacks supporting evidence";
constexpr std::string_view noDistinctWork = "only discussion or one unchanged work screen; no distinct work context";
} // namespace Reason

// When ids repeat among the entries, the first entry with that id counts.
using ObservationLookup = std::unordered_map<std::string, const Activity*>;

ObservationLookup firstObservationByID(std::span<const Activity> entries)
{
    ObservationLookup lookup;
    for (const Activity& entry : entries)
        lookup.try_emplace(entry.id, &entry);
    return lookup;
}

bool isBlank(std::string_view text) { return Text::trimmed(text).empty(); }

std::string rejectionLine(std::string_view proposedID, std::string_view reason)
{
    return std::string(proposedID) + ": rejected — " + std::string(reason);
}

std::string retentionLine(std::string_view proposedID, std::string_view confidence)
{
    return std::string(proposedID) + ": retained as a " + std::string(confidence)
        + " opportunity; no task count required";
}

// Every step's evidence, step by step, duplicates kept: the only citations
// the checks trust (the suggestion's own evidence list and episodes are the
// model's summary of these, not evidence).
std::vector<std::string> stepEvidence(const WorkflowHypothesis& hypothesis)
{
    std::vector<std::string> ids;
    for (const ObservedWorkflowStep& step : hypothesis.observedSteps)
        ids.insert(ids.end(), step.evidenceIDs.begin(), step.evidenceIDs.end());
    return ids;
}

bool namesThisApplication(const Opportunity& candidate)
{
    std::string text = candidate.title;
    for (const std::string& tool : candidate.tools)
        text += tool;
    return Text::lowercased(text).find(selfReferenceNeedle) != std::string::npos;
}

// Two work observations of the same unchanged screen are one context; a
// context observation may be cited but never makes a workflow.
bool showsDistinctWork(const std::vector<std::string>& evidence, const ObservationLookup& lookup)
{
    const std::set<std::string> distinctIDs(evidence.begin(), evidence.end());
    std::set<std::string> fingerprints;
    for (const std::string& id : distinctIDs) {
        const Activity& observation = *lookup.at(id);
        if (EvidencePolicy::role(observation) == EvidencePolicy::work)
            fingerprints.insert(observation.fingerprint());
    }
    return fingerprints.size() >= 2;
}

// The rules after the pattern repair, in order; the first that fails decides.
std::optional<std::string_view> rejectionReason(const Opportunity& candidate, const ObservationLookup& lookup)
{
    const WorkflowHypothesis& hypothesis = *candidate.hypothesis;
    if (isBlank(hypothesis.pattern) || hypothesis.benefit.empty() || candidate.title.empty() || candidate.steps.empty())
        return Reason::missingEssentials;
    if (candidate.asksForClarification() && isBlank(candidate.question))
        return Reason::missingQuestion;
    if (namesThisApplication(candidate))
        return Reason::selfReferential;

    const std::vector<std::string> evidence = stepEvidence(hypothesis);
    const auto known = [&lookup](const std::string& id) { return lookup.contains(id); };
    if (evidence.empty() || !std::all_of(evidence.begin(), evidence.end(), known))
        return Reason::unknownEvidence;
    const auto excluded
        = [&lookup](const std::string& id) { return EvidencePolicy::role(*lookup.at(id)) == EvidencePolicy::excluded; };
    if (std::any_of(evidence.begin(), evidence.end(), excluded))
        return Reason::excludedEvidence;
    const auto incomplete = [](const ObservedWorkflowStep& step) {
        return step.evidenceIDs.empty() || step.tool.empty() || step.observation.empty();
    };
    if (std::any_of(hypothesis.observedSteps.begin(), hypothesis.observedSteps.end(), incomplete))
        return Reason::stepWithoutEvidence;
    if (!showsDistinctWork(evidence, lookup))
        return Reason::noDistinctWork;
    return std::nullopt;
}

// A model sometimes leaves the pattern empty while its summary says the same
// thing; reusing the summary keeps an otherwise sound suggestion.
bool repairEmptyPattern(Opportunity& candidate)
{
    WorkflowHypothesis& hypothesis = *candidate.hypothesis;
    if (!isBlank(hypothesis.pattern) || isBlank(candidate.summary))
        return false;
    hypothesis.pattern = Text::trimmed(candidate.summary);
    return true;
}

// The evidence of a kept suggestion in the order the review read the
// observations, once per entry.
std::vector<std::string> evidenceInEntryOrder(const WorkflowHypothesis& hypothesis, std::span<const Activity> entries)
{
    const std::vector<std::string> cited = stepEvidence(hypothesis);
    const std::set<std::string> citedIDs(cited.begin(), cited.end());
    std::vector<std::string> ids;
    for (const Activity& entry : entries) {
        if (citedIDs.contains(entry.id))
            ids.push_back(entry.id);
    }
    return ids;
}

void normaliseKept(Opportunity& kept, std::span<const Activity> entries)
{
    WorkflowHypothesis& hypothesis = *kept.hypothesis;
    if (hypothesis.confidence != "possible" && hypothesis.confidence != "likely")
        hypothesis.confidence = "possible";
    if (hypothesis.feasibilityChecks.empty())
        hypothesis.feasibilityChecks = {std::string(defaultFeasibilityCheck)};
    kept.id = Random::uuidUpper();
    kept.feedback = "unreviewed";
    kept.evidenceIDs = evidenceInEntryOrder(hypothesis, entries);
    kept.episodes.reset();
    kept.caveat = std::string(caveatPrefix) + kept.caveat;
}

// One proposal through the checks: the kept form, or none; every decision
// about it is appended to `decisions`.
std::optional<Opportunity> checked(Opportunity candidate, const ObservationLookup& lookup,
    std::span<const Activity> entries, std::vector<std::string>& decisions)
{
    const std::string proposedID = candidate.id;
    if (!candidate.hypothesis) {
        decisions.push_back(rejectionLine(proposedID, Reason::missingExplanation));
        return std::nullopt;
    }
    if (repairEmptyPattern(candidate))
        decisions.push_back(proposedID + std::string(repairLine));
    if (const std::optional<std::string_view> reason = rejectionReason(candidate, lookup)) {
        decisions.push_back(rejectionLine(proposedID, *reason));
        return std::nullopt;
    }
    normaliseKept(candidate, entries);
    decisions.push_back(retentionLine(proposedID, candidate.hypothesis->confidence));
    return candidate;
}

std::string_view summaryFor(const std::vector<Opportunity>& kept)
{
    if (kept.empty())
        return nothingKeptSummary;
    const bool proposesAutomation = std::any_of(
        kept.begin(), kept.end(), [](const Opportunity& opportunity) { return !opportunity.asksForClarification(); });
    return proposesAutomation ? suggestionsKeptSummary : onlyClarificationsSummary;
}

std::vector<std::string> observationIDs(std::span<const Activity> entries)
{
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const Activity& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// A proposal lost only to the empty-pattern gap: the repair would now
// rescue it.
bool lostToEmptyPattern(const Opportunity& proposal)
{
    return proposal.hypothesis && isBlank(proposal.hypothesis->pattern) && !isBlank(proposal.summary);
}

} // namespace

AnalysisResult validate(const AnalysisResult& result, std::span<const Activity> entries, std::string_view stage)
{
    const ObservationLookup lookup = firstObservationByID(entries);
    std::vector<std::string> decisions;
    std::vector<Opportunity> kept;
    for (const Opportunity& proposal : result.opportunities) {
        if (std::optional<Opportunity> opportunity = checked(proposal, lookup, entries, decisions))
            kept.push_back(std::move(*opportunity));
    }
    if (result.opportunities.empty())
        decisions.emplace_back(noCandidatesLine);

    AnalysisDiagnostic diagnostic{
        .stage = std::string(stage),
        .observationIDs = observationIDs(entries),
        .modelSummary = Privacy::redact(result.summary),
        .proposed = result.opportunities,
        .decisions = std::move(decisions),
    };
    std::vector<AnalysisDiagnostic> diagnostics = result.diagnostics.value_or(std::vector<AnalysisDiagnostic>{});
    diagnostics.push_back(std::move(diagnostic));
    const std::string_view summary = summaryFor(kept);
    return {.summary = std::string(summary), .opportunities = std::move(kept), .diagnostics = std::move(diagnostics)};
}

AnalysisResult recoverMissingPattern(const AnalysisResult& result, std::span<const Activity> entries)
{
    if (!result.opportunities.empty() || !result.diagnostics || result.diagnostics->empty())
        return result;
    const AnalysisDiagnostic& last = result.diagnostics->back();
    if (last.stage != workflowChecksStage)
        return result;

    std::vector<Opportunity> recoverable;
    std::copy_if(last.proposed.begin(), last.proposed.end(), std::back_inserter(recoverable), lostToEmptyPattern);
    if (recoverable.empty())
        return result;

    const AnalysisResult saved{
        .summary = last.modelSummary,
        .opportunities = std::move(recoverable),
        .diagnostics = result.diagnostics,
    };
    AnalysisResult recovered = validate(saved, entries, recoveryStage);
    return recovered.opportunities.empty() ? result : recovered;
}

} // namespace skeinwell::SuggestionValidation
