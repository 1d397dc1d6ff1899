// Writes the fullest history a scope keeps into a storage root, ending a
// minute before now, for the soak run to start the application on:
//
//   full-scope-writer <storage root> [queue room]
//
// 2,000 saved observations of 3,000 characters, a queue of 31,990, 2,000
// reviewed, 20 saved workflows and 120 automatic frames. With `queue room`
// the queue is that many entries short of its limit instead of ten: once the
// queue is full, a capture that is not merged into the last observation
// pauses observation, and nothing reviews the queue in a soak run.

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "SkeinwellCore/Concurrency/Clock.hpp"
#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellStorage/LocalStore.hpp"
#include "bench/StorageBenchData.hpp"

using namespace skeinwell;

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fputs("usage: full-scope-writer <storage root> [queue room]\n", stderr);
        return 2;
    }
    try {
        std::size_t queue = benchmarks::fullQueue;
        if (argc == 3) {
            const std::string_view text(argv[2]);
            std::size_t room = 0;
            const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), room);
            if (failure != std::errc() || end != text.data() + text.size()
                || room > PendingActivityHistory::maximumEntries) {
                std::fputs("full-scope-writer: the queue room is a count of entries up to the queue's limit\n", stderr);
                return 2;
            }
            queue = PendingActivityHistory::maximumEntries - room;
        }
        auto clock = std::make_shared<SystemClock>();
        const double queueSpan = static_cast<double>(queue) * 20;
        const SavedState state = benchmarks::fullScopeState(
            benchmarks::fullSavedStateFrom(clock->now().seconds - 60 - queueSpan, queue));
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
