#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SkeinwellStorage/SavedState.hpp"
#include "bench/RealisticObservations.hpp"

namespace skeinwell::benchmarks {

inline constexpr std::size_t fullHistory = 2000;
// Ten short of the queue's limit, so that one more capture still fits.
inline constexpr std::size_t fullQueue = 31'990;

// The largest state a scope keeps: 2000 saved observations of 3000
// characters and a full queue of observations of 800, every one admitted.
inline const SavedState& fullSavedState()
{
    static const SavedState state = [] {
        SavedState built;
        built.pendingActivities = sharedActivities(observations(fullQueue, 800));
        // The history covers the newest hours of the queue's week.
        const double latest = built.pendingActivities->back()->timestamp.seconds;
        for (std::size_t i = 0; i < fullHistory; ++i)
            built.activities.emplace_back(
                observation(1'000'000 + i, 3000, latest - static_cast<double>(fullHistory - i) * 20));
        std::vector<std::string> queued;
        for (const auto& entry : *built.pendingActivities)
            queued.push_back(entry.id());
        built.automaticObservationIDs = std::move(queued);
        built.encoded(); // every entry holds its bytes, as after the first save
        return built;
    }();
    return state;
}

} // namespace skeinwell::benchmarks
