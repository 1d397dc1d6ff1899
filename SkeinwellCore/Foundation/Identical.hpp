#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace skeinwell {

// Byte-for-byte equality of values whose records may define it apart from
// ==, which takes some texts as canonically composed Unicode: a record with
// a static `identical` is compared by it, lists and optionals element by
// element, anything else by ==.
template <class T>
bool identicalValues(const T& a, const T& b)
{
    if constexpr (requires { T::identical(a, b); })
        return T::identical(a, b);
    else
        return a == b;
}

template <class T>
bool identicalValues(const std::optional<T>& a, const std::optional<T>& b)
{
    return a.has_value() == b.has_value() && (!a || identicalValues(*a, *b));
}

template <class T>
bool identicalValues(const std::vector<T>& a, const std::vector<T>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const T& x, const T& y) { return identicalValues(x, y); });
}

} // namespace skeinwell
