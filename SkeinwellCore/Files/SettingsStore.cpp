#include "SkeinwellCore/Files/SettingsStore.hpp"

#include <utility>

namespace skeinwell {

void InMemorySettingsStore::remove(std::string_view key)
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_values.find(key); found != m_values.end())
        m_values.erase(found);
}

std::optional<InMemorySettingsStore::Value> InMemorySettingsStore::find(std::string_view key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void InMemorySettingsStore::write(std::string_view key, Value value)
{
    const std::lock_guard lock(m_mutex);
    m_values.insert_or_assign(std::string(key), std::move(value));
}

} // namespace skeinwell
