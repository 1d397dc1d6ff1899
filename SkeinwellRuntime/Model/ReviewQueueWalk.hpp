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
#include "SkeinwellCore/Review/AutomaticReviewWindow.hpp"
#include "SkeinwellCore/Review/BackgroundReviewCheckpoint.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The queued observations an automatic review pass cuts its window from:
// the permitted, closed visits of the queue that are not kept out of review
// (the context), and among them those neither reviewed nor set aside for
// the model (the pending ones), both in the queue's order.
//
// A full queue holds tens of thousands of observations, so the walk keeps
// what it found: each observation's answers are worked out again only for
// an entry it has not seen (entries never change, a changed observation is
// a new entry), or when the terms, the checkpoint, the model or the scope
// changed; and a pass over the same state revision, at a time that closes
// no further visit, takes the last lists as they are. The queue itself (the reviewed and pending lists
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

    // The longest queue a pass walks for itself. A longer one is walked,
    // answered and cut on a worker: its first walk after start-up, or after
    // the terms changed, answers tens of thousands of observations (over a
    // second), and even a walk that knows them all, with its cut, takes
    // tens of milliseconds. The walk keeps no tie to the thread it runs on.
    static constexpr std::size_t answeredInPass = 256;

    // Walks, then cuts the first window worth a review from the lists,
    // after the state's last reviewed observation. Throws the window's
    // AnalysisError.
    std::optional<AutomaticReviewWindow::Window> firstWindow(const SavedState& state, std::uint64_t stateRevision,
        std::string_view terms, std::string_view model, std::string_view scope, Date now);

private:
    struct Verdict {
        SharedActivity entry; // held, so that its address names no other entry
        bool keptOut;
        std::optional<bool> waiting; // neither reviewed nor set aside
        std::uint64_t lastWalk;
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
