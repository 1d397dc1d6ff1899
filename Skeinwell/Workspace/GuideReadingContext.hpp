#pragma once

#include <optional>
#include <string>

#include "SkeinwellCore/BusinessKnowledge/BusinessMemory.hpp"
#include "SkeinwellCore/Review/Opportunity.hpp"

namespace skeinwell {

// What a researched guide's view reads besides its workflow: the task memory
// and business knowledge a guide is checked against, the model and account it
// is prepared for, the candidate offered while none is ready, and the locale
// and time zone its dates are written in. The setup details hold the same
// values for the guide they contain and hand them on unchanged.
struct GuideReadingContext {
    std::string memory;
    std::optional<BusinessMemory> businessMemory;
    std::string modelName;
    std::string accountScope;
    std::optional<Opportunity> setupCandidate;
    std::string localeID = "en_US";
    std::string timeZoneID = "UTC";
};

} // namespace skeinwell
