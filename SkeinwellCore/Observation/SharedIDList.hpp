#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace skeinwell {

// A list of observation ids whose copies share one buffer until a copy
// changes. The automatic-review queue's ids (tens of thousands) ride in the
// saved state, which every capture copies for its write: sharing them makes
// that copy, its release on the storage thread and the store's comparison
// with the last written state cost nothing while the ids stay the same.
//
// Each copy sees the buffer's first size() ids. A copy may append in place
// when it ends where the buffer's ids end and the buffer has room, since no
// other copy reads past its own end: the store keeps the last written state,
// so a capture that queues a new id appends beside the store's copy instead
// of copying every id. Removing ids, or appending behind another copy that
// has already appended, copies the buffer first unless this list is its only
// holder.
class SharedIDList {
public:
    using value_type = std::string;
    using const_iterator = const std::string*;
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using size_type = std::size_t;

    SharedIDList() = default;
    SharedIDList(std::vector<std::string> ids); // NOLINT(google-explicit-constructor): a list of ids is one
    SharedIDList(std::initializer_list<std::string> ids) : SharedIDList(std::vector<std::string>(ids)) {}

    // Contiguous, in list order: valid until this list changes.
    std::span<const std::string> ids() const noexcept { return {data(), m_size}; }
    const std::string* data() const noexcept;
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_size; }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const std::string& operator[](std::size_t index) const { return data()[index]; }
    const std::string& back() const { return data()[m_size - 1]; }

    // Whether the list holds `id`. The ids' hashes are kept beside them, so
    // a search for an id the list lacks reads no other id's text.
    bool contains(std::string_view id) const noexcept;

    void push_back(std::string id);
    void pop_back();
    // Removes the ids `remove` accepts, copying only when one goes.
    template <class Remove>
    std::size_t eraseIf(Remove&& remove)
    {
        const auto first = std::find_if(begin(), end(), remove);
        if (first == end())
            return 0;
        std::vector<bool> kept(m_size, true);
        for (auto id = first; id != end(); ++id)
            kept[static_cast<std::size_t>(id - begin())] = !remove(*id);
        return keepOnly(kept);
    }

    // Whether this list begins with `prefix`'s ids. A list that grew from
    // `prefix` by appending in place shares its buffer, whose ids before a
    // holder's end never change: that is known without reading them.
    bool startsWith(const SharedIDList& prefix) const
    {
        return prefix.m_size <= m_size
            && (prefix.m_buffer == m_buffer || std::ranges::equal(prefix.ids(), ids().first(prefix.m_size)));
    }

    // Copies that share the buffer and end at the same place compare equal
    // without reading it.
    friend bool operator==(const SharedIDList& a, const SharedIDList& b)
    {
        return a.m_size == b.m_size && (a.m_buffer == b.m_buffer || std::ranges::equal(a.ids(), b.ids()));
    }
    friend bool operator==(const SharedIDList& a, const std::vector<std::string>& b)
    {
        return std::ranges::equal(a.ids(), b);
    }

private:
    class Buffer;

    // The buffer with room for one more id past this list's end, which
    // only this list reads from then on.
    Buffer& appendable();
    // The buffer this list alone holds, its ids past the list's end gone.
    Buffer& owned();
    std::size_t keepOnly(const std::vector<bool>& kept);

    std::shared_ptr<Buffer> m_buffer; // null until an id is added
    std::size_t m_size = 0;
};

void to_json(nlohmann::json& json, const SharedIDList& list);

} // namespace skeinwell
