#include "SkeinwellCore/Observation/SharedIDList.hpp"

#include <atomic>
#include <functional>

#include <nlohmann/json.hpp>

namespace skeinwell {

namespace {

// Room for a quarter more ids: the queue grows by one id per new
// observation, so a buffer read at launch takes weeks of them before it is
// copied into a larger one.
std::size_t roomFor(std::size_t size) { return size + size / 4 + 16; }

std::size_t hashOf(std::string_view id) noexcept { return std::hash<std::string_view>{}(id); }

} // namespace

// Slots for a fixed number of ids and their hashes, filled from the front.
// It never moves its ids, so a holder may read its own first ids while
// another puts an id into a slot past them. `m_used` counts the slots
// filled; a holder claims the next one by moving the count past it.
class SharedIDList::Buffer {
public:
    explicit Buffer(std::size_t capacity)
        : m_capacity(capacity),
          m_hashes(std::make_unique_for_overwrite<std::size_t[]>(capacity)),
          m_ids(std::allocator<std::string>().allocate(capacity))
    {
    }
    ~Buffer()
    {
        truncate(0);
        std::allocator<std::string>().deallocate(m_ids, m_capacity);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::string* ids() const noexcept { return m_ids; }
    std::size_t* hashes() const noexcept { return m_hashes.get(); }

    // Takes the slot at `at` when the filled slots end there and it exists.
    bool claim(std::size_t at) noexcept
    {
        std::size_t filledTo = at;
        return at < m_capacity && m_used.compare_exchange_strong(filledTo, at + 1, std::memory_order_acq_rel);
    }
    // Fills a claimed slot.
    void put(std::size_t at, std::string id, std::size_t hash) noexcept
    {
        m_hashes[at] = hash;
        std::construct_at(m_ids + at, std::move(id));
    }
    // A new buffer of `capacity` slots holding the first `count` ids, or
    // those of them that `kept` marks.
    std::shared_ptr<Buffer> copy(std::size_t count, std::size_t capacity, const std::vector<bool>* kept = nullptr) const
    {
        auto copy = std::make_shared<Buffer>(capacity);
        std::size_t size = 0;
        for (std::size_t at = 0; at < count; ++at) {
            if (kept && !(*kept)[at])
                continue;
            std::string id = m_ids[at]; // copied before its slot is claimed, which a throw would leave empty
            copy->claim(size);
            copy->put(size, std::move(id), m_hashes[at]);
            ++size;
        }
        return copy;
    }
    // Empties the slots from `size` on; only for a buffer with one holder.
    void truncate(std::size_t size) noexcept
    {
        const std::size_t used = m_used.load(std::memory_order_relaxed);
        for (std::size_t at = size; at < used; ++at)
            std::destroy_at(m_ids + at);
        if (size < used)
            m_used.store(size, std::memory_order_relaxed);
    }

private:
    const std::size_t m_capacity;
    const std::unique_ptr<std::size_t[]> m_hashes;
    std::string* const m_ids;
    std::atomic<std::size_t> m_used{0};
};

SharedIDList::SharedIDList(std::vector<std::string> ids)
    : m_buffer(std::make_shared<Buffer>(roomFor(ids.size()))), m_size(ids.size())
{
    for (std::size_t at = 0; at < ids.size(); ++at) {
        m_buffer->claim(at);
        const std::size_t hash = hashOf(ids[at]);
        m_buffer->put(at, std::move(ids[at]), hash);
    }
}

const std::string* SharedIDList::data() const noexcept
{
    static const std::string noIDs;
    return m_buffer ? m_buffer->ids() : &noIDs;
}

bool SharedIDList::contains(std::string_view id) const noexcept
{
    const std::size_t hash = hashOf(id);
    const std::string* ids = data();
    // Newest first: a merged capture's id is the last one.
    for (std::size_t at = m_size; at-- > 0;)
        if (m_buffer->hashes()[at] == hash && ids[at] == id)
            return true;
    return false;
}

void SharedIDList::push_back(std::string id)
{
    const std::size_t hash = hashOf(id);
    Buffer& buffer = appendable();
    buffer.put(m_size, std::move(id), hash);
    ++m_size;
}

void SharedIDList::pop_back()
{
    // A shared buffer keeps the id: another copy may read it.
    if (m_buffer.use_count() == 1)
        owned().truncate(m_size - 1);
    --m_size;
}

SharedIDList::Buffer& SharedIDList::appendable()
{
    if (m_buffer && m_buffer.use_count() == 1)
        owned();
    if (!m_buffer || !m_buffer->claim(m_size)) {
        const std::size_t capacity = roomFor(m_size + 1);
        m_buffer = m_buffer ? m_buffer->copy(m_size, capacity) : std::make_shared<Buffer>(capacity);
        m_buffer->claim(m_size);
    }
    return *m_buffer;
}

SharedIDList::Buffer& SharedIDList::owned()
{
    // Another thread's last read of the buffer came before it let go of its
    // copy; this makes that read happen before the change that follows.
    std::atomic_thread_fence(std::memory_order_acquire);
    m_buffer->truncate(m_size);
    return *m_buffer;
}

std::size_t SharedIDList::keepOnly(const std::vector<bool>& kept)
{
    const auto keptCount = static_cast<std::size_t>(std::ranges::count(kept, true));
    const std::size_t removed = m_size - keptCount;
    if (m_buffer.use_count() != 1) {
        m_buffer = m_buffer->copy(m_size, roomFor(keptCount), &kept);
        m_size = keptCount;
        return removed;
    }
    Buffer& buffer = owned();
    std::size_t size = 0;
    for (std::size_t at = 0; at < m_size; ++at) {
        if (!kept[at])
            continue;
        if (size != at) {
            buffer.ids()[size] = std::move(buffer.ids()[at]);
            buffer.hashes()[size] = buffer.hashes()[at];
        }
        ++size;
    }
    buffer.truncate(size);
    m_size = size;
    return removed;
}

void to_json(nlohmann::json& json, const SharedIDList& list)
{
    json = nlohmann::json::array();
    auto& ids = json.get_ref<nlohmann::json::array_t&>();
    ids.reserve(list.size());
    for (const std::string& id : list)
        ids.emplace_back(id);
}

} // namespace skeinwell
