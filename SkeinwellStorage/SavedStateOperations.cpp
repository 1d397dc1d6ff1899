#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "SkeinwellCore/Concurrency/ParallelWork.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Observation/ObservationControl.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"
#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "SkeinwellCore/TaskMemory/ObservationReferences.hpp"
#include "SkeinwellCore/TaskMemory/WorkflowTimingRestore.hpp"
#include "SkeinwellStorage/ExclusionVerdicts.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

namespace {

using Observations = SavedState::Observations;

// An absent list counts as empty; an empty span needs no storage.
std::span<const SharedActivity> listOrEmpty(const std::optional<Observations>& list)
{
    return list ? std::span<const SharedActivity>(*list) : std::span<const SharedActivity>();
}

// Takes a list out of a working copy, absent as empty.
template <class T>
std::vector<T> takeList(std::optional<std::vector<T>>& list)
{
    return list ? std::move(*list) : std::vector<T>();
}

std::unordered_set<std::string> idSet(const std::optional<std::vector<std::string>>& ids)
{
    return ids ? std::unordered_set<std::string>(ids->begin(), ids->end()) : std::unordered_set<std::string>();
}

// The ids of a list, viewed where the list holds them.
template <class IDs>
ObservationIDViews idViews(const std::optional<IDs>& ids)
{
    ObservationIDViews views;
    if (ids) {
        views.reserve(ids->size());
        views.insert(ids->begin(), ids->end());
    }
    return views;
}

template <class Keep>
Observations keptEntries(std::span<const SharedActivity> list, Keep&& keep)
{
    Observations kept;
    kept.reserve(list.size());
    for (const SharedActivity& entry : list)
        if (keep(entry))
            kept.push_back(entry);
    return kept;
}

void eraseIDs(std::optional<Observations>& list, const std::unordered_set<std::string>& ids)
{
    if (list)
        std::erase_if(*list, [&](const SharedActivity& entry) { return ids.contains(entry.id()); });
}

void eraseIDs(std::optional<std::vector<std::string>>& list, const std::unordered_set<std::string>& ids)
{
    if (list)
        std::erase_if(*list, [&](const std::string& id) { return ids.contains(id); });
}

void eraseIDs(std::optional<SharedIDList>& list, const std::unordered_set<std::string>& ids)
{
    if (list)
        list->eraseIf([&](const std::string& id) { return ids.contains(id); });
}

// What putting a capture into the queue did, so that it can be taken back.
struct QueuedChange {
    bool inserted = false;
    std::size_t position = 0;
    std::optional<SharedActivity> replaced;
};

// Puts the recorded observation into a queue that does not know its
// revision: replaces an older revision of the same id, appends when it sorts
// last, merges it in otherwise. `newID`: the id was not queued before, and a
// reconciled queue holds only queued ids, so no entry has it: a new
// observation's recording then reads none of the queue's tens of thousands
// of entries, which it did on every key typed.
QueuedChange queueRecorded(Observations& pending, const SharedActivity& recorded, bool newID)
{
    // Searched from the newest end, where a merged capture's entry is: the
    // queue holds each id once, so the entry found is the same. An entry of
    // another hash has another id, so a new id's search reads no entry's id.
    const auto newestFirst = newID ? pending.rend()
                                   : std::find_if(pending.rbegin(), pending.rend(), [&](const SharedActivity& entry) {
                                         return entry.idHash() == recorded.idHash() && entry.id() == recorded.id();
                                     });
    if (newestFirst != pending.rend()) {
        const auto same = std::prev(newestFirst.base());
        if (!((*same)->lastSeen <= recorded->lastSeen))
            return {};
        QueuedChange change{false, static_cast<std::size_t>(same - pending.begin()), std::move(*same)};
        *same = recorded;
        return change;
    }
    // The queue is in observation order and holds each id once, so a new
    // id goes in at its place, as combining the two lists would put it.
    const auto place = std::upper_bound(pending.begin(), pending.end(), recorded,
        [](const SharedActivity& a, const SharedActivity& b) { return PendingActivityHistory::comesBefore(*a, *b); });
    const auto position = static_cast<std::size_t>(place - pending.begin());
    pending.insert(place, recorded);
    return {true, position, std::nullopt};
}

} // namespace

