#include "SkeinwellCore/Observation/SharedIDList.hpp"

#include <atomic>

#include <nlohmann/json.hpp>

namespace skeinwell {

SharedIDList::SharedIDList(std::vector<std::string> ids)
    : m_ids(std::make_shared<std::vector<std::string>>(std::move(ids)))
{
}

const std::vector<std::string>& SharedIDList::noIDs() noexcept
{
    static const std::vector<std::string> none;
    return none;
}

std::vector<std::string>& SharedIDList::edited()
{
    if (!m_ids) {
        m_ids = std::make_shared<std::vector<std::string>>();
    } else if (m_ids.use_count() == 1) {
        // Another thread's last read of the vector came before it let go of
        // its copy; this makes that read happen before the change below.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        m_ids = std::make_shared<std::vector<std::string>>(*m_ids);
    }
    return *m_ids;
}

void to_json(nlohmann::json& json, const SharedIDList& list) { json = list.ids(); }

} // namespace skeinwell
