#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "SkeinwellCore/Observation/ActivityHistory.hpp"
#include "SkeinwellCore/Observation/ActivityView.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"

namespace skeinwell {

// How long the observed manual work of a suggestion takes and how long the
// proposed automation would run, and the short labels both are shown with.
// The manual estimate is saved inside the suggestion so that it outlives
// later reviews, pruned observations and new versions of the same task.
// Everything here is pure and may run on any thread.
namespace WorkflowTiming {

inline constexpr std::int64_t estimateVersion = WorkflowManualTiming::currentVersion;
// Seven days: no estimate or label goes beyond it.
inline constexpr double maximumSeconds = 604'800;
inline constexpr double minimumSeconds = 5;

// The saved seconds when the suggestion carries a valid estimate (current
// version, finite, 5 s to seven days, with evidence); else none.
std::optional<double> savedManualSeconds(const Opportunity& opportunity);
// The saved seconds when valid, else a fresh estimate's seconds, else none.
std::optional<double> manualSeconds(const Opportunity& opportunity, ActivityView entries);
// A fresh estimate from the observations around the suggestion's cited
// evidence: its work sessions, and the time spent on the cited surfaces
// inside them. None when nothing usable is cited or the total is out of range.
std::optional<WorkflowManualTiming> manualEstimate(const Opportunity& opportunity, ActivityView entries);
// The suggestion with its estimate refreshed. A valid saved estimate is never
// lowered, and stands unrecomputed once any of its evidence has been pruned;
// an invalid one is replaced or dropped.
Opportunity updatingEstimate(const Opportunity& opportunity, ActivityView entries);

// The observations as the estimates read them: their order, where each id
// stands, and each one's evidence role and surface once asked for. Reading
// a full history costs far more than the estimates made from it, so one
// timeline serves every estimate of one refresh. It views the observations,
// which must outlive it and not change, and serves one thread at a time.
class Timeline {
public:
    explicit Timeline(ActivityView entries);
    // The indexed observations but the excluded ones.
    Timeline(IndexedObservations observations, const std::unordered_set<std::string>& excluding);
    Timeline(Timeline&&) noexcept;
    Timeline& operator=(Timeline&&) noexcept;
    ~Timeline();

    // Reads `observation` as the one of `id` (its own id), in place of the
    // one read for that id or as a new one, or nothing for `id` when it is
    // null: the timeline then reads as one made afresh of the observations
    // so changed. A timeline of indexed observations takes any change; one
    // made of plain entries refuses, changing nothing, and the caller makes
    // a new one then. `observation` must outlive the timeline and not
    // change.
    bool put(std::string_view id, const Activity* observation);

    // What the estimates read, defined beside them.
    struct Readings;
    const Readings& readings() const { return *m_readings; }

private:
    std::unique_ptr<Readings> m_readings;
};

// `updatingEstimate` for every suggestion of the result; nothing else changes.
AnalysisResult updatingEstimates(const AnalysisResult& result, ActivityView entries);
AnalysisResult updatingEstimates(const AnalysisResult& result, const Timeline& timeline);
// `updatingEstimate` applied in place to each suggestion, reading the
// observations (their order, evidence roles and surfaces) once for all.
void updateEstimates(std::span<Opportunity* const> suggestions, ActivityView entries);
void updateEstimates(std::span<Opportunity* const> suggestions, const Timeline& timeline);

// Rule-of-thumb run seconds of the automation: 3 s plus an allowance per
// module, rounded up to a multiple of 5 and at least 5. Counted from the
// guide's modules when a guide is given (none when it is not ready), else
// from the proposed steps. None when a step waits on a person or for an
// unknown time.
std::optional<double> automatedSeconds(const ResearchedSetup* guide, std::span<const WorkflowMapStep> proposed);

// "5 sec", "12 min", "1 hr 30 min"; "—" for a negative, unknown or
// out-of-range value.
std::string durationLabel(double seconds);

} // namespace WorkflowTiming

} // namespace skeinwell