std::unordered_map<const Activity*, bool> SavedState::judgedAtOnce(
    std::span<const SharedActivity> entries, const Privacy::ExclusionMatcher& matcher)
{
    constexpr signed char unjudged = -1;
    std::vector<signed char> verdicts(entries.size(), unjudged);
    ParallelWork::forEachIndex(entries.size(), [&](std::size_t index) {
        try {
            verdicts[index] = EvidencePolicy::excludedFromReview(*entries[index], matcher) ? 1 : 0;
        } catch (...) {
            // Left unjudged: the check judges it again in its own order and
            // fails where it always has.
        }
    });
    std::unordered_map<const Activity*, bool> judged;
    judged.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index)
        if (verdicts[index] != unjudged)
            judged.emplace(&*entries[index], verdicts[index] == 1);
    return judged;
}

ObservationIDViews SavedState::retainedObservationIDs() const
{
    const auto lists
        = {std::span<const SharedActivity>(activities), listOrEmpty(pendingActivities), listOrEmpty(reviewedActivities)};
    std::size_t total = 0;
    for (const auto list : lists)
        total += list.size();
    ObservationIDViews ids;
    ids.reserve(total);
    for (const auto list : lists)
        for (const SharedActivity& entry : list)
            ids.insert(entry.id());
    return ids;
}

SavedState::Observations SavedState::retainedActivities() const
{
    return PendingActivityHistory::combining(listOrEmpty(reviewedActivities), listOrEmpty(pendingActivities), activities);
}

IndexedObservations SavedState::retainedObservations() const
{
    return PendingActivityHistory::combinedObservations(
        listOrEmpty(reviewedActivities), listOrEmpty(pendingActivities), activities);
}

SavedState::Observations SavedState::entriesWithIDs(
    std::span<const SharedActivity> entries, const ObservationIDViews& ids)
{
    Observations found;
    if (ids.empty())
        return found;
    // std::hash gives a view the hash of the string it views.
    std::unordered_set<std::size_t> hashes;
    for (const std::string_view id : ids)
        hashes.insert(std::hash<std::string_view> {}(id));
    for (const SharedActivity& entry : entries)
        if (hashes.contains(entry.idHash()) && ids.contains(entry.id()))
            found.push_back(entry);
    return found;
}

SavedState::Observations SavedState::retainedActivities(const ObservationIDViews& among) const
{
    // Combining keeps or drops each id on its own entries alone, and sorts
    // by a total order: combining only these ids' entries gives the same.
    return PendingActivityHistory::combining(entriesWithIDs(listOrEmpty(reviewedActivities), among),
        entriesWithIDs(listOrEmpty(pendingActivities), among), entriesWithIDs(activities, among));
}

SavedState::Observations SavedState::automaticReviewActivities() const
{
    const ObservationIDViews queued = idViews(automaticObservationIDs);
    return keptEntries(
        PendingActivityHistory::combining(listOrEmpty(reviewedActivities), listOrEmpty(pendingActivities)),
        [&](const SharedActivity& entry) { return queued.contains(entry.id()); });
}

Activity SavedState::recordObservation(
    Activity activity, bool automaticallyPermitted, bool startNewVisit, Date now, RecordingBounds* kept)
{
    // A queue not reconciled since reading is rebuilt first, on a copy.
    if (!pendingActivities) {
        SavedState copy = *this;
        copy.reconcilePendingActivities({}, now);
        const RecordingBounds bounds
            = copy.recordIntoReconciled(std::move(activity), automaticallyPermitted, startNewVisit, now, true, {});
        const Activity recorded = *copy.activities.back();
        *this = std::move(copy);
        if (kept)
            *kept = bounds;
        return recorded;
    }
    const RecordingBounds bounds = recordIntoReconciled(
        std::move(activity), automaticallyPermitted, startNewVisit, now, false, kept ? *kept : RecordingBounds());
    if (kept)
        *kept = bounds;
    return *activities.back();
}

