#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "SkeinwellCore/Analysis/AnalysisRequestSession.hpp"
#include "SkeinwellCore/Analysis/EvidenceLedger.hpp"

namespace skeinwell {

struct AnalysisImage;
struct AnalysisPlan;

namespace AnalysisAPI {

// What extracting a plan's evidence ahead of its review achieved.
struct EvidencePreparation {
    std::set<std::string> coveredIDs;
    std::size_t newParts = 0;
    std::size_t reusedParts = 0;
};

// Runs evidence extraction over the plan with a request session of its own
// and keeps only the coverage and the counts; with a ledger the parts stay
// there for the next review. The images are checked against the plan's
// observations first and a given cache is pruned. `connections` is used as
// the session's, without progress reports.
EvidencePreparation prepareEvidence(const AnalysisPlan& plan, std::string_view key, std::string_view model,
    const EvidenceLedger* ledger, AnalysisRequestSession::Connections connections,
    std::span<const AnalysisImage> images, EvidenceLedger::ReuseMode reuseMode, std::shared_ptr<const Clock> clock,
    std::stop_token stop);

} // namespace AnalysisAPI

} // namespace skeinwell
