#include "SkeinwellStorage/KeptWorkflowTimeline.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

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

bool KeptWorkflowTimeline::apply(Changes changes)
{
    try {
        if (changes.lists) {
            m_lists = std::move(*changes.lists);
            remake();
            return false;
        }
        if (putInTimeline(changes.entries))
            return true;
        remake();
        return false;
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

bool KeptWorkflowTimeline::putInTimeline(const SavedState::EntryChanges& changes)
{
    if (changes.grown.empty() && changes.replaced.empty())
        return true;
    // The timeline's index views the ids of the entries taken out, so they
    // are held until it has moved off them.
    const SavedState::Observations takenOut = m_lists.applyEntryChanges(changes);
    ObservationIDViews ids;
    for (const SharedActivity& entry : takenOut)
        ids.insert(entry.id());
    for (const SavedState::GrownList& grown : changes.grown)
        for (const SharedActivity& entry : grown.appended)
            ids.insert(entry.id());
    // The entry each id now keeps across the lists, which may be another
    // list's than the one changed, or none when no list holds it any more.
    std::unordered_map<std::string_view, const Activity*> keptByID;
    const SavedState::Observations kept = m_lists.retainedActivities(ids);
    for (const SharedActivity& entry : kept)
        keptByID.emplace(entry.id(), &*entry);
    const std::vector<std::string>& removed
        = m_lists.removedWorkflowObservationIDs.value_or(std::vector<std::string>());
    for (const std::string_view id : ids) {
        const auto found = keptByID.find(id);
        const bool listed = found != keptByID.end() && std::ranges::find(removed, id) == removed.end();
        // The timeline leaves removed observations out.
        if (!m_timeline->put(id, listed ? found->second : nullptr))
            return false;
    }
    return true;
}

} // namespace skeinwell
