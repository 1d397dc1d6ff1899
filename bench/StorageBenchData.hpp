#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"
#include "SkeinwellCore/TaskMemory/TaskMemory.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "bench/RealisticObservations.hpp"

namespace skeinwell::benchmarks {

inline constexpr std::size_t fullHistory = 2000;
// Ten short of the queue's limit, so that one more capture still fits.
inline constexpr std::size_t fullQueue = 31'990;

// The largest state a scope keeps: 2000 saved observations of 3000
// characters and a full queue of observations of 800, every one admitted,
// the queue starting at `queueStart` and twenty seconds apart. A queue of
// fewer entries leaves room for more captures.
inline SavedState fullSavedStateFrom(double queueStart, std::size_t queueEntries = fullQueue)
{
    SavedState built;
    built.pendingActivities = sharedActivities(observations(queueEntries, 800, queueStart));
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
}

inline const SavedState& fullSavedState()
{
    static const SavedState state = fullSavedStateFrom(800'000'000.0);
    return state;
}

inline constexpr std::size_t fullScopeFrameCount = 120;
inline constexpr std::size_t fullScopeReviewed = 2000;
inline constexpr std::size_t fullScopeSavedWorkflows = 20;

// Saved workflows whose suggestions carry the built-in recipe, a checked
// guide, each citing a few observations.
inline TaskMemory savedWorkflowMemory(const SavedState& state, Date lastSeen)
{
    TaskMemory memory;
    for (std::size_t i = 0; i < fullScopeSavedWorkflows; ++i) {
        TaskMemory::Record record;
        record.id = "task-" + std::to_string(i);
        record.current.id = record.id;
        record.current.title = "Saved workflow " + std::to_string(i);
        record.current.summary = "Each deal is copied into the ledger by hand";
        record.current.tools = {"CRM", "Ledger"};
        record.current.trigger = "A deal closes";
        record.current.steps = {"Open the deal", "Copy it into the ledger"};
        for (std::size_t k = 0; k < 5; ++k)
            record.current.evidenceIDs.push_back(state.activities[i * 5 + k].id());
        record.current.confirmedSetupRecipe = std::string(TaskMemory::builtInRecipe);
        record.lastSeen = lastSeen;
        memory.records.push_back(record);
    }
    return memory;
}

// A full scope's state: `full` with 2000 reviewed entries and saved
// workflows besides.
inline SavedState fullScopeState(const SavedState& full)
{
    SavedState state = full;
    const Date latest = state.pendingActivities->back()->timestamp;
    state.reviewedActivities.emplace();
    for (std::size_t i = 0; i < fullScopeReviewed; ++i)
        state.reviewedActivities->emplace_back(
            observation(2'000'000 + i, 800, latest.seconds - static_cast<double>(i) * 10));
    state.taskMemory = savedWorkflowMemory(state, latest);
    return state;
}

// A review's result of five suggestions, each citing ten queued
// observations spread over the week.
inline AnalysisResult fiveJobResult(const SavedState& state)
{
    AnalysisResult result;
    result.summary = "Five jobs";
    for (std::size_t job = 0; job < 5; ++job) {
        Opportunity suggestion;
        suggestion.id = "job-" + std::to_string(job);
        for (std::size_t i = 0; i < 10; ++i)
            suggestion.evidenceIDs.push_back((*state.pendingActivities)[job * 6000 + i * 7].id());
        result.opportunities.push_back(std::move(suggestion));
    }
    return result;
}

// 120 sound automatic frames of 200,000 bytes, the most a scope keeps.
inline std::vector<AnalysisImage> fullScopeFrames(Date latest)
{
    std::vector<AnalysisImage> frames;
    for (std::size_t i = 0; i < fullScopeFrameCount; ++i) {
        std::vector<std::uint8_t> data(200'000, static_cast<std::uint8_t>(i));
        data[0] = 0xFF;
        data[1] = 0xD8;
        data[2] = 0xFF;
        frames.emplace_back("frame-" + std::to_string(i), "observation", std::move(data),
            AnalysisImage::Origin::automatic, latest - static_cast<double>(fullScopeFrameCount - i), std::nullopt,
            "Ambiguous visible selection", 50, true, 1);
    }
    return frames;
}

} // namespace skeinwell::benchmarks
