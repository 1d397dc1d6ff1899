#include "SkeinwellRuntime/Model/MaintenanceMemory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_set>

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

// The observations of `entries` that a list of `state` holds itself, not
// only by id.
std::unordered_set<const Activity*> entriesHeld(const SavedState& state, std::span<const SharedActivity> entries)
{
    ObservationIDViews ids;
    for (const SharedActivity& entry : entries)
        ids.insert(entry.id());
    std::unordered_set<const Activity*> held;
    for (const auto list : {std::span<const SharedActivity>(state.activities), listOrEmpty(state.pendingActivities),
             listOrEmpty(state.reviewedActivities)})
        for (const SharedActivity& listed : SavedState::entriesWithIDs(list, ids))
            held.insert(&*listed);
    return held;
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
    // The checkpoint decides what the queue keeps; a state without one but
    // with a last analysis has one seeded.
    if (state.backgroundReviewCheckpoint != last.backgroundReviewCheckpoint
        || (!state.backgroundReviewCheckpoint && state.lastAnalyzed))
        return std::nullopt;
    if (now.isFinite() && !(baseline.oldestKept && *baseline.oldestKept >= now - ActivityHistory::retentionSeconds))
        return std::nullopt;
    const std::optional<SavedState::EntryChanges> changes = state.changedEntriesSince(last);
    if (!changes)
        return std::nullopt;
    const Growth growth = growthOf(state, *changes);
    if (!growth.shapedAsCaptures || !queuedIDsGrewBy(state, growth) || !droppedEntriesLeaveNoTrace(state, growth)
        || !changedEntriesKeepTheirPlaces(state, *changes, now))
        return std::nullopt;

    ListFindings findings{
        baseline.findings.retainedIDs, excludedAmong(state, baseline.findings.excludedIDs, m_verdicts)};
    // The kept ids view the entries `state` holds: a dropped id another
    // list keeps, and the replacing and appended entries.
    for (const SharedActivity& dropped : growth.dropped)
        findings.retainedIDs.erase(dropped.id());
    for (const SharedActivity& kept : growth.keptOfDropped)
        findings.retainedIDs.insert(kept.id());
    for (const SavedState::ReplacedEntry& entry : changes->replaced) {
        findings.retainedIDs.erase(entry.entry.id());
        findings.retainedIDs.insert(entry.entry.id());
    }
    for (const SharedActivity& appended : growth.appended)
        findings.retainedIDs.insert(appended.id());
    forgetEntriesGoneSincePass(state, *changes, growth);
    return findings;
}

MaintenanceMemory::Growth MaintenanceMemory::growthOf(const SavedState& state, const SavedState::EntryChanges& changes) const
{
    const SavedState& last = m_baseline->lists;
    Growth growth;
    for (const SavedState::GrownList& list : changes.grown) {
        growth.shapedAsCaptures = growth.shapedAsCaptures && list.list != "reviewedActivities"
            && (list.list == "activities" || list.dropped == 0);
        if (list.list == "activities")
            growth.dropped.insert(growth.dropped.end(), last.activities.begin(),
                last.activities.begin() + static_cast<std::ptrdiff_t>(list.dropped));
        if (list.list == "pendingActivities")
            growth.queued = list.appended;
        growth.appended.insert(growth.appended.end(), list.appended.begin(), list.appended.end());
    }
    // What a proven pass reads grows with the entries captures appended and
    // dropped since the whole pass; past a few, the whole pass takes over
    // and starts from the lists as they are.
    if (growth.appended.size() + growth.dropped.size() > provenGrowthLimit)
        growth.shapedAsCaptures = false;
    if (growth.shapedAsCaptures && !growth.dropped.empty()) {
        ObservationIDViews ids;
        for (const SharedActivity& dropped : growth.dropped)
            ids.insert(dropped.id());
        growth.keptOfDropped = state.retainedActivities(ids);
    }
    return growth;
}

// The queue's ids are the last pass's, then the ids of observations the
// capture queued: the whole pass forgets no id the lists still keep.
bool MaintenanceMemory::queuedIDsGrewBy(const SavedState& state, const Growth& growth) const
{
    const std::optional<SharedIDList>& last = m_baseline->lists.automaticObservationIDs;
    const std::optional<SharedIDList>& ids = state.automaticObservationIDs;
    if (!ids || !last)
        return ids.has_value() == last.has_value() && growth.queued.empty();
    if (!ids->startsWith(*last))
        return false;
    ObservationIDViews appended;
    for (const SharedActivity& entry : growth.appended)
        appended.insert(entry.id());
    for (std::size_t i = last->size(); i < ids->size(); ++i)
        if (!appended.contains((*ids)[i]))
            return false;
    // What the queue keeps of each new entry must be queued by id.
    return std::ranges::all_of(
        growth.queued, [&](const SharedActivity& entry) { return ids->contains(entry.id()); });
}

