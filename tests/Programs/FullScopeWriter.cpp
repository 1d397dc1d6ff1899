// Writes the fullest history a scope keeps into a storage root, ending a
// minute before now, for the soak run to start the application on:
//
//   full-scope-writer <storage root>
//
// 2,000 saved observations of 3,000 characters, a queue of 31,990, 2,000
// reviewed, 20 saved workflows and 120 automatic frames.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "bench/StorageBenchData.hpp"

using namespace skeinwell;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: full-scope-writer <storage root>\n", stderr);
        return 2;
    }
    try {
        auto clock = std::make_shared<SystemClock>();
        const double queueSpan = static_cast<double>(benchmarks::fullQueue) * 20;
        const SavedState state
            = benchmarks::fullScopeState(benchmarks::fullSavedStateFrom(clock->now().seconds - 60 - queueSpan));
        const auto store = LocalStore::open(std::nullopt, std::nullopt, std::filesystem::path(argv[1]), clock);
        store->loadAndImages();
        store->save(state);
        store->saveAutomaticImages(benchmarks::fullScopeFrames(state.pendingActivities->back()->timestamp));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "full-scope-writer: %s\n", failure.what());
        return 1;
    }
    return 0;
}
