#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include "SkeinwellCore/Observation/Activity.hpp"

namespace skeinwell {

// A read-only view over observations, in their order, without copying them:
// either a contiguous list of records or a list of pointers to records held
// elsewhere (the saved state keeps its observations as shared entries). The
// viewed records must outlive the view.
class ActivityView {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Activity;
        using difference_type = std::ptrdiff_t;
        using pointer = const Activity*;
        using reference = const Activity&;

        Iterator() = default;
        Iterator(const ActivityView* view, std::size_t index) : m_view(view), m_index(index) {}
        const Activity& operator*() const { return (*m_view)[m_index]; }
        const Activity* operator->() const { return &(*m_view)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const ActivityView* m_view = nullptr;
        std::size_t m_index = 0;
    };

    ActivityView() = default;
    ActivityView(std::span<const Activity> records) : m_records(records), m_size(records.size()) {}
    ActivityView(const std::vector<Activity>& records) : ActivityView(std::span<const Activity>(records)) {}
    ActivityView(std::span<const Activity* const> pointers)
        : m_pointers(pointers), m_size(pointers.size()), m_byPointer(true)
    {
    }
    ActivityView(const std::vector<const Activity*>& pointers)
        : ActivityView(std::span<const Activity* const>(pointers))
    {
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Activity& operator[](std::size_t index) const
    {
        return m_byPointer ? *m_pointers[index] : m_records[index];
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_size); }

private:
    std::span<const Activity> m_records;
    std::span<const Activity* const> m_pointers;
    std::size_t m_size = 0;
    bool m_byPointer = false;
};

} // namespace skeinwell
