#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace skeinwell::benchmarks {

// Nanoseconds the process's threads named `name` have run on a CPU, from
// their scheduler statistics. Threads that have ended are not counted.
inline double threadCPUNanoseconds(std::string_view name)
{
    namespace fs = std::filesystem;
    double total = 0;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name)
            continue;
        std::ifstream schedstat(task.path() / "schedstat");
        std::string line;
        std::getline(schedstat, line);
        std::uint64_t nanoseconds = 0;
        std::from_chars(line.data(), line.data() + line.size(), nanoseconds);
        total += static_cast<double>(nanoseconds);
    }
    return total;
}

} // namespace skeinwell::benchmarks
