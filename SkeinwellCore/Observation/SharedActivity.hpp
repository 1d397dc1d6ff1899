#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell {

// An observation as the saved lists hold it. An observation never changes
// once recorded (a merge or a removal replaces the list entry), so copies of
// a list share their entries, and each entry encodes its stored JSON at most
// once, whichever thread asks first: the saved state is copied on every
// capture and written in full about once a second.
class SharedActivity {
public:
    // Every entry starts without bytes, a loaded one too: proving its stored
    // text to be the writer's form would cost as much as encoding it, so the
    // load leaves that to the first save, on the storage queue.
    explicit SharedActivity(Activity activity);

    const Activity& operator*() const noexcept { return m_entry->activity; }
    const Activity* operator->() const noexcept { return &m_entry->activity; }
    const std::string& id() const noexcept { return m_entry->activity.id; }
    // std::hash of the id, kept beside the size estimate: a walk over the
    // queue that looks for one id reads only this for the other entries.
    std::size_t idHash() const noexcept { return m_entry->idHash; }

    // What JsonWriter() writes for the observation's toJson() (sorted keys,
    // "/" escaped), encoded on first use. Throws std::domain_error when the
    // observation cannot be encoded; a later call tries again.
    std::string_view storedJson() const;

    // PendingActivityHistory::estimatedEntryBytes of the observation, worked
    // out on first use: the queue's check adds up every queued entry's
    // estimate on each capture.
    std::int64_t estimatedBytes() const;

    // EvidencePolicy::excludedFromReview under the built-in terms alone,
    // worked out on first use and kept: it can never change, and the load's
    // check of the queue and every maintenance pass without terms of the
    // user's ask it of each of tens of thousands of queued entries.
    bool excludedFromReviewByDefault() const;
    bool judgedByDefault() const noexcept { return m_entry->excludedByDefault.load(std::memory_order_relaxed) >= 0; }

    // The same entry: a copy of this one, not merely an equal observation.
    bool sharesEntryWith(const SharedActivity& other) const noexcept { return m_entry == other.m_entry; }

    // Equal observations, whether or not they share an entry.
    friend bool operator==(const SharedActivity& a, const SharedActivity& b)
    {
        return a.m_entry == b.m_entry || *a == *b;
    }

private:
    struct Entry {
        explicit Entry(Activity value) : activity(std::move(value)), idHash(std::hash<std::string> {}(activity.id)) {}

        const Activity activity;
        // Unjudged while negative; any thread may store the one verdict.
        mutable std::atomic<signed char> excludedByDefault {-1};
        // Filled once under `encoded`; never changed afterwards.
        mutable std::once_flag encoded;
        mutable std::string bytes;
        // Negative until worked out; any thread may store the one value.
        mutable std::atomic<std::int64_t> estimate {-1};
        const std::size_t idHash;
    };
    std::shared_ptr<const Entry> m_entry;
};

// Observation ids viewed where a list holds them (in its shared entries, or
// in a list of ids): a set of a full queue's tens of thousands of ids copies
// none of them. It is valid while whatever holds those strings lives.
using ObservationIDViews = std::unordered_set<std::string_view>;

std::vector<SharedActivity> sharedActivities(std::vector<Activity> activities);
// Works out excludedFromReviewByDefault() of the entries not judged yet, on a
// few threads at once. An entry whose judging fails stays unjudged, for the
// check that asks it to fail in its own order.
void judgeByDefaultAtOnce(std::span<const SharedActivity> entries);
// Plain copies, for rules that take contiguous observations; only for short
// lists.
std::vector<Activity> activityValues(std::span<const SharedActivity> entries);

} // namespace skeinwell
