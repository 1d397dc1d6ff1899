#pragma once

#include <limits>

namespace skeinwell::fixtures {

// The two doubles that no time, size or position may be.
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace skeinwell::fixtures