// Records in place: the history, the queue and its ids change where the
// capture goes, and a failed check puts them back as they were, so a full
// state is never copied for one capture. The history's prune, which would
// take more than one entry to undo, waits until nothing can fail.
SavedState::RecordingBounds SavedState::recordIntoReconciled(Activity activity, bool automaticallyPermitted,
    bool startNewVisit, Date now, bool checkWholeQueue, RecordingBounds bounds)
{
    std::optional<std::int64_t>& queueEstimate = bounds.queueEstimate;
    const Date prunedAt = startNewVisit ? now : activity.timestamp;
    std::optional<SharedActivity> mergedOver;
    if (startNewVisit)
        activities.emplace_back(std::move(activity));
    else
        mergedOver = ActivityHistory::appendUnpruned(std::move(activity), activities);
    const auto takeBackFromHistory = [&] {
        if (mergedOver)
            activities.back() = std::move(*mergedOver);
        else
            activities.pop_back();
    };
    const SharedActivity* kept = ActivityHistory::lastKept(activities, prunedAt);
    if (!kept) {
        takeBackFromHistory();
        throw AnalysisError(std::string(recordFailure));
    }
    const SharedActivity recorded = *kept;

    struct Undo {
        bool idsWereAbsent = false;
        bool idAppended = false;
        bool queueWasAbsent = false;
        // Both lists as they were, when the capture moved to the reviewed
        // list instead of the queue.
        std::optional<Observations> pending;
        std::optional<Observations> reviewed;
        std::optional<std::size_t> insertedAt;
        std::optional<std::pair<std::size_t, SharedActivity>> replaced;
    } undo;
    // What the capture put into the queue, and how it moved the total.
    bool put = false;
    std::int64_t estimateChange = 0;
    try {
        // Only the built-in terms judge a capture here; the user's terms
        // were applied before it was taken.
        if (automaticallyPermitted && !recorded.excludedFromReviewByDefault()) {
            undo.idsWereAbsent = !automaticObservationIDs;
            SharedIDList& ids = automaticObservationIDs ? *automaticObservationIDs : automaticObservationIDs.emplace();
            if (!ids.contains(recorded.id())) {
                ids.push_back(recorded.id());
                undo.idAppended = true;
            }
            undo.queueWasAbsent = !pendingActivities;
            Observations& pending = pendingActivities ? *pendingActivities : pendingActivities.emplace();
            if (backgroundReviewCheckpoint && backgroundReviewCheckpoint->isReviewed(recorded)) {
                undo.pending = pending;
                undo.reviewed = reviewedActivities;
                std::erase_if(pending, [&](const SharedActivity& entry) {
                    if (entry.id() != recorded.id())
                        return false;
                    estimateChange -= entry.estimatedBytes();
                    return true;
                });
                reviewedActivities = ActivityHistory::prune(
                    PendingActivityHistory::combining(listOrEmpty(reviewedActivities), std::span(&recorded, 1)), now);
            } else {
                QueuedChange change = queueRecorded(pending, recorded, undo.idAppended);
                put = change.inserted || change.replaced;
                if (put)
                    estimateChange += recorded.estimatedBytes();
                if (change.inserted) {
                    undo.insertedAt = change.position;
                } else if (change.replaced) {
                    estimateChange -= change.replaced->estimatedBytes();
                    undo.replaced.emplace(change.position, std::move(*change.replaced));
                }
            }
        }
        if (checkWholeQueue) {
            PendingActivityHistory::validate(listOrEmpty(pendingActivities));
            queueEstimate.reset();
        } else if (queueEstimate) { // the queue passed the same checks when it was read or last changed
            *queueEstimate += estimateChange;
            PendingActivityHistory::validateRecorded(
                listOrEmpty(pendingActivities), *queueEstimate, put ? &recorded : nullptr);
        } else {
            queueEstimate = PendingActivityHistory::validateRecorded(listOrEmpty(pendingActivities), *recorded);
        }
    } catch (...) {
        if (undo.pending) {
            *pendingActivities = std::move(*undo.pending);
            reviewedActivities = std::move(undo.reviewed);
        } else if (undo.insertedAt) {
            pendingActivities->erase(pendingActivities->begin() + static_cast<std::ptrdiff_t>(*undo.insertedAt));
        } else if (undo.replaced) {
            (*pendingActivities)[undo.replaced->first] = std::move(undo.replaced->second);
        }
        if (undo.queueWasAbsent)
            pendingActivities.reset();
        if (undo.idAppended)
            automaticObservationIDs->pop_back();
        if (undo.idsWereAbsent)
            automaticObservationIDs.reset();
        takeBackFromHistory();
        throw;
    }
    ActivityHistory::pruneInPlace(activities, prunedAt, bounds.historySince);
    return bounds;
}

