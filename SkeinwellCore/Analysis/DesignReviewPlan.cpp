#include "SkeinwellCore/Analysis/DesignReviewPlan.hpp"

#include <algorithm>
#include <cstdint>

#include "SkeinwellCore/Analysis/AnalysisRequest.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Observation/ObservationCompression.hpp"

namespace skeinwell {

namespace {

// The draft of the first request, "null", stands in for every draft when
// the whole group fits at once.
constexpr std::size_t firstDraftBytes = 4;

} // namespace

DesignReviewPlan::DesignReviewPlan(
    std::span<const Activity> entries, std::string_view groupJSON, std::string_view context, std::string_view model)
    : m_byteLimit(model == AnalysisAPI::solModel ? solByteLimit : defaultByteLimit)
{
    const std::size_t prefixBytes = prefix(groupJSON, "", context).size();
    const std::size_t total = prefixBytes + firstDraftBytes + ObservationCompression::text(entries).size();
    if (total <= m_byteLimit) {
        if (!entries.empty())
            m_batches.emplace_back(std::vector<Activity>(entries.begin(), entries.end()));
        return;
    }
    const std::size_t reserve = std::min(m_byteLimit / 4, draftReserve);
    const std::int64_t room = static_cast<std::int64_t>(m_byteLimit) - static_cast<std::int64_t>(prefixBytes)
        - static_cast<std::int64_t>(reserve);
    if (room < 1)
        throw AnalysisError(std::string(tooLittleRoomMessage));
    m_batches = AnalysisPlan(std::vector<Activity>(entries.begin(), entries.end()), room, "").batches;
    for (const AnalysisInput& batch : m_batches)
        if (static_cast<std::int64_t>(ObservationCompression::text(batch.entries).size()) > room)
            throw AnalysisError(std::string(observationTooLargeMessage));
}

std::string DesignReviewPlan::prefix(std::string_view groupJSON, std::string_view draftJSON, std::string_view context)
{
    std::string text = "REVIEWED WORKFLOW GROUPS:\n";
    text += groupJSON;
    text += '\n';
    text += ObservationCompression::instructions;
    text += "\nPREVIOUS DRAFT (fallible; revise or reject using new evidence):\n";
    text += draftJSON;
    text += context;
    text += "\nNEXT ORIGINAL SCREENS:\n";
    return text;
}

} // namespace skeinwell
