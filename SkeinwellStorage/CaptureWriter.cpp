#include "SkeinwellStorage/CaptureWriter.hpp"

#include <utility>

#include "SkeinwellStorage/LocalStore.hpp"

namespace skeinwell {

LocalStoreWrite CaptureWriter::write(const std::shared_ptr<LocalStore>& store, SavedState& state,
    std::optional<std::vector<AnalysisImage>> automaticImages)
{
    m_lastWentAsChanges = false;
    // Taken while it is used: a write that fails to queue leaves the next
    // one to go whole.
    std::optional<Base> base = std::exchange(m_base, std::nullopt);
    if (base && base->store.lock() == store)
        if (const std::optional<QueuedCapture> queued = writeChanges(*base, state, automaticImages)) {
            base->place = queued->place;
            m_base = std::move(base);
            m_lastWentAsChanges = true;
            return queued->write;
        }
    base.reset();
    const QueuedCapture queued = store->enqueuePlacedCapture(state, std::move(automaticImages));
    m_base = Base{store, queued.place, state.listMarks(), nullptr};
    return queued.write;
}

std::optional<QueuedCapture> CaptureWriter::writeChanges(
    Base& base, SavedState& state, std::optional<std::vector<AnalysisImage>>& automaticImages)
{
    std::optional<SavedState::EntryChanges> changed = state.changedEntriesSince(base.lists);
    if (!changed)
        return std::nullopt;
    base.lists.apply(*changed);
    // The marks name entries the store still holds only while nothing came
    // after the last write on its queue, which the store checks as it
    // queues.
    // A merged capture leaves task memory and the result as they were:
    // comparing them costs far less than copying them, and the store lets
    // the copy go again after writing.
    // A new observation queued for review leaves them as they were but for
    // the queued ids, which go apart.
    if (!base.properties || !SavedState::identicalProperties(*base.properties, state, SavedState::QueuedIDs::skipped))
        base.properties = std::make_shared<const SavedState>(SavedState::withoutObservations(state));
    const std::shared_ptr<LocalStore> store = base.store.lock();
    return store->enqueueCaptureChanges(
        base.place, {base.properties, std::move(*changed), state.automaticObservationIDs}, automaticImages);
}

} // namespace skeinwell
