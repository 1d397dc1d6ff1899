#include <algorithm>
#include <unordered_set>

#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"

namespace skeinwell {

namespace {

// Drafts and unchecked archived revisions are forgotten after this long.
constexpr double taskMemoryRetentionSeconds = 604'800;
constexpr std::size_t maximumDrafts = 60;

// Whether each record is saved, in record order: checking a guide is costly,
// so a pass asks once per record.
std::vector<bool> savedFlags(const std::vector<TaskMemory::Record>& records)
{
    std::vector<bool> saved;
    saved.reserve(records.size());
    for (const TaskMemory::Record& record : records)
        saved.push_back(TaskMemory::isSaved(record));
    return saved;
}

// Removes the records whose flag in `remove` is set, keeping the order of
// the rest, and the matching flags of `saved` with them.
void removeTaskRecords(
    std::vector<TaskMemory::Record>& records, std::vector<bool>& saved, const std::vector<bool>& remove)
{
    std::size_t kept = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (remove[index])
            continue;
        if (kept != index) {
            records[kept] = std::move(records[index]);
            saved[kept] = saved[index];
        }
        ++kept;
    }
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    saved.resize(kept);
}

} // namespace

void TaskMemory::prune(Date now)
{
    const Date cutOff = now - taskMemoryRetentionSeconds;
    std::vector<bool> saved = savedFlags(records);
    std::vector<bool> stale(records.size());
    for (std::size_t index = 0; index < records.size(); ++index)
        stale[index] = !saved[index] && records[index].lastSeen < cutOff;
    removeTaskRecords(records, saved, stale);
    // Only revisions without a checked guide go, so no record's saved state
    // changes here.
    for (Record& record : records)
        if (record.history)
            std::erase_if(*record.history, [cutOff](const ArchivedRevision& revision) {
                return revision.lastSeen < cutOff && !hasCheckedGuide(revision.current);
            });
    trimDrafts(saved);
}

void TaskMemory::trimDrafts() { trimDrafts(savedFlags(records)); }

void TaskMemory::trimDrafts(const std::vector<bool>& saved)
{
    std::vector<const Record*> drafts;
    for (std::size_t index = 0; index < records.size(); ++index)
        if (!saved[index])
            drafts.push_back(&records[index]);
    if (drafts.size() <= maximumDrafts)
        return;
    std::stable_sort(drafts.begin(), drafts.end(), [](const Record* a, const Record* b) {
        if (a->lastSeen != b->lastSeen)
            return a->lastSeen > b->lastSeen;
        return a->id < b->id;
    });
    std::unordered_set<std::string> kept;
    for (std::size_t rank = 0; rank < maximumDrafts; ++rank)
        kept.insert(drafts[rank]->id);
    std::vector<bool> remove(records.size());
    for (std::size_t index = 0; index < records.size(); ++index)
        remove[index] = !saved[index] && !kept.contains(records[index].id);
    std::vector<bool> flags = saved;
    removeTaskRecords(records, flags, remove);
}

} // namespace skeinwell
