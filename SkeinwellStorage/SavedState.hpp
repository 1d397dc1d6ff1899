#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Guides/AnalysisUsage.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Observation/SharedIDList.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {

class ExclusionVerdicts;
class JsonReader;
class JsonStream;

namespace Privacy {
class ExclusionMatcher;
}

// Everything one history scope keeps: the saved observation history, the
// automatic-review queue, the owner's business knowledge, task memory, the
// last result, usage records and the bookkeeping of automatic reviews and
// queued guides. A plain value that the model replaces after every change;
// the store writes it as one JSON document whose keys are the property
// names. Observation lists hold shared entries, so copying a state copies
// pointers, and the document is written from each entry's stored bytes.
struct SavedState {
    using Observations = std::vector<SharedActivity>;

    // An entry of an observation list replaced at its place by another
    // revision of the same observation.
    struct ReplacedEntry {
        std::string list; // "activities", "pendingActivities" or "reviewedActivities"
        std::size_t index = 0;
        SharedActivity entry;
    };
    // A property other than the observation lists given another value.
    struct ChangedProperty {
        std::string key;
        std::string json; // the value as the document writes it; "null" when now absent
    };
    // An observation list that lost its first `dropped` entries and took
    // `appended` after the rest: how a capture of a new observation changes
    // the history, which drops its oldest entry at its count limit, and the
    // queue.
    struct GrownList {
        std::string list; // as ReplacedEntry::list
        std::size_t dropped = 0;
        Observations appended;
    };
    // How a capture changes the lists: some grown, then entries replaced at
    // their places in the grown lists.
    struct EntryChanges {
        std::vector<GrownList> grown;
        std::vector<ReplacedEntry> replaced;
    };
    // How a capture that merges into the newest observation changes a
    // state: entries replaced in place, and properties (such as refreshed
    // estimates) given new values.
    struct InPlaceChanges {
        std::vector<ReplacedEntry> entries;
        std::vector<ChangedProperty> properties;
    };

    // Where an observation list's entry sits: the list's place among the
    // three, in declaration order, and the entry's index in it.
    struct EntryPlace {
        std::size_t list = 0;
        std::size_t index = 0;

        static EntryPlace of(const ReplacedEntry& entry);
        auto operator<=>(const EntryPlace&) const = default;
    };

    // An observation list's entry told apart without holding it: where its
    // observation lives, which names the entry while something holds it, and
    // its id's hash.
    struct EntryMark {
        const Activity* entry = nullptr;
        std::size_t idHash = 0;
    };
    // The three observation lists as marks, in declaration order; none for
    // an absent list. What a writer remembers of the lists it handed over,
    // for comparing them with later ones without holding a copy.
    struct ListMarks {
        std::array<std::optional<std::vector<EntryMark>>, 3> lists;

        // Marks each entry where `changes` put it.
        void apply(const EntryChanges& changes);
    };

    static constexpr std::string_view recordFailure
        = "The new observation could not be saved. Earlier observations have not been replaced.";

    // Declaration order is the document's reading order.
    Observations activities;
    std::optional<Observations> pendingActivities; // absent: not reconciled since reading
    std::optional<Observations> reviewedActivities;
    std::optional<BusinessMemory> businessMemory;
    std::optional<TaskMemory> taskMemory;
    std::optional<AnalysisUsage> lastAnalysisUsage;
    std::optional<AnalysisUsage> lastSetupUsage;
    std::optional<AnalysisUsage> lastBackgroundUsage;
    std::optional<SharedIDList> automaticObservationIDs;
    std::optional<std::string> automaticSharingScope;
    std::optional<std::string> backgroundReviewedScope;
    std::optional<BackgroundReviewCheckpoint> backgroundReviewCheckpoint;
    std::optional<Date> backgroundLastReviewAttemptAt;
    std::optional<Date> backgroundLastReviewedTimestamp;
    std::optional<Date> automaticReviewCompletedAt;
    std::optional<bool> lastAutomaticReviewFoundWorkflow;
    std::optional<Date> backgroundRetryAt;
    std::optional<std::string> backgroundHoldCode;
    std::optional<std::int64_t> backgroundFailureCount;
    std::optional<bool> backgroundNeedsAttention;
    std::optional<std::string> backgroundFailureMessage;
    std::optional<BackgroundFailureDiagnostic> backgroundFailureDiagnostic;
    std::optional<std::map<std::string, Date>> setupAttempts; // guide identity → queued attempt
    std::optional<std::map<std::string, std::string>> setupFailures; // task record id → message
    std::optional<AnalysisResult> result;
    std::optional<Date> lastAnalyzed;
    std::optional<std::int64_t> analysisVersion;
    std::optional<std::vector<std::string>> analyzedIDs;
    std::optional<std::int64_t> analyzedBatchCount;
    // Removed since the last save, ascending; the store leaves it out of the
    // copy it writes.
    std::optional<std::vector<std::string>> removedWorkflowObservationIDs;

    // The empty state: no observations, every other property absent.
    SavedState() = default;

