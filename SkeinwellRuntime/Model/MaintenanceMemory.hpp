#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Observation/SharedActivity.hpp"
#include "SkeinwellStorage/ExclusionVerdicts.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// What a model's maintenance passes carry from one pass to the next: the
// exclusion verdicts, and the observation lists the last whole pass left.
//
// On a full history the lists hold tens of thousands of entries, and
// between two passes a running model usually only merges captures into the
// newest observation, which replaces that entry in place, or records a new
// one, which appends it and may drop the history's oldest. The whole pass
// over such a state changes nothing in the lists, and what it works out
// from them (the kept ids, the excluded ids) is what the last pass worked
// out, apart from the changed entries. `unchangedSince` proves that from
// the changed entries alone; anything it cannot prove leaves the pass to
// do the whole work.
class MaintenanceMemory {
public:
    // What the whole pass would work out from a state's lists.
    struct ListFindings {
        // Views in the entries of the state asked about.
        ObservationIDViews retainedIDs;
        // The ids the exclusion rules take out of the queue.
        std::set<std::string> excludedIDs;
    };

    // Passes under other terms or in another scope start afresh: every
    // verdict and the last lists are forgotten.
    void judgeUnder(std::string_view terms, std::string_view scope);
    ExclusionVerdicts& verdicts() { return m_verdicts; }

    // Whether a whole pass at `now` would leave the lists of `state` as
    // they are, the findings when it would. Judges the replaced entries.
    std::optional<ListFindings> unchangedSince(const SavedState& state, Date now);
    // What a whole pass left: `prepared` holds the lists it left and the
    // entries `findings.retainedIDs` views.
    void remember(const SavedState& prepared, const ListFindings& findings);

private:
    struct Baseline {
        SavedState lists; // the observation lists, the queue's ids and the checkpoint
        ListFindings findings;
        std::int64_t queueEstimate = 0;
        // The oldest lastSeen the history and the reviewed list hold; none
        // when one is not a finite time.
        std::optional<Date> oldestKept;
    };

    // How the lists grew since the last whole pass.
    struct Growth {
        SavedState::Observations dropped; // the history's entries dropped at its start
        SavedState::Observations keptOfDropped; // the entries the lists keep of their ids
        SavedState::Observations appended; // every list's, in list order
        SavedState::Observations queued; // the queue's
        // Only the history dropped entries, the reviewed list is as it was,
        // and no more than provenGrowthLimit entries came or went.
        bool shapedAsCaptures = true;
    };
    static constexpr std::size_t provenGrowthLimit = 64;

    Growth growthOf(const SavedState& state, const SavedState::EntryChanges& changes) const;
    bool queuedIDsGrewBy(const SavedState& state, const Growth& growth) const;
    bool droppedEntriesLeaveNoTrace(const SavedState& state, const Growth& growth);
    bool changedEntriesKeepTheirPlaces(
        const SavedState& state, const SavedState::EntryChanges& changes, Date now);
    // Neither `entry` nor any other entry of its id is excluded.
    bool everyEntryOfIDIsAdmissible(const SavedState& state, const SharedActivity& entry);
    void forgetEntriesGoneSincePass(
        const SavedState& state, const SavedState::EntryChanges& changes, const Growth& growth);

    ExclusionVerdicts m_verdicts;
    std::string m_terms;
    std::string m_scope;
    std::optional<Baseline> m_baseline;
    // The entries the last proven pass found in place of the baseline's
    // or appended to its lists.
    std::vector<SharedActivity> m_replacements;
};

} // namespace skeinwell