void SavedState::markAutomaticallyReviewed(std::span<const SharedActivity> reviewed, Date now)
{
    const ObservationIDViews queued = idViews(automaticObservationIDs);
    const Observations kept
        = keptEntries(reviewed, [&](const SharedActivity& entry) { return queued.contains(entry.id()); });
    BackgroundReviewCheckpoint checkpoint = backgroundReviewCheckpoint.value_or(BackgroundReviewCheckpoint());
    checkpoint.markReviewed(activityValues(kept));
    backgroundReviewCheckpoint = checkpoint;

    // Each pending entry is judged once; the same verdict moves or keeps it.
    Observations collected;
    Observations stillPending;
    for (const SharedActivity& entry : listOrEmpty(pendingActivities))
        (checkpoint.isReviewed(entry) ? collected : stillPending).push_back(entry);
    const Observations withKept = PendingActivityHistory::combining(listOrEmpty(reviewedActivities), kept);
    reviewedActivities = ActivityHistory::prune(PendingActivityHistory::combining(withKept, collected), now);
    if (pendingActivities)
        pendingActivities = std::move(stillPending);
}

ObservationIDViews SavedState::reconcilePendingActivities(std::string_view exclusions, Date now)
{
    const ObservationIDViews queued = idViews(automaticObservationIDs);
    if (exclusions.empty()) {
        // Each entry keeps its verdict: only those never judged are judged.
        judgeByDefaultAtOnce(queueCandidates(queued));
        return reconcileQueue(
            [](const SharedActivity& entry) { return entry.excludedFromReviewByDefault(); }, queued, now);
    }
    const Privacy::ExclusionMatcher matcher(exclusions);
    const std::unordered_map<const Activity*, bool> judged = judgedAtOnce(queueCandidates(queued), matcher);
    return reconcileQueue(
        [&](const SharedActivity& entry) {
            const auto found = judged.find(&*entry);
            return found != judged.end() ? found->second : EvidencePolicy::excludedFromReview(*entry, matcher);
        },
        queued, now);
}

SavedState::Observations SavedState::queueCandidates(const ObservationIDViews& queued) const
{
    const auto isQueued = [&](const SharedActivity& entry) { return queued.contains(entry.id()); };
    const std::span<const SharedActivity> queue
        = pendingActivities ? listOrEmpty(pendingActivities) : std::span<const SharedActivity>(activities);
    Observations candidates = keptEntries(queue, isQueued);
    const Observations reviewed = keptEntries(listOrEmpty(reviewedActivities), isQueued);
    candidates.insert(candidates.end(), reviewed.begin(), reviewed.end());
    return candidates;
}

ObservationIDViews SavedState::reconcilePendingActivities(ExclusionVerdicts& verdicts, Date now)
{
    const ObservationIDViews queued = idViews(automaticObservationIDs);
    verdicts.judgeAhead(queueCandidates(queued));
    return reconcileQueue(
        [&](const SharedActivity& entry) { return verdicts.excludedFromReview(entry); }, queued, now);
}

