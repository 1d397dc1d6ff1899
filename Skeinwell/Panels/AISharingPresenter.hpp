#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellStorage/SavedState.hpp"

namespace skeinwell {

// The "AI & sharing" section's rows: the review button, the own-key rows and
// the lines under "Show details".
namespace AISharingPresenter {

inline constexpr std::string_view defaultModel = "gpt-6.1-sol";

struct Button {
    std::string label;
    bool enabled = false;
    bool operator==(const Button&) const = default;
};

// "Cancel review" while a review runs, else "Review observations", which
// needs two saved observations and neither example data nor a removal.
Button reviewButton(bool isAnalyzing, bool isDemo, bool isRemovingData, std::size_t observationCount);
// "Save to keyring" needs a key that is more than white space.
bool canSaveKey(std::string_view apiKey);
std::string keyPlaceholder(bool keyIsSaved);
std::string keyStatus(bool keyIsSaved);
std::string automaticReviewNote(bool usesIncludedAI);

// The texts under "Show details", in order; usage and errors as stored.
std::vector<std::string> detailLines(
    bool usesIncludedAI, std::string_view modelName, const SavedState& state, const std::string& backgroundError);

} // namespace AISharingPresenter

} // namespace skeinwell
