#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

// A list of observation ids whose copies share one vector until a copy
// changes. The automatic-review queue's ids (tens of thousands) ride in the
// saved state, which every capture copies for its write: sharing them makes
// that copy, its release on the storage thread and the store's comparison
// with the last written state cost nothing while the ids stay the same.
// Reads see a const vector; a change copies it first unless this list is
// its only holder.
class SharedIDList {
public:
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = std::vector<std::string>::const_reverse_iterator;
    using size_type = std::size_t;

    SharedIDList() = default;
    SharedIDList(std::vector<std::string> ids); // NOLINT(google-explicit-constructor): a list of ids is one
    SharedIDList(std::initializer_list<std::string> ids) : SharedIDList(std::vector<std::string>(ids)) {}

    const std::vector<std::string>& ids() const noexcept { return m_ids ? *m_ids : noIDs(); }
    const_iterator begin() const noexcept { return ids().begin(); }
    const_iterator end() const noexcept { return ids().end(); }
    const_reverse_iterator rbegin() const noexcept { return ids().rbegin(); }
    const_reverse_iterator rend() const noexcept { return ids().rend(); }
    const std::string* data() const noexcept { return ids().data(); }
    std::size_t size() const noexcept { return m_ids ? m_ids->size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    const std::string& operator[](std::size_t index) const { return ids()[index]; }
    const std::string& back() const { return ids().back(); }

    void push_back(std::string id) { edited().push_back(std::move(id)); }
    void pop_back() { edited().pop_back(); }
    // Removes the ids `remove` accepts, copying only when one goes.
    template <class Remove>
    std::size_t eraseIf(Remove&& remove)
    {
        if (std::none_of(begin(), end(), remove))
            return 0;
        return static_cast<std::size_t>(std::erase_if(edited(), remove));
    }

    // Copies that share the vector compare equal without reading it.
    friend bool operator==(const SharedIDList& a, const SharedIDList& b)
    {
        return a.m_ids == b.m_ids || a.ids() == b.ids();
    }
    friend bool operator==(const SharedIDList& a, const std::vector<std::string>& b) { return a.ids() == b; }

private:
    static const std::vector<std::string>& noIDs() noexcept;
    // The vector this list alone holds, copied first when it is shared.
    std::vector<std::string>& edited();

    std::shared_ptr<std::vector<std::string>> m_ids; // null when empty
};

void to_json(nlohmann::json& json, const SharedIDList& list);

} // namespace skeinwell
