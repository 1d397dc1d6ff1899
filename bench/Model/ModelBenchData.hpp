#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/StorageBenchData.hpp"
#include "tests/Support/ScreenshotFixtures.hpp"

namespace skeinwell::benchmarks {

inline constexpr std::size_t fullFrames = 120;

inline Date latestFullTime() { return fullSavedState().pendingActivities->back()->timestamp; }

// The automatic frames of the newest queued observations, one each.
inline const std::vector<AnalysisImage>& fullFrameList()
{
    static const std::vector<AnalysisImage> frames = [] {
        const SavedState& full = fullSavedState();
        std::vector<AnalysisImage> built;
        for (std::size_t i = fullQueue - fullFrames; i < fullQueue; ++i) {
            const Activity& observation = *(*full.pendingActivities)[i];
            built.push_back(fixtures::automaticFrame(
                "frame-" + std::to_string(i), observation.id, observation.timestamp - fixtures::screenshotEpoch));
        }
        return built;
    }();
    return frames;
}

} // namespace skeinwell::benchmarks
