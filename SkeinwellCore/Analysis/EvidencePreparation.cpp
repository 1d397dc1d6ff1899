#include "SkeinwellCore/Analysis/EvidencePreparation.hpp"

#include "SkeinwellCore/Analysis/EvidenceExtraction.hpp"
#include "SkeinwellCore/Observation/AnalysisInput.hpp"
#include "SkeinwellCore/Screenshots/AnalysisImage.hpp"

namespace skeinwell::AnalysisAPI {

EvidencePreparation prepareEvidence(const AnalysisPlan& plan, std::string_view key, std::string_view model,
    const EvidenceLedger* ledger, AnalysisRequestSession::Connections connections,
    std::span<const AnalysisImage> images, EvidenceLedger::ReuseMode reuseMode, std::shared_ptr<const Clock> clock,
    std::stop_token stop)
{
    AnalysisImage::validate(images, plan.entries());
    if (connections.cache)
        connections.cache->prune();
    connections.progress = nullptr;
    connections.retryWait = nullptr;
    AnalysisRequestSession session(std::string(model), clock, std::move(connections));
    CollectedEvidence evidence
        = collectEvidence(plan, key, model, images, ledger, session, reuseMode, *clock, std::move(stop));
    return {std::move(evidence.coveredIDs), evidence.newParts, evidence.reusedParts};
}

} // namespace skeinwell::AnalysisAPI
