#include "SkeinwellStorage/KeptWorkflowTimeline.hpp"

#include <algorithm>
#include <unordered_set>

namespace skeinwell {

namespace {

SavedState listsOf(const SavedState& state)
{
    SavedState lists;
    lists.activities = state.activities;
    lists.pendingActivities = state.pendingActivities;
    lists.reviewedActivities = state.reviewedActivities;
    lists.removedWorkflowObservationIDs = state.removedWorkflowObservationIDs;
    return lists;
}

} // namespace

KeptWorkflowTimeline::Changes KeptWorkflowTimeline::changesTo(const SavedState& state) const
{
    if (m_timeline && state.removedWorkflowObservationIDs == m_lists.removedWorkflowObservationIDs)
        if (std::optional<SavedState::EntryChanges> changed = state.changedEntriesSince(m_lists))
            return {std::move(*changed), std::nullopt};
    return {{}, listsOf(state)};
}

bool KeptWorkflowTimeline::fits(const SavedState& state) const
{
    return m_timeline && state.removedWorkflowObservationIDs == m_lists.removedWorkflowObservationIDs
        && state.replacedEntriesSince(m_lists).has_value();
}

void KeptWorkflowTimeline::apply(Changes changes)
{
    try {
        if (changes.lists) {
            m_lists = std::move(*changes.lists);
            return remake();
        }
        if (!changes.entries.grown.empty()) {
            // The timeline's index views the ids of the entries the lists
            // drop, so it goes before they do.
            m_timeline.reset();
            m_lists.applyEntryChanges(changes.entries);
            return remake();
        }
        if (!replaceInTimeline(changes.entries.replaced))
            remake();
    } catch (...) {
        m_timeline.reset();
        throw;
    }
}

void KeptWorkflowTimeline::remake()
{
    m_timeline.reset();
    m_timeline.emplace(m_lists.workflowTimeline());
}

bool KeptWorkflowTimeline::replaceInTimeline(std::span<const SavedState::ReplacedEntry> replaced)
{
    if (replaced.empty())
        return true;
    // The timeline's index views the ids of the entries put aside, so they
    // are held until it has moved to the new ones.
    const SavedState::Observations putAside = m_lists.replaceEntries(replaced);
    ObservationIDViews ids;
    for (const SavedState::ReplacedEntry& entry : replaced)
        ids.insert(entry.entry.id());
    // The entry each id now keeps across the lists, which may be another
    // list's than the one replaced.
    const SavedState::Observations kept = m_lists.retainedActivities(ids);
    const std::vector<std::string>& removed
        = m_lists.removedWorkflowObservationIDs.value_or(std::vector<std::string>());
    for (const SharedActivity& entry : kept) {
        if (std::ranges::find(removed, entry.id()) != removed.end())
            continue; // the timeline leaves removed observations out
        if (!m_timeline->replace(*entry))
            return false;
    }
    return true;
}

} // namespace skeinwell