// Captures drop the history's oldest entries at its count limit. Where no
// list keeps such an id any more, the whole pass forgets it among the
// queue's ids and in the checkpoint: the pass is proven only when neither
// names it.
bool MaintenanceMemory::droppedEntriesLeaveNoTrace(const SavedState& state, const Growth& growth)
{
    // The entry now kept of such an id may be another than before, which
    // the rules must let through as well.
    ObservationIDViews kept;
    for (const SharedActivity& entry : growth.keptOfDropped) {
        if (m_verdicts.excludedFromReview(entry))
            return false;
        kept.insert(entry.id());
    }
    for (const SharedActivity& dropped : growth.dropped) {
        if (kept.contains(dropped.id()))
            continue;
        if (state.automaticObservationIDs && state.automaticObservationIDs->contains(dropped.id()))
            return false;
        if (state.backgroundReviewCheckpoint && state.backgroundReviewCheckpoint->mentions(dropped.id()))
            return false;
    }
    return true;
}

// A merged capture replaces the newest entry once a second, and a new
// observation appends entries the next capture replaces again. The
// revisions the last proven pass judged that are no longer in place, and
// dropped entries no list holds, are in no list any more: their verdicts
// go, so the memory holds what the lists do however long the passes stay
// proven.
void MaintenanceMemory::forgetEntriesGoneSincePass(
    const SavedState& state, const SavedState::EntryChanges& changes, const Growth& growth)
{
    std::vector<SharedActivity> current = growth.appended;
    for (const SavedState::ReplacedEntry& entry : changes.replaced)
        current.push_back(entry.entry);
    for (const SharedActivity& earlier : m_replacements)
        if (std::ranges::none_of(current, [&](const SharedActivity& now) { return now.sharesEntryWith(earlier); }))
            m_verdicts.forget(earlier);
    m_replacements = std::move(current);
    if (growth.dropped.empty())
        return;
    const std::unordered_set<const Activity*> held = entriesHeld(state, growth.dropped);
    for (const SharedActivity& dropped : growth.dropped)
        if (!held.contains(&*dropped))
            m_verdicts.forget(dropped);
}

// Each replaced or appended entry stays where the whole pass would find
// it: the queue still passes its check, a queued entry is still unreviewed,
// a history or reviewed entry is still young enough, and the rules let every
// entry of its id through, so none of them can leave the queue or turn its
// id into an excluded one. An appended entry is of a new id, once a list.
bool MaintenanceMemory::changedEntriesKeepTheirPlaces(
    const SavedState& state, const SavedState::EntryChanges& changes, Date now)
{
    if (state.activities.size() > ActivityHistory::maximumEntries)
        return false;
    const SavedState& last = m_baseline->lists;
    std::int64_t estimate = m_baseline->queueEstimate;
    std::vector<std::pair<const SharedActivity*, bool>> placed; // entry, queued
    for (const SavedState::ReplacedEntry& entry : changes.replaced) {
        const bool queued = entry.list == "pendingActivities";
        if (queued) {
            if (entry.index >= last.pendingActivities->size())
                return false;
            estimate += entry.entry.estimatedBytes() - (*last.pendingActivities)[entry.index].estimatedBytes();
        }
        placed.emplace_back(&entry.entry, queued);
    }
    for (const SavedState::GrownList& list : changes.grown) {
        ObservationIDViews ids;
        for (const SharedActivity& entry : list.appended) {
            if (m_baseline->findings.retainedIDs.contains(entry.id()) || !ids.insert(entry.id()).second)
                return false;
            const bool queued = list.list == "pendingActivities";
            if (queued)
                estimate += entry.estimatedBytes();
            placed.emplace_back(&entry, queued);
        }
    }
    for (const auto& [entry, queued] : placed) {
        if (queued) {
            try {
                PendingActivityHistory::validateRecorded(*state.pendingActivities, estimate, entry);
            } catch (const AnalysisError&) {
                return false; // the whole pass fails with the queue's own message
            }
            if (state.backgroundReviewCheckpoint && state.backgroundReviewCheckpoint->isReviewed(*entry))
                return false;
        } else if (now.isFinite() && !((*entry)->lastSeen >= now - ActivityHistory::retentionSeconds)) {
            return false;
        }
        if (!everyEntryOfIDIsAdmissible(state, *entry))
            return false;
    }
    return true;
}

bool MaintenanceMemory::everyEntryOfIDIsAdmissible(const SavedState& state, const SharedActivity& entry)
{
    if (m_verdicts.excludedFromReview(entry))
        return false;
    // The queue and the reviewed list the last whole pass left hold only
    // entries the rules let through: of the entries not changed since, only
    // the history's can be excluded.
    for (const SharedActivity& listed : SavedState::entriesWithIDs(state.activities, ObservationIDViews{entry.id()}))
        if (m_verdicts.excludedFromReview(listed))
            return false;
    return true;
}

} // namespace skeinwell
