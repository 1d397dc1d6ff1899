#pragma once

#include <cstddef>
#include <functional>

namespace skeinwell::ParallelWork {

// How many threads a pass over independent entries uses: the calling
// thread and a few helpers, never more than the machine's cores, and few
// enough to leave room for the rest of the application.
// `entriesPerBlock` is how many indexes a thread takes at a time: many for
// small entries, so the hand-out stays cheap; one for a few large ones.
std::size_t threadsFor(std::size_t count, std::size_t entriesPerBlock = 64);

// Calls `each(index)` once for every index below `count`, on the calling
// thread and up to threadsFor(count, entriesPerBlock) - 1 helper threads
// that end before it returns; `each` must be safe to call for different
// indexes at once. Indexes are handed out in ascending blocks. When calls throw, the work
// stops taking new blocks and the exception of the lowest failing index is
// rethrown, so the failure reported is the one a loop in order would have
// met first.
void forEachIndex(
    std::size_t count, const std::function<void(std::size_t)>& each, std::size_t entriesPerBlock = 64);

} // namespace skeinwell::ParallelWork
