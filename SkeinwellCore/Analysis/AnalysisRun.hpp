#pragma once

#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"
#include "SkeinwellCore/Review/AnalysisResult.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell {

class AnalysisResponseCache;
class Clock;
struct Activity;
struct AnalysisPlan;

// One analysis run: a plan of observations becomes a result, through one
// direct review request for small automatic reviews on the strongest model,
// or through extraction, grouping and design otherwise.
namespace AnalysisAPI {

inline constexpr std::string_view directReviewProgress = "Finding a better way to do this…";
inline constexpr std::size_t maximumDirectObservations = 68;
inline constexpr std::size_t maximumDirectObservationBytes = 48'000;
inline constexpr std::int64_t directMaximumOutput = 10'000;
inline constexpr std::size_t maximumBusinessContextCharacters = 4'000;
inline constexpr std::size_t maximumTaskContextCharacters = 6'000;

// What the caller hands a run, in this order. Without `transport` requests
// go over the application's HTTPS client, `platform`.
struct AnalysisParameters {
    const AnalysisPlan& plan;
    std::string_view key;
    std::string_view model;
    std::shared_ptr<HttpTransport> transport;
    std::shared_ptr<const AnalysisResponseCache> cache;
    std::span<const AnalysisImage> images;
    const EvidenceLedger* ledger = nullptr;
    std::string_view taskContext;
    std::string_view businessContext;
    std::string_view accountScope;
    EvidenceLedger::ReuseMode reuseMode = EvidenceLedger::ReuseMode::strict;
    AnalysisRequestSession::ProgressCallback progress;
    AnalysisRequestSession::UsageCallback usage;
    AnalysisRequestSession::RetryWaitCallback retryWait;
};

// Where a run runs: the HTTPS client, the clock that dates its session,
// ledger parts and cache freshness, and the stop of the analysis worker.
struct AnalysisEnvironment {
    std::shared_ptr<HttpTransport> platform;
    std::shared_ptr<const Clock> clock;
    std::stop_token stop;
};

// Whether a run takes the direct review: automatic, on the strongest model,
// over at most 68 observations whose observation text is at most 48,000
// bytes (`observationText` is that text).
bool takesDirectReview(EvidenceLedger::ReuseMode reuseMode, std::string_view model, std::size_t observationCount,
    std::string_view observationText);

// The text appended to the direct review and to every grouping and design
// request: the clarification, the owner's business context and the
// remembered tasks (each redacted, then cut to its character limit) and
// the images' observation ids; empty when there is none of them.
std::string reviewContext(std::string_view clarification, std::string_view businessContext,
    std::string_view taskContext, std::span<const AnalysisImage> images);

// The text of the direct review request.
std::string directReviewText(std::string_view observationText, std::string_view context);

// The run. Blocks the analysis worker; one request in flight at a time.
// Throws the screenshot check's, the cache's, the ledger's and every
// stage's errors, AutomaticReviewRejection for an unusable direct answer
// (after its cached reply is removed), and CancellationError when stopped.
AnalysisResult analyze(const AnalysisParameters& parameters, const AnalysisEnvironment& environment);

} // namespace AnalysisAPI

} // namespace skeinwell
