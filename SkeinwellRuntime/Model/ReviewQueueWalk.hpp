#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/Activity.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The queued observations an automatic review pass cuts its window from:
// the permitted, closed visits of the queue that are not kept out of review
// (the context), and among them those neither reviewed nor set aside for
// the model (the pending ones), both in the queue's order.
//
// A full queue holds tens of thousands of observations and the pass runs on
// the GUI thread, so the walk keeps what it found: each observation's
// answers are worked out again only for an entry it has not seen (entries
// never change, a changed observation is a new entry), or when the terms,
// the checkpoint, the model or the scope changed; and a pass over the same
// state revision, at a time that closes no further visit, takes the last
// lists as they are. The queue itself (the reviewed and pending lists
// combined) is combined again only where a capture changed it: usually the
// newest pending entry was merged or one was added.
class ReviewQueueWalk {
    // The lists and ids `automaticReviewActivities` was last worked out
    // from, and what it gave.
    struct Queue {
        std::vector<SharedActivity> reviewed;
        std::vector<SharedActivity> pending;
        std::vector<std::string> ids;
        std::vector<SharedActivity> entries;
    };

public:
    struct Found {
        // Point into entries the walk holds: valid until the next walk.
        std::vector<const Activity*> context;
        std::vector<const Activity*> pending;
    };

    // `stateRevision` changes whenever `state` may have.
    const Found& walk(const SavedState& state, std::uint64_t stateRevision, std::string_view terms,
        std::string_view model, std::string_view scope, Date now);

    // Whether the last walk took the lists of the one before it.
    bool reusedLastLists() const { return m_reused; }

    // The most entries a walk answers for itself; more are answered aside.
    static constexpr std::size_t answeredInPass = 256;

    // What a walk works out for each queued entry it has not seen, worked
    // out apart from it (on a worker, say): for a whole queue that takes
    // over a second, which the first walk after start-up, or after the terms
    // changed, would otherwise spend on the GUI thread. Whether the entry is
    // kept out of review by its role or the terms, and its revision digest,
    // which the checkpoint's answer compares.
    struct EntryAnswers {
        SharedActivity entry;
        bool keptOut = false;
        std::optional<std::string> digest;
    };
    // The closed queued entries that the walk with these inputs would answer
    // for: none when it would take the last lists.
    std::vector<SharedActivity> unansweredEntries(const SavedState& state, std::uint64_t stateRevision,
        std::string_view terms, std::string_view model, std::string_view scope, Date now);
    // The answers under `terms`; safe on any thread.
    static std::vector<EntryAnswers> answer(std::span<const SharedActivity> entries, std::string_view terms);
    // Takes answers worked out under `terms`, the terms of the next walk.
    // An entry never changes, so they stay true whatever the state became
    // meanwhile; an entry that left the queue is let go by the next walk.
    void takeAnswers(std::string_view terms, std::vector<EntryAnswers> answers);

    // Whether the walk has combined a queue yet: the first walk after
    // start-up combines the whole one, tens of milliseconds on a full queue.
    bool hasQueue() const { return m_queue.has_value(); }
    // What is worked out apart for the next walk: the combined queue when
    // the walk has none yet, and the answers.
    struct Aside {
        std::optional<Queue> queue;
        std::vector<EntryAnswers> answers;
    };
    // The queue of `state` (its reviewed and pending lists and queued ids)
    // combined, and the answers under `terms` for its entries closed at
    // `now`; safe on any thread.
    static Aside combineAndAnswer(const SavedState& state, std::string_view terms, Date now);
    // Takes what was worked out under `terms`, the terms of the next walk.
    // A queue combined from other lists than the next walk's is followed to
    // them, or combined again, as the walk's own last queue is.
    void takeAside(std::string_view terms, Aside aside);

private:
    struct Verdict {
        SharedActivity entry; // held, so that its address names no other entry
        bool keptOut;
        std::optional<bool> waiting; // neither reviewed nor set aside
        std::uint64_t lastWalk;
        // The revision digest when it was worked out aside.
        std::optional<std::optional<std::string>> digest;
    };
    // What the lists were found for.
    struct Inputs {
        std::uint64_t stateRevision = 0;
        std::string terms;
        std::string model;
        std::string scope;
        Date now;
        bool operator==(const Inputs&) const = default;
    };

    static Queue combinedQueue(const SavedState& state);
    bool listsStillHold(const Inputs& inputs) const;
    // Answers kept for other terms are of no use any more.
    void answerUnder(std::string_view terms);
    void walkQueue(const SavedState& state, const Inputs& inputs);
    // The state's `automaticReviewActivities`, from the last one where only
    // the pending list's tail changed and ids were only added.
    const std::vector<SharedActivity>& queuedEntries(const SavedState& state);
    bool followLastQueue(std::span<const SharedActivity> reviewed, std::span<const SharedActivity> pending,
        std::span<const std::string> ids);

    std::optional<Queue> m_queue;
    std::optional<Inputs> m_found;
    Found m_lists;
    // Permitted visits still open when the lists were found: the next walk
    // is needed once one of them closes.
    std::vector<SharedActivity> m_open;
    std::unordered_map<const Activity*, Verdict> m_verdicts;
    std::string m_terms;
    std::optional<BackgroundReviewCheckpoint> m_checkpoint;
    std::string m_model;
    std::string m_scope;
    std::uint64_t m_walks = 0;
    bool m_reused = false;
};

} // namespace skeinwell
