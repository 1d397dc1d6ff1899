// Loads a scope once, as the application's start does, in a process that
// has done nothing else: its memory is all fresh, which a benchmark's later
// loads in one process never see. BM_LocalStoreFirstLoadOfAProcess starts it.
//
//   first-load <storage root> <now, seconds since 2001>
//
// Prints "<wall ns> <storage thread CPU ns> <minor faults>": the load's
// wall time, the storage thread's CPU since it started (the store's opening
// and the load), and the process's minor page faults during the load.

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Concurrency/HeapPages.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "bench/ThreadCPU.hpp"

using namespace skeinwell;

namespace {

long minorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

int main(int argc, char** argv)
{
    HeapPages::reserveInNewThreadHeaps();
    if (argc != 3) {
        std::fputs("usage: first-load <storage root> <now>\n", stderr);
        return 2;
    }
    double now = 0;
    if (std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), now).ec != std::errc()) {
        std::fputs("first-load: the time is not a number\n", stderr);
        return 2;
    }
    try {
        const auto clock = std::make_shared<ManualClock>(Date{now});
        const auto store = LocalStore::open(std::nullopt, std::nullopt, std::filesystem::path(argv[1]), clock);
        const long faultsBefore = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        const LoadedScope loaded = store->loadAndImages();
        const auto wall = std::chrono::steady_clock::now() - start;
        const long faults = minorFaults() - faultsBefore;
        std::printf("%lld %.0f %ld\n", static_cast<long long>(std::chrono::nanoseconds(wall).count()),
            benchmarks::threadCPUNanoseconds("local-storage"), faults);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "first-load: %s\n", failure.what());
        return 1;
    }
    return 0;
}
