#include "SkeinwellCore/Observation/SharedActivity.hpp"

#include "SkeinwellCore/Concurrency/ParallelWork.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/EvidencePolicy.hpp"
#include "SkeinwellCore/Privacy/Privacy.hpp"

namespace skeinwell {

SharedActivity::SharedActivity(Activity activity) : m_entry(std::make_shared<const Entry>(std::move(activity))) {}

std::string_view SharedActivity::storedJson() const
{
    const Entry& entry = *m_entry;
    std::call_once(entry.encoded, [&entry] {
        std::string bytes;
        JsonBuffer out(bytes);
        entry.activity.writeJson(out);
        entry.bytes = std::move(bytes);
    });
    return entry.bytes;
}

std::int64_t SharedActivity::estimatedBytes() const
{
    std::int64_t estimate = m_entry->estimate.load(std::memory_order_relaxed);
    if (estimate < 0) {
        estimate = PendingActivityHistory::estimatedEntryBytes(m_entry->activity);
        m_entry->estimate.store(estimate, std::memory_order_relaxed);
    }
    return estimate;
}

bool SharedActivity::excludedFromReviewByDefault() const
{
    const signed char known = m_entry->excludedByDefault.load(std::memory_order_relaxed);
    if (known >= 0)
        return known == 1;
    const bool excluded = EvidencePolicy::excludedFromReview(m_entry->activity, Privacy::defaultExclusions());
    m_entry->excludedByDefault.store(excluded ? 1 : 0, std::memory_order_relaxed);
    return excluded;
}

void judgeByDefaultAtOnce(std::span<const SharedActivity> entries)
{
    std::vector<const SharedActivity*> unjudged;
    for (const SharedActivity& entry : entries)
        if (!entry.judgedByDefault())
            unjudged.push_back(&entry);
    ParallelWork::forEachIndex(unjudged.size(), [&](std::size_t index) {
        try {
            unjudged[index]->excludedFromReviewByDefault();
        } catch (...) {
        }
    });
}

std::vector<SharedActivity> sharedActivities(std::vector<Activity> activities)
{
    std::vector<SharedActivity> entries;
    entries.reserve(activities.size());
    for (Activity& activity : activities)
        entries.emplace_back(std::move(activity));
    return entries;
}

std::vector<Activity> activityValues(std::span<const SharedActivity> entries)
{
    std::vector<Activity> values;
    values.reserve(entries.size());
    for (const SharedActivity& entry : entries)
        values.push_back(*entry);
    return values;
}

} // namespace skeinwell
