#include "SkeinwellRuntime/Model/MaintenanceMemory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"

namespace skeinwell {

namespace {

// The ids among `candidates` whose kept entry (the one retainedActivities()
// keeps of the id) the exclusion rules take out of the queue: the whole
// pass's exclusions, limited to the ids that can be among them.
std::set<std::string> excludedAmong(
    const SavedState& state, const std::set<std::string>& candidates, ExclusionVerdicts& verdicts)
{
    std::set<std::string> excluded;
    if (candidates.empty())
        return excluded;
    const ObservationIDViews among(candidates.begin(), candidates.end());
    for (const SharedActivity& entry : state.retainedActivities(among))
        if (verdicts.excludedFromReview(entry))
            excluded.insert(entry.id());
    return excluded;
}

std::span<const SharedActivity> listOrEmpty(const std::optional<SavedState::Observations>& list)
{
    return list ? std::span<const SharedActivity>(*list) : std::span<const SharedActivity>();
}

// Only the history and the reviewed list are pruned by age.
std::optional<Date> oldestLastSeen(const SavedState& state)
{
    std::optional<Date> oldest;
    for (const auto list : {std::span<const SharedActivity>(state.activities), listOrEmpty(state.reviewedActivities)})
        for (const SharedActivity& entry : list) {
            if (std::isnan(entry->lastSeen.seconds))
                return std::nullopt;
            if (!oldest || entry->lastSeen < *oldest)
                oldest = entry->lastSeen;
        }
    return oldest.value_or(Date{std::numeric_limits<double>::infinity()});
}

std::int64_t queueEstimate(const SavedState& state)
{
    std::int64_t total = 0;
    for (const SharedActivity& entry : listOrEmpty(state.pendingActivities))
        total += entry.estimatedBytes();
    return total;
}

} // namespace

void MaintenanceMemory::judgeUnder(std::string_view terms, std::string_view scope)
{
    if (terms != m_terms || scope != m_scope) {
        m_baseline.reset();
        m_replacements.clear();
    }
    m_terms = terms;
    m_scope = scope;
    m_verdicts.judgeUnder(terms, scope);
}

void MaintenanceMemory::remember(const SavedState& prepared, const ListFindings& findings)
{
    m_replacements.clear();
    Baseline baseline;
    baseline.lists.activities = prepared.activities;
    baseline.lists.pendingActivities = prepared.pendingActivities;
    baseline.lists.reviewedActivities = prepared.reviewedActivities;
    baseline.lists.automaticObservationIDs = prepared.automaticObservationIDs;
    baseline.lists.backgroundReviewCheckpoint = prepared.backgroundReviewCheckpoint;
    baseline.findings = findings;
    baseline.queueEstimate = queueEstimate(prepared);
    baseline.oldestKept = oldestLastSeen(prepared);
    m_baseline = std::move(baseline);
}

std::optional<MaintenanceMemory::ListFindings> MaintenanceMemory::unchangedSince(const SavedState& state, Date now)
{
    if (!m_baseline)
        return std::nullopt;
    const Baseline& baseline = *m_baseline;
    const SavedState& last = baseline.lists;
    // The queue's ids and the checkpoint decide what the queue keeps; a
    // state without a checkpoint but with a last analysis has one seeded.
    if (state.automaticObservationIDs != last.automaticObservationIDs
        || state.backgroundReviewCheckpoint != last.backgroundReviewCheckpoint
        || (!state.backgroundReviewCheckpoint && state.lastAnalyzed))
        return std::nullopt;
    if (now.isFinite() && !(baseline.oldestKept && *baseline.oldestKept >= now - ActivityHistory::retentionSeconds))
        return std::nullopt;
    const std::optional<std::vector<SavedState::ReplacedEntry>> replaced = state.replacedEntriesSince(last);
    if (!replaced || !replacedEntriesKeepTheirPlaces(state, *replaced, now))
        return std::nullopt;

    ListFindings findings{
        baseline.findings.retainedIDs, excludedAmong(state, baseline.findings.excludedIDs, m_verdicts)};
    // The kept ids view the entries `state` holds, the replacing ones too.
    for (const SavedState::ReplacedEntry& entry : *replaced) {
        findings.retainedIDs.erase(entry.entry.id());
        findings.retainedIDs.insert(entry.entry.id());
    }
    forgetEarlierReplacements(*replaced);
    return findings;
}

// A merged capture replaces the newest entry once a second. The revisions
// the last proven pass judged and a capture has replaced again are in no
// list any more: their verdicts go, so the memory holds what the lists do
// however long the passes stay proven.
void MaintenanceMemory::forgetEarlierReplacements(const std::vector<SavedState::ReplacedEntry>& replaced)
{
    std::vector<SharedActivity> current;
    current.reserve(replaced.size());
    for (const SavedState::ReplacedEntry& entry : replaced)
        current.push_back(entry.entry);
    for (const SharedActivity& earlier : m_replacements)
        if (std::ranges::none_of(current, [&](const SharedActivity& now) { return now.sharesEntryWith(earlier); }))
            m_verdicts.forget(earlier);
    m_replacements = std::move(current);
}

// Each replaced entry stays where the whole pass would find it: the queue
// still passes its check, a queued entry is still unreviewed, a history or
// reviewed entry is still young enough, and the rules let every entry of
// its id through, so none of them can leave the queue or turn its id into
// an excluded one.
bool MaintenanceMemory::replacedEntriesKeepTheirPlaces(
    const SavedState& state, const std::vector<SavedState::ReplacedEntry>& replaced, Date now)
{
    const SavedState& last = m_baseline->lists;
    std::int64_t estimate = m_baseline->queueEstimate;
    for (const SavedState::ReplacedEntry& entry : replaced)
        if (entry.list == "pendingActivities")
            estimate += entry.entry.estimatedBytes() - (*last.pendingActivities)[entry.index].estimatedBytes();
    for (const SavedState::ReplacedEntry& entry : replaced) {
        if (entry.list == "pendingActivities") {
            try {
                PendingActivityHistory::validateRecorded(*state.pendingActivities, estimate, &entry.entry);
            } catch (const AnalysisError&) {
                return false; // the whole pass fails with the queue's own message
            }
            if (state.backgroundReviewCheckpoint && state.backgroundReviewCheckpoint->isReviewed(entry.entry))
                return false;
        } else if (now.isFinite() && !(entry.entry->lastSeen >= now - ActivityHistory::retentionSeconds)) {
            return false;
        }
        if (!everyEntryOfIDIsAdmissible(state, entry.entry))
            return false;
    }
    return true;
}

bool MaintenanceMemory::everyEntryOfIDIsAdmissible(const SavedState& state, const SharedActivity& replaced)
{
    if (m_verdicts.excludedFromReview(replaced))
        return false;
    // The queue and the reviewed list the last whole pass left hold only
    // entries the rules let through: of the entries not replaced since,
    // only the history's can be excluded.
    for (const SharedActivity& entry : SavedState::entriesWithIDs(state.activities, ObservationIDViews{replaced.id()}))
        if (m_verdicts.excludedFromReview(entry))
            return false;
    return true;
}

} // namespace skeinwell