    // The document as a tree, "activities" always present, absent properties
    // left out. The reference form of the document; the store writes
    // `encode` instead.
    nlohmann::json toJson() const;
    // The same bytes as JsonWriter() of toJson(), streamed into `write` in
    // pieces: observation lists from each entry's stored bytes, the other
    // properties one at a time. Throws std::domain_error when a record
    // cannot be encoded.
    void encode(const std::function<void(std::string_view)>& write) const;
    std::string encoded() const;
    // Strict: "activities" must be an array of observations; every other key
    // may be missing or null, but a present value of the wrong form fails the
    // whole document with the DecodingError of the first such property in
    // declaration order. Unknown keys are ignored, nothing is repaired.
    // `now` stands in for the preparation time of a stored guide lacking one.
    static SavedState fromJson(const JsonReader& reader, Date now);
    // The document's text read without a tree of the whole: the observation
    // lists element by element, each entry keeping its stored bytes when they
    // are what the writer writes, and the other properties as a small tree.
    // The same state, or the same DecodingError, as fromJson of the parsed
    // text, for any text.
    static SavedState decode(std::string text, Date now);
    // The same, of a stream whose text the caller may read meanwhile.
    static SavedState decode(JsonStream& stream, Date now);

    // What turns `base` into this state, when each observation list holds
    // the same ids in the same places as in `base` (entries compared by
    // identity, so an unchanged list costs one pointer comparison an entry);
    // none when a list grew, shrank, was reordered or came or went.
    std::optional<InPlaceChanges> inPlaceChangesSince(const SavedState& base) const;
    // The entries part of inPlaceChangesSince: the properties are not
    // compared.
    std::optional<std::vector<ReplacedEntry>> replacedEntriesSince(const SavedState& base) const;
    // The same for a state whose lists differ from `base`'s at most at
    // `places`, by entries of the same ids, which only those places are
    // compared to find: a full state's lists hold tens of thousands of
    // entries, and a capture replaces a few. A place that does not hold an
    // entry of the same id in both is a logic error.
    std::vector<ReplacedEntry> replacedEntriesAt(const SavedState& base, std::vector<EntryPlace> places) const;
    // Whether a comparison of properties takes in the automatic-review
    // queue's ids: a capture of a new observation appends one, which a
    // journal step carries on its own, and the whole list would otherwise
    // be encoded twice to tell that it changed.
    enum class QueuedIDs : bool { compared, skipped };
    // The properties part of inPlaceChangesSince.
    std::vector<ChangedProperty> changedPropertiesSince(
        const SavedState& base, QueuedIDs queuedIDs = QueuedIDs::compared) const;
    // Whether every property but the observation lists holds the same value,
    // member by member, in both: then both are written alike and refreshed
    // alike.
    static bool identicalProperties(
        const SavedState& a, const SavedState& b, QueuedIDs queuedIDs = QueuedIDs::compared);
    // What turns `base`'s lists into this state's, when each list holds
    // the same ids in the same places, or lost entries at its start and
    // took new ones at its end; none when a list changed in any other way
    // or came or went. Entries compared by identity, as above.
    std::optional<EntryChanges> changedEntriesSince(const SavedState& base) const;
    // The same of a state whose lists `base` marks, while that state's
    // entries are still held: an entry taking the place of one whose id has
    // the same hash counts as a replacement.
    std::optional<EntryChanges> changedEntriesSince(const ListMarks& base) const;
    ListMarks listMarks() const;
    // Grows each list as `grown` says, then puts each replaced entry at its
    // place. Anything that does not fit throws DecodingError and changes
    // nothing. Returns the entries it took out: the dropped ones, list by
    // list, then the replaced ones in order.
    Observations applyEntryChanges(const EntryChanges& changes);
    // A copy of `state` but for its observation lists, which it leaves empty
    // (the history) and absent (the others): copying the lists' tens of
    // thousands of entries touches every one of them. `state` is as it was
    // afterwards.
    static SavedState withoutObservations(SavedState& state);
    // Applies changes read back from storage. A change that does not fit
    // (an entry past a list's end or of another id, a list that is absent,
    // an unknown property, a value of the wrong form) throws DecodingError
    // and changes nothing.
    void applyInPlaceChanges(const InPlaceChanges& changes, Date now);

    // A state written before review checkpoints existed gets one: what its
    // last review read, the analysed observations not seen again since, as
    // reviewed (an empty checkpoint without a last review). A state with a
    // checkpoint keeps it.
    void seedReviewCheckpoint();

    // Ids of every observation in the history, the queue and the reviewed
    // list, viewed in their entries: valid while those entries are held
    // (by this state, or a copy or move of it).
    ObservationIDViews retainedObservationIDs() const;
    // combining(combining(reviewed, pending), history).
    Observations retainedActivities() const;
    // The entries of retainedActivities() whose ids `among` holds, without
    // combining the others.
    Observations retainedActivities(const ObservationIDViews& among) const;
    // The observations of retainedActivities() where the lists hold them,
    // indexed by id, valid while the lists do not change.
    IndexedObservations retainedObservations() const;
    // The entries of a list whose ids `ids` holds, in their order. Entries
    // are told apart by their kept id hashes first, so a long list with a
    // few wanted ids reads few ids.
    static Observations entriesWithIDs(std::span<const SharedActivity> entries, const ObservationIDViews& ids);
    // The queued entries of combining(reviewed, pending), in that order.
    Observations automaticReviewActivities() const;

