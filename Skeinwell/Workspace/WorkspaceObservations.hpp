#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The saved observations a workspace hands on, as one shared, immutable
// list. Every capture publishes a new state, but a workspace reads the list
// only to measure a suggestion without a saved estimate or to show the
// evidence of an open guide, so a list that comes from the model at one
// revision of its state is copied only when first read; every copy of this
// value shares that one read. GUI thread only.
class WorkspaceObservations {
public:
    using List = SavedState::Observations;
    // Gives the model's list; a read after the model published another
    // state gives that state's list, which the next input brings anyway.
    using Reader = std::function<List()>;

    // No observations.
    WorkspaceObservations();
    // A list already read.
    WorkspaceObservations(std::shared_ptr<const List> list);
    // The model's list at `revision` of its state, read through `read`.
    WorkspaceObservations(std::uint64_t revision, Reader read);

    const std::shared_ptr<const List>& list() const;
    const List& operator*() const { return *list(); }
    const List* operator->() const { return list().get(); }

    // The same entries: two reads of one state revision are, without
    // reading; otherwise lists whose entries are shared entry by entry (a
    // replaced entry counts as a change, as a capture that merges into it
    // replaces it).
    friend bool operator==(const WorkspaceObservations& a, const WorkspaceObservations& b);

private:
    struct Source {
        std::optional<std::uint64_t> revision;
        Reader read;
        std::shared_ptr<const List> list;
    };
    std::shared_ptr<Source> m_source;
};

} // namespace skeinwell
