#pragma once

#include <optional>

#include "SkeinwellCore/Guides/SetupRecommendation.hpp"

namespace skeinwell {

struct Opportunity;

// The card to show for a suggestion: its saved guide's own card made to
// follow the guide, or one derived from the guide itself ("Connect A → B",
// the run plan's summary, the guide's sources). None without a guide that
// can be compared as an automation. Only the suggestion's guide and tools
// enter it.
std::optional<SetupRecommendation> setupRecommendation(const Opportunity& item);

} // namespace skeinwell
