#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace skeinwell::fuzzing {

// One fuzz target inside the replay program: its name and its renamed
// LLVMFuzzerTestOneInput.
struct ReplayTarget {
    std::string_view name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
};

// Every target, from the table the build generates.
const std::vector<ReplayTarget>& replayTargets();

} // namespace skeinwell::fuzzing
