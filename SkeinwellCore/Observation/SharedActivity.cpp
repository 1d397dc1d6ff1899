#include "SkeinwellCore/Observation/SharedActivity.hpp"

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"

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
