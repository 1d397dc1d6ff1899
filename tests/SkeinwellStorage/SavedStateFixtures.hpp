#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellStorage/SavedState.hpp"
#include "tests/Support/BusinessFixtures.hpp"
#include "tests/Support/ReviewFixtures.hpp"
#include "tests/Support/SuggestionFixtures.hpp"

namespace skeinwell::fixtures {

inline constexpr Date stateReadingTime{800'100'000};

inline SavedState readState(const JsonReader& reader) { return SavedState::fromJson(reader, stateReadingTime); }

// A work observation with a control and a click cue, its text holding the
// characters the writer escapes or repairs: "/", a quote, a control
// character and a byte that is not UTF-8.
inline Activity detailedObservation(std::string id, double start, double end)
{
    Activity activity = reviewObservation(std::move(id), start, end);
    activity.text += " \xE2\x80\x93 https://shop.example/orders/1042 \"paid\"\t\x01 \xFF";
    activity.ocrConfidence = 0.8f;
    activity.visualDigest = std::string(64, 'c');
    activity.controls = std::vector<ObservationControl>{{"popup", "Status", "Paid", true, true, reviewEpoch + start}};
    activity.interactions = std::vector<ObservationInteraction>{{"mouseClick", reviewEpoch + start}};
    return activity;
}

// Every one of the 30 properties present.
inline SavedState populatedState()
{
    SavedState state;
    state.activities = sharedActivities({detailedObservation("a", 0, 30), reviewObservation("b", 60, 70),
        reviewObservation("c", 100, 130)});
    state.pendingActivities = sharedActivities({reviewObservation("c", 100, 130)});
    state.reviewedActivities = sharedActivities({detailedObservation("a", 0, 30)});
    state.businessMemory = memoryWithFacts(
        {observedHint("fact-1", "order status", "Orders carry a status", {"Shop admin"}, {"a", "b"})}, "Notes");
    TaskMemory::Record record;
    record.id = "task-1";
    record.current = plainSuggestion("task-1", "Track orders", {"a", "c"});
    record.lastSeen = reviewEpoch + 200;
    state.taskMemory = TaskMemory();
    state.taskMemory->records.push_back(record);
    AnalysisUsage usage;
    usage.model = "gpt-5";
    usage.started = reviewEpoch;
    usage.elapsedSeconds = 1.5;
    usage.requests = 2;
    state.lastAnalysisUsage = usage;
    state.lastSetupUsage = usage;
    state.lastBackgroundUsage = usage;
    state.automaticObservationIDs = std::vector<std::string>{"a", "c"};
    state.automaticSharingScope = "personal-openai";
    state.backgroundReviewedScope = std::string(64, 'd');
    BackgroundReviewCheckpoint checkpoint;
    checkpoint.markReviewed(std::vector<Activity>{detailedObservation("a", 0, 30)});
    state.backgroundReviewCheckpoint = checkpoint;
    state.backgroundLastReviewAttemptAt = reviewEpoch + 300;
    state.backgroundLastReviewedTimestamp = reviewEpoch + 0.25;
    state.automaticReviewCompletedAt = reviewEpoch + 310;
    state.lastAutomaticReviewFoundWorkflow = true;
    state.backgroundRetryAt = reviewEpoch + 900;
    state.backgroundHoldCode = "rate-limited";
    state.backgroundFailureCount = 2;
    state.backgroundNeedsAttention = false;
    state.backgroundFailureMessage = "OpenAI is busy.";
    state.backgroundFailureDiagnostic = BackgroundFailureDiagnostic();
    state.setupAttempts = std::map<std::string, Date>{{"guide/1", reviewEpoch + 400}};
    state.setupFailures = std::map<std::string, std::string>{{"task-1", "The guide could not be prepared."}};
    state.result = AnalysisResult{.summary = "One workflow",
        .opportunities = {plainSuggestion("task-1", "Track orders", {"a", "c"})},
        .diagnostics = std::vector<AnalysisDiagnostic>{
            {"grouping", {"a"}, "Grouped", {plainSuggestion("p-1", "Track orders", {"a"})}, {"kept"}},
            {"design", {"c"}, "Designed", {plainSuggestion("p-2", "Track orders", {"a", "c"})}, {"kept"}}}};
    state.lastAnalyzed = reviewEpoch + 320;
    state.analysisVersion = 7;
    state.analyzedIDs = std::vector<std::string>{"a", "b", "c"};
    state.analyzedBatchCount = 1;
    state.removedWorkflowObservationIDs = std::vector<std::string>{"gone"};
    return state;
}

// The streamed document must be, byte for byte, what the tree writer
// writes for the same state.
inline void expectStreamMatchesTree(const SavedState& state)
{
    EXPECT_EQ(state.encoded(), JsonWriter().write(state.toJson()));
}

inline std::vector<std::string> idsOf(const SavedState::Observations& list)
{
    std::vector<std::string> ids;
    for (const SharedActivity& entry : list)
        ids.push_back(entry.id());
    return ids;
}

inline std::vector<std::string> idsOf(const std::optional<SavedState::Observations>& list)
{
    return list ? idsOf(*list) : std::vector<std::string>{"<absent>"};
}

// One more capture of the window of `state`'s newest observation, merged
// into it (one more sample, a later lastSeen), recorded as a capture records
// it; a store writes it to the capture journal.
inline void recordMergedCapture(SavedState& state, bool automaticallyPermitted = true)
{
    Activity repeat = *state.activities.back();
    repeat.id = "repeat";
    repeat.timestamp = repeat.lastSeen + 1;
    repeat.lastSeen = repeat.timestamp;
    repeat.samples = 1;
    state.recordObservation(repeat, automaticallyPermitted, false, repeat.timestamp);
}

} // namespace skeinwell::fixtures