void SavedState::seedReviewCheckpoint()
{
    if (backgroundReviewCheckpoint)
        return;
    BackgroundReviewCheckpoint seeded;
    if (lastAnalyzed) {
        const ObservationIDViews analyzed = idViews(analyzedIDs);
        const Date analyzedAt = *lastAnalyzed;
        const Observations seen = keptEntries(activities, [&](const SharedActivity& entry) {
            return analyzed.contains(entry.id()) && entry->lastSeen <= analyzedAt;
        });
        seeded.markReviewed(activityValues(seen));
    }
    backgroundReviewCheckpoint = std::move(seeded);
}

ObservationIDViews SavedState::reconcileQueue(
    const std::function<bool(const SharedActivity&)>& excluded, const ObservationIDViews& queued, Date now)
{
    SavedState copy = *this;
    PendingActivityHistory::validate(listOrEmpty(copy.pendingActivities));
    // What is kept of a queue that passed that check passes it too
    // (distinct ids, fewer entries, a smaller total): only a queue built
    // from the history below is checked again.
    const bool queueChecked = copy.pendingActivities.has_value();

    copy.seedReviewCheckpoint();
    const std::optional<BackgroundReviewCheckpoint>& checkpoint = copy.backgroundReviewCheckpoint;
    const auto isReviewed = [&](const SharedActivity& entry) { return checkpoint && checkpoint->isReviewed(entry); };
    const auto admissible
        = [&](const SharedActivity& entry) { return queued.contains(entry.id()) && !excluded(entry); };

    if (copy.pendingActivities) {
        copy.pendingActivities = keptEntries(*copy.pendingActivities,
            [&](const SharedActivity& entry) { return admissible(entry) && !isReviewed(entry); });
    } else if (copy.automaticObservationIDs) {
        Observations reviewed;
        Observations pending;
        for (const SharedActivity& entry : copy.activities)
            if (admissible(entry))
                (isReviewed(entry) ? reviewed : pending).push_back(entry);
        copy.reviewedActivities = PendingActivityHistory::combining(listOrEmpty(copy.reviewedActivities), reviewed);
        copy.pendingActivities = std::move(pending);
    }
    if (copy.reviewedActivities)
        copy.reviewedActivities = ActivityHistory::prune(keptEntries(*copy.reviewedActivities, admissible), now);
    if (!queueChecked)
        PendingActivityHistory::validate(listOrEmpty(copy.pendingActivities));
    copy.activities = ActivityHistory::prune(std::move(copy.activities), now);

    // Views in the copy's entries, which this state holds from here on.
    ObservationIDViews retained = copy.retainedObservationIDs();
    if (copy.automaticObservationIDs)
        copy.automaticObservationIDs->eraseIf([&](const std::string& id) { return !retained.contains(id); });
    if (copy.backgroundReviewCheckpoint)
        copy.backgroundReviewCheckpoint->prune(retained);
    *this = std::move(copy);
    return retained;
}

std::set<std::string> SavedState::removeExcludedPending(std::string_view terms)
{
    const Privacy::ExclusionMatcher matcher(terms);
    return removeExcludedEntries(
        [&](const SharedActivity& entry) { return EvidencePolicy::excludedFromReview(*entry, matcher); });
}

std::set<std::string> SavedState::removeExcludedPending(ExclusionVerdicts& verdicts)
{
    return removeExcludedEntries([&](const SharedActivity& entry) { return verdicts.excludedFromReview(entry); });
}

std::set<std::string> SavedState::removeExcludedEntries(const std::function<bool(const SharedActivity&)>& excludes)
{
    std::unordered_set<std::string> excluded;
    for (const SharedActivity& entry : retainedActivities())
        if (excludes(entry))
            excluded.insert(entry.id());
    std::set<std::string> sorted(excluded.begin(), excluded.end());
    if (businessMemory)
        businessMemory = businessMemory->removingEvidenceIDs(sorted);
    eraseIDs(pendingActivities, excluded);
    eraseIDs(reviewedActivities, excluded);
    eraseIDs(automaticObservationIDs, excluded);
    if (backgroundReviewCheckpoint)
        backgroundReviewCheckpoint->prune(retainedObservationIDs());
    return sorted;
}

