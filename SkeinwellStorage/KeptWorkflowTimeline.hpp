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
// observation, which replaces a few entries in place. Those are put into the
// kept timeline instead, and it then reads as one made afresh of the lists.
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
    // copies only what changed; a state of other lists is copied whole. A
    // new observation grows the lists: the timeline is then made afresh
    // where apply() runs, but the lists are not copied here.
    Changes changesTo(const SavedState& state) const;
    // True when the state holds the same entries as the kept lists, or
    // replacements of them at their places, under the same removed ids.
    bool fits(const SavedState& state) const;
    // Afterwards timeline() reads as a timeline made of the lists `changes`
    // was taken from. When it throws, nothing is kept.
    void apply(Changes changes);
    // Only after apply().
    const WorkflowTiming::Timeline& timeline() const { return *m_timeline; }

private:
    void remake();
    bool replaceInTimeline(std::span<const SavedState::ReplacedEntry> replaced);

    // Only the observation lists and removedWorkflowObservationIDs.
    SavedState m_lists;
    std::optional<WorkflowTiming::Timeline> m_timeline;
};

} // namespace skeinwell
