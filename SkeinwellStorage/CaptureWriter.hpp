#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "SkeinwellCore/Concurrency/SharedOutcome.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

class LocalStore;
struct QueuedCapture;

// Writes the captures recorded into one state, each after the first as the
// list entries it replaced or added since the one before, while that
// store's queue took nothing else in between: a full state's lists hold tens
// of thousands of entries, and copying them for each capture touches every
// one, on the GUI thread and again when the storage thread lets the copy
// go. A capture of a new observation grows the lists, and the store may
// still write it whole; the copy and its marks are then made there.
class CaptureWriter {
public:
    // Queues the write of `state` as LocalStore::enqueueCapture does. Only
    // this writer's writes may have changed the lists `state` was last
    // written with, unless it was written whole since; `state` is as it was
    // afterwards.
    SharedOutcome<void> write(const std::shared_ptr<LocalStore>& store, SavedState& state,
        std::optional<std::vector<AnalysisImage>> automaticImages);
    // Whether the last write went as changes.
    bool lastWentAsChanges() const { return m_lastWentAsChanges; }

private:
    // The last write: its store and place on that store's queue, the
    // lists it wrote, which the store holds while nothing came after it,
    // and the properties it handed over as changes, if it did.
    struct Base {
        std::weak_ptr<LocalStore> store;
        std::uint64_t place = 0;
        SavedState::ListMarks lists;
        std::shared_ptr<const SavedState> properties;
    };
    std::optional<QueuedCapture> writeChanges(
        Base& base, SavedState& state, std::optional<std::vector<AnalysisImage>>& automaticImages);

    std::optional<Base> m_base;
    bool m_lastWentAsChanges = false;
};

} // namespace skeinwell
