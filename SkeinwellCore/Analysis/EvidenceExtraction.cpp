#include "SkeinwellCore/Analysis/EvidenceExtraction.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "SkeinwellCore/Analysis/AnalysisAPI.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Text.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell::AnalysisAPI {

namespace {

// Observations with this much trimmed text must be cited by some fragment
// of a report that is not asked again.
constexpr std::size_t substantialTextLength = 40;
constexpr std::size_t sourceIDPartLength = 24;

void stopIfRequested(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

bool isSol(std::string_view model) { return model == solModel; }

// The report checked, refused when grounding dropped a fragment.
ToolEvidenceReport checkedWhole(const ToolEvidenceReport& report, ActivityView entries)
{
    ToolEvidenceReport kept = checked(report, entries);
    if (kept.observations.size() != report.observations.size())
        throw AnalysisError(std::string(unmatchedReportMessage));
    return kept;
}

// The report of `request` checked whole; a refused report leaves the cache
// with its error, so asking again asks the model again.
ToolEvidenceReport acceptedReport(
    const ExtractionRun& run, const HttpRequest& request, const ToolEvidenceReport& report, ActivityView entries)
{
    return run.session.refusingFailed(request, [&] { return checkedWhole(report, entries); });
}

ToolEvidenceReport fallbackReport(const ExtractionRun& run, const AnalysisInput& batch,
    std::span<const AnalysisImage> images)
{
    const HttpRequest fallback = request(batch, run.key, run.model, images, true);
    const ToolEvidenceReport answer
        = run.session.response<ToolEvidenceReport>(fallback, checkingDetailsStage, run.stop);
    return acceptedReport(run, fallback, answer, batch.entries);
}

// A decoded report of `first`, saved or fresh: asked again when it is weak,
// otherwise checked; a report without a model name loses its ungrounded
// fragments instead of failing.
ToolEvidenceReport settledReport(const ExtractionRun& run, const AnalysisInput& batch,
    std::span<const AnalysisImage> images, const HttpRequest& first, const ToolEvidenceReport& report)
{
    if (isSol(run.model) && isLunaExtractionModel(report.extractionModel)
        && needsStrongerCheck(report, batch.entries, images))
        return fallbackReport(run, batch, images);
    if (report.extractionModel)
        return acceptedReport(run, first, report, batch.entries);
    return checked(report, batch.entries);
}

// The images of `pending` linked to one of the batch's observations, in the
// order of `pending`.
std::vector<AnalysisImage> batchImages(std::span<const AnalysisImage> pending, std::span<const Activity> entries)
{
    std::set<std::string_view> ids;
    for (const Activity& entry : entries)
        ids.insert(entry.id);
    std::vector<AnalysisImage> linked;
    for (const AnalysisImage& image : pending)
        if (ids.contains(image.observationID))
            linked.push_back(image);
    return linked;
}

bool coversAll(const std::set<std::string>& covered, std::span<const Activity> entries)
{
    return std::all_of(
        entries.begin(), entries.end(), [&](const Activity& entry) { return covered.contains(entry.id); });
}

Date sourceTime(const EvidenceSource& source)
{
    return source.observations.empty() ? Date::distantPast : source.observations.front()->timestamp;
}

// By first observation time, then by id as text. A time that is not a
// number sorts after every other time, so the order stays strict.
bool sourceBefore(const EvidenceSource& a, const EvidenceSource& b)
{
    const Date timeA = sourceTime(a);
    const Date timeB = sourceTime(b);
    const bool aNaN = std::isnan(timeA.seconds);
    const bool bNaN = std::isnan(timeB.seconds);
    if (aNaN != bNaN)
        return bNaN;
    if (!aNaN && timeA != timeB)
        return timeA < timeB;
    return a.id < b.id;
}

} // namespace

ToolEvidenceReport checked(const ToolEvidenceReport& report, ActivityView entries)
{
    ToolEvidenceReport result{Privacy::redact(report.summary), {}, report.extractionModel};
    // The model's own words may repeat what a screen showed, and they go on
    // into later requests and the evidence ledger.
    for (const ToolRole& fragment : report.observations)
        if (std::optional<ToolRole> kept = fragment.grounded(entries)) {
            kept->observation = Privacy::redact(kept->observation);
            result.observations.push_back(std::move(*kept));
        }
    return result;
}

bool needsStrongerCheck(
    const ToolEvidenceReport& report, ActivityView entries, std::span<const AnalysisImage> images)
{
    std::set<std::string_view> cited;
    for (const ToolRole& fragment : report.observations) {
        if (!fragment.grounded(entries))
            return true;
        cited.insert(fragment.evidenceIDs.begin(), fragment.evidenceIDs.end());
    }
    for (const Activity& entry : entries) {
        if (EvidencePolicy::role(entry) == EvidencePolicy::excluded)
            continue;
        const bool substantial = Text::graphemeCount(Text::trimmed(entry.text)) >= substantialTextLength
            || std::any_of(images.begin(), images.end(),
                [&](const AnalysisImage& image) { return image.observationID == entry.id; });
        if (substantial && !cited.contains(entry.id))
            return true;
    }
    return false;
}

ToolEvidenceReport extract(const ExtractionRun& run, const AnalysisInput& batch, std::span<const AnalysisImage> images,
    std::optional<ToolEvidenceReport> saved)
{
    const HttpRequest first = request(batch, run.key, run.model, images, false);
    if (saved)
        return settledReport(run, batch, images, first, *saved);
    ToolEvidenceReport report;
    try {
        report = run.session.response<ToolEvidenceReport>(first, understandingStage, run.stop);
    } catch (const DecodingError&) {
        // Only an answer that is not a report gets here: a reply the
        // service check refused arrives as an AnalysisError.
        if (isSol(run.model) && isLunaExtractionModel(run.session.lastResponseModel()))
            return fallbackReport(run, batch, images);
        throw AnalysisError(std::string(unreadableReportMessage));
    }
    return settledReport(run, batch, images, first, report);
}

std::string fragmentDescription(const ToolRole& fragment)
{
    return fragment.id + ": " + fragment.tool + " — possible " + fragment.role + ". " + fragment.observation
        + " Fields: " + Text::joined(fragment.visibleFields, "; ")
        + ". Change witnessed: " + (fragment.changeObserved ? "true" : "false") + ".";
}

std::vector<EvidenceSource> partSources(std::span<const EvidenceLedger::Part> parts, std::span<const Activity> entries)
{
    std::map<std::string_view, const Activity*> byID;
    for (const Activity& entry : entries)
        byID.emplace(entry.id, &entry);
    std::vector<EvidenceSource> sources;
    sources.reserve(parts.size());
    for (const EvidenceLedger::Part& part : parts) {
        EvidenceSource source{"part-" + part.id.substr(0, sourceIDPartLength), {}, part.facts};
        for (const EvidenceLedger::Stamp& screen : part.screens)
            if (const auto found = byID.find(screen.id); found != byID.end())
                source.observations.push_back(found->second);
        sources.push_back(std::move(source));
    }
    return sources;
}

CollectedEvidence assembledEvidence(std::vector<EvidenceSource> sources)
{
    std::ranges::stable_sort(sources, sourceBefore);
    CollectedEvidence evidence;
    for (const EvidenceSource& source : sources) {
        AnalysisDiagnostic diagnostic{std::string(toolRoleEvidenceStage), {}, source.report.summary, {}, {}};
        for (const Activity* observation : source.observations) {
            evidence.coveredIDs.insert(observation->id);
            diagnostic.observationIDs.push_back(observation->id);
        }
        const ActivityView observations(source.observations);
        std::size_t number = 0;
        for (const ToolRole& fragment : source.report.observations) {
            std::optional<ToolRole> kept = fragment.grounded(observations);
            if (!kept)
                continue;
            kept->id = source.id + "-fragment-" + Text::unsignedDecimal(++number);
            diagnostic.decisions.push_back(fragmentDescription(*kept));
            evidence.fragments.push_back(std::move(*kept));
        }
        evidence.diagnostics.push_back(std::move(diagnostic));
    }
    return evidence;
}

CollectedEvidence collectEvidence(const AnalysisPlan& plan, std::string_view key, std::string_view model,
    std::span<const AnalysisImage> images, const EvidenceLedger* ledger, AnalysisRequestSession& session,
    EvidenceLedger::ReuseMode reuseMode, const Clock& clock, std::stop_token stop)
{
    const std::vector<Activity> entries = plan.entries();
    const ExtractionRun run{key, model, session, stop};
    std::set<std::string> covered;
    std::vector<AnalysisImage> pending(images.begin(), images.end());
    std::vector<EvidenceLedger::Part> parts;
    std::vector<EvidenceSource> results;

    if (ledger) {
        EvidenceLedger::ExtractionPlan reuse = ledger->extractionPlan(entries, images, model, reuseMode, clock.now());
        parts = std::move(reuse.parts);
        covered = std::move(reuse.coveredObservationIDs);
        pending = std::move(reuse.pendingImages);
        if (!parts.empty())
            session.reused(static_cast<std::int64_t>(parts.size()));

        // Replies cached for the plan's own batches, from an earlier run cut
        // the same way, become parts without a request.
        for (const AnalysisInput& batch : plan.batches) {
            if (coversAll(covered, batch.entries))
                continue;
            stopIfRequested(stop);
            // A batch whose request is over its cap was split before it was
            // ever sent, so no reply can be cached for it.
            if (extractionBodyBytes(batch.entries, model) > bodyCap(model))
                continue;
            const std::vector<AnalysisImage> linked = batchImages(pending, batch.entries);
            const HttpRequest lookup = request(batch, key, model, linked, false);
            std::optional<ToolEvidenceReport> saved
                = session.saved<ToolEvidenceReport>(lookup, savedObservationsStage, stop);
            if (!saved)
                continue;
            if (!isLunaExtractionModel(saved->extractionModel)
                && checked(*saved, batch.entries).observations.size() != saved->observations.size()) {
                session.forget(lookup);
                throw AnalysisError(std::string(unmatchedSavedReportMessage));
            }
            ToolEvidenceReport report = extract(run, batch, linked, std::move(saved));
            EvidenceLedger::Part part
                = EvidenceLedger::part(batch.entries, linked, model, std::move(report), reuseMode, clock.now());
            stopIfRequested(stop);
            ledger->save(part);
            parts.push_back(std::move(part));
            for (const Activity& entry : batch.entries)
                covered.insert(entry.id);
        }
    }

    // Only automatic frames let new parts be planned the narrowing way.
    const bool onlyAutomatic = std::all_of(
        images.begin(), images.end(), [](const AnalysisImage& image) { return image.isAutomatic(); });
    const EvidenceLedger::ReuseMode partMode = onlyAutomatic ? reuseMode : EvidenceLedger::ReuseMode::strict;
    const std::vector<AnalysisInput> batches = ledger
        ? EvidenceLedger::pendingBatches(entries, covered, model, partMode)
        : fitExtractionBatches(plan.batches, model);
    const std::size_t reusedCount = parts.size();

    for (std::size_t i = 0; i < batches.size(); ++i) {
        stopIfRequested(stop);
        const AnalysisInput& batch = batches[i];
        const std::vector<AnalysisImage> linked = batchImages(pending, batch.entries);
        ToolEvidenceReport report = extract(run, batch, linked, std::nullopt);
        if (!ledger) {
            EvidenceSource source{"batch-" + Text::unsignedDecimal(i + 1), {}, std::move(report)};
            for (const Activity& entry : batch.entries)
                source.observations.push_back(&entry);
            results.push_back(std::move(source));
            continue;
        }
        EvidenceLedger::Part part
            = EvidenceLedger::part(batch.entries, linked, model, std::move(report), reuseMode, clock.now());
        stopIfRequested(stop);
        ledger->save(part);
        parts.push_back(std::move(part));
    }

    // An automatic review lets the ledger choose again, now that it holds
    // this run's parts: narrowed parts replace whole ones where they match.
    if (ledger && reuseMode == EvidenceLedger::ReuseMode::automaticAdditive)
        parts = ledger->extractionPlan(entries, images, model, reuseMode, clock.now()).parts;

    std::vector<EvidenceSource> sources = partSources(parts, entries);
    std::move(results.begin(), results.end(), std::back_inserter(sources));
    CollectedEvidence evidence = assembledEvidence(std::move(sources));

    std::set<std::string> planIDs;
    for (const Activity& entry : entries)
        planIDs.insert(entry.id);
    if (evidence.coveredIDs != planIDs)
        throw AnalysisError(std::string(uncoveredObservationsMessage));
    evidence.newParts = batches.size();
    evidence.reusedParts = reusedCount;
    return evidence;
}

} // namespace skeinwell::AnalysisAPI
