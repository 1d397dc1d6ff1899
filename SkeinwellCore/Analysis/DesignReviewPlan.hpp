#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Observation/AnalysisInput.hpp"

namespace skeinwell {

// The observation batches of one workflow group for the design requests.
// The group may have more evidence than one request can carry, so the
// observations are cut into batches, each designed on top of the draft the
// previous batch returned; room for that draft is reserved up front instead
// of measured, since it is only known once the model answers.
class DesignReviewPlan {
public:
    // The most bytes kept free for the previous draft.
    static constexpr std::size_t draftReserve = 16'000;
    static constexpr std::size_t solByteLimit = 128'000;
    static constexpr std::size_t defaultByteLimit = 24'000;

    static constexpr std::string_view tooLittleRoomMessage
        = "This workflow description leaves too little room for its evidence. Your saved analysis is unchanged.";
    static constexpr std::string_view observationTooLargeMessage
        = "One observation is too large for the workflow review. Your saved analysis is unchanged.";

    // One batch for everything when the whole text fits (none for no
    // observations); otherwise batches of at most the room left beside the
    // prefix and the reserve. Throws AnalysisError with the messages above.
    DesignReviewPlan(
        std::span<const Activity> entries, std::string_view groupJSON, std::string_view context, std::string_view model);

    // The fixed head of every design request text; the batch's compact
    // observation text follows it.
    static std::string prefix(std::string_view groupJSON, std::string_view draftJSON, std::string_view context);

    const std::vector<AnalysisInput>& batches() const { return m_batches; }
    // The largest UTF-8 byte count of one design request text.
    std::size_t byteLimit() const { return m_byteLimit; }

private:
    std::vector<AnalysisInput> m_batches;
    std::size_t m_byteLimit;
};

} // namespace skeinwell
