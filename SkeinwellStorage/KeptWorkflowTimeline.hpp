#pragma once

#include <optional>
#include <vector>

#include "SkeinwellCore/Review/WorkflowTiming.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The workflow timeline of a state's observation lists, kept with those
// lists between refreshes of the estimates. Making a timeline combines and
// indexes a full history's tens of thousands of entries; between two
// refreshes a running app mostly merges captures into the newest
// observation, which replaces a few entries in place, or records a new one,
// which appends it and may drop the oldest. Those few entries are put into
// the kept timeline instead, and it then reads as one made afresh of the
// lists.
// One thread at a time.
class KeptWorkflowTimeline {
public:
    // What brings the kept timeline up to a state: the entries it replaced
    // or added since, or its lists (and removed ids) when they changed in
    // any other way, or when nothing is kept yet.
    struct Changes {
        SavedState::EntryChanges entries;
        std::optional<SavedState> lists;
    };

    // Compares the lists' entries by identity, one pointer an entry, and
    // copies only what changed: entries replaced, dropped at a list's start
    // or appended at its end, as captures change the lists. A state of
    // other lists is copied whole.
    Changes changesTo(const SavedState& state) const;
    // True when the state holds the same entries as the kept lists, or
    // replacements of them at their places, under the same removed ids.
    bool fits(const SavedState& state) const;
    // Afterwards timeline() reads as a timeline made of the lists `changes`
    // was taken from. Changed entries are put into the kept timeline, which
    // then reads as one made afresh; the timeline is made afresh only of
    // lists copied whole. Returns whether the kept timeline was brought up
    // to date in place. When it throws, nothing is kept.
    bool apply(Changes changes);
    // Only after apply().
    const WorkflowTiming::Timeline& timeline() const { return *m_timeline; }

private:
    void remake();
    bool putInTimeline(const SavedState::EntryChanges& changes);

    // Only the observation lists and removedWorkflowObservationIDs.
    SavedState m_lists;
    std::optional<WorkflowTiming::Timeline> m_timeline;
};

} // namespace skeinwell