    // What a caller recording capture after capture into one state may keep
    // between them, so that a capture on a full state reads only what it
    // changes. Each is none while not known; recording leaves each holding
    // its new value or none, and the whole must be emptied whenever anything
    // else changes the state's lists.
    struct RecordingBounds {
        // The queue's total of PendingActivityHistory::estimatedEntryBytes:
        // the queue's size is checked from it instead of from every entry.
        std::optional<std::int64_t> queueEstimate;
        // A time no history entry was last seen before: the history's prune
        // reads no entry while its limit stays at or before it.
        std::optional<Date> historySince;

        bool operator==(const RecordingBounds&) const = default;
    };
    // Adds a capture to the history (merging a repeated screen unless
    // `startNewVisit`) and, when automatic review may see it, to the queue.
    // Returns the observation as recorded. Throws AnalysisError (an empty
    // history afterwards, or the queue's limits) and then changes nothing,
    // `kept` included.
    Activity recordObservation(
        Activity activity, bool automaticallyPermitted, bool startNewVisit, Date now, RecordingBounds* kept = nullptr);
    // Moves the reviewed observations of the queue from pending to reviewed.
    void markAutomaticallyReviewed(std::span<const SharedActivity> reviewed, Date now);
    // Rebuilds or filters the queue against the checkpoint and the user's
    // exclusion terms (one a line), prunes the history, then forgets the
    // queued ids and checkpoint revisions of what it no longer keeps.
    // Throws the queue's AnalysisError before or after and then changes
    // nothing.
    // Returns retainedObservationIDs() of the state it leaves.
    ObservationIDViews reconcilePendingActivities(std::string_view exclusions, Date now);
    // The same under the verdicts' terms, judging only the entries they
    // have not judged yet.
    ObservationIDViews reconcilePendingActivities(ExclusionVerdicts& verdicts, Date now);
    // Removes one observation everywhere and scrubs every reference to it;
    // an id no list holds changes nothing.
    void removeActivity(const std::string& id);
    // Drops the queue entries that the user's terms now exclude, and their
    // evidence from business facts; the history keeps them. Returns the ids
    // it found excluded.
    std::set<std::string> removeExcludedPending(std::string_view terms);
    std::set<std::string> removeExcludedPending(ExclusionVerdicts& verdicts);
    // Empties the queue (empty lists, not absent ones) and forgets the
    // checkpoint and what the last automatic review covered.
    void clearAutomaticReviewQueue();
    // Strips the observations removed since the last save from business
    // facts, the result's suggestions and task memory (the list itself
    // stays); with `recompute` refreshes the result's manual-time estimates
    // from the kept observations; refreshes task memory's estimates from the
    // result and, with `recompute`, the kept observations; then lets each
    // suggestion take back the saved estimate of its task's current version.
    void refreshWorkflowTiming(bool recompute);
    // The observations as a recomputing refresh reads them. Refreshes with
    // no change to the observations, or to the list of those removed, in
    // between may share one.
    WorkflowTiming::Timeline workflowTimeline() const;
    // `refreshWorkflowTiming(true)` reading `timeline`.
    void refreshWorkflowTiming(const WorkflowTiming::Timeline& timeline);

private:
    friend class ExclusionVerdicts;
    // Every property but the three observation lists.
    void readProperties(const JsonReader& reader, Date now);
    static SavedState streamed(JsonStream& stream, Date now);
    void refreshWorkflowTiming(const WorkflowTiming::Timeline* timeline, const std::unordered_set<std::string>& removed);
    // The verdicts of `entries`, judged on a few threads at once: a verdict
    // is a pure function of its entry, and the queue's check of a loaded
    // history asks for tens of thousands of them. An entry whose judging
    // fails is left out.
    static std::unordered_map<const Activity*, bool> judgedAtOnce(
        std::span<const SharedActivity> entries, const Privacy::ExclusionMatcher& matcher);
    // recordObservation on a reconciled queue, checking the whole queue or
    // only where the capture went; changes nothing when it throws. Returns
    // the bounds as they are known afterwards.
    RecordingBounds recordIntoReconciled(Activity activity, bool automaticallyPermitted, bool startNewVisit, Date now,
        bool checkWholeQueue, RecordingBounds bounds);
    // `queued` views the ids of automaticObservationIDs.
    ObservationIDViews reconcileQueue(
        const std::function<bool(const SharedActivity&)>& excluded, const ObservationIDViews& queued, Date now);
    // The entries the queue's check asks a verdict of: the queued ones among
    // the queue (or the history, before there was a queue) and the reviewed
    // list.
    Observations queueCandidates(const ObservationIDViews& queued) const;
    std::set<std::string> removeExcludedEntries(const std::function<bool(const SharedActivity&)>& excludes);
};

} // namespace skeinwell