void SavedState::removeActivity(const std::string& id)
{
    if (!retainedObservationIDs().contains(id))
        return;
    std::vector<std::string> removed = removedWorkflowObservationIDs.value_or(std::vector<std::string>());
    removed.push_back(id);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    removedWorkflowObservationIDs = std::move(removed);

    const std::unordered_set<std::string> ids{id};
    std::erase_if(activities, [&](const SharedActivity& entry) { return entry.id() == id; });
    eraseIDs(pendingActivities, ids);
    eraseIDs(reviewedActivities, ids);
    eraseIDs(automaticObservationIDs, ids);
    eraseIDs(analyzedIDs, ids);
    if (backgroundReviewCheckpoint)
        backgroundReviewCheckpoint->prune(retainedObservationIDs());
    if (businessMemory)
        businessMemory = businessMemory->removingEvidenceIDs({id});
    if (result) {
        for (Opportunity& suggestion : result->opportunities)
            removeObservationReferences(suggestion, ids);
        if (result->diagnostics) {
            std::erase_if(*result->diagnostics, [&](const AnalysisDiagnostic& diagnostic) {
                return std::find(diagnostic.observationIDs.begin(), diagnostic.observationIDs.end(), id)
                    != diagnostic.observationIDs.end();
            });
            for (AnalysisDiagnostic& diagnostic : *result->diagnostics)
                for (Opportunity& proposed : diagnostic.proposed)
                    removeObservationReferences(proposed, ids);
        }
    }
    if (taskMemory)
        removeObservationReferences(*taskMemory, ids);
}

void SavedState::clearAutomaticReviewQueue()
{
    pendingActivities = Observations();
    reviewedActivities = Observations();
    automaticObservationIDs = std::vector<std::string>();
    backgroundReviewCheckpoint.reset();
    backgroundReviewedScope.reset();
    backgroundLastReviewedTimestamp.reset();
}

void SavedState::refreshWorkflowTiming(bool recompute)
{
    const std::unordered_set<std::string> removed = idSet(removedWorkflowObservationIDs);
    if (!recompute)
        return refreshWorkflowTiming(nullptr, removed);
    // The estimates read the kept observations where they are held, all of
    // them through one timeline.
    const WorkflowTiming::Timeline timeline(retainedObservations(), removed);
    refreshWorkflowTiming(&timeline, removed);
}

WorkflowTiming::Timeline SavedState::workflowTimeline() const
{
    return WorkflowTiming::Timeline(retainedObservations(), idSet(removedWorkflowObservationIDs));
}

void SavedState::refreshWorkflowTiming(const WorkflowTiming::Timeline& timeline)
{
    refreshWorkflowTiming(&timeline, idSet(removedWorkflowObservationIDs));
}

void SavedState::refreshWorkflowTiming(
    const WorkflowTiming::Timeline* timeline, const std::unordered_set<std::string>& removed)
{
    if (!removed.empty()) {
        if (businessMemory)
            businessMemory = businessMemory->removingEvidenceIDs(std::set<std::string>(removed.begin(), removed.end()));
        if (result)
            for (Opportunity& suggestion : result->opportunities)
                removeObservationReferences(suggestion, removed);
        if (taskMemory)
            removeObservationReferences(*taskMemory, removed);
    }
    if (timeline && result)
        result = WorkflowTiming::updatingEstimates(*result, *timeline);
    if (taskMemory)
        taskMemory->refreshWorkflowTiming(result ? &*result : nullptr, timeline, removed);
    if (taskMemory && result) {
        // A saved estimate outlives the result: each suggestion may take it
        // back from the current version of its task.
        std::unordered_map<std::string_view, const Opportunity*> currentOfTask;
        for (const TaskMemory::Record& record : taskMemory->records)
            currentOfTask.try_emplace(record.id, &record.current); // the first record of an id wins
        for (Opportunity& suggestion : result->opportunities) {
            const auto found = currentOfTask.find(suggestion.id);
            if (found != currentOfTask.end())
                WorkflowTiming::restoreSavedEstimate(suggestion, *found->second, removed);
        }
    }
}

} // namespace skeinwell
