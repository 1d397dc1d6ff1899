#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Guides/WorkflowMapStep.hpp"

namespace skeinwell {

class JsonReader;

// The short user-facing card of a researched route: held by the route while
// it is checked, then kept by the guide built from it.
struct SetupRecommendation {
    std::string title;
    std::vector<WorkflowMapStep> workflow; // the automated way, in order
    std::string benefit; // the work removed
    std::string outputNote; // a material difference in output; empty when none
    std::vector<std::string> sourceURLs; // official pages consulted

    // All five keys always written, even an empty note.
    nlohmann::json toJson() const;
    // Strict: all five keys required.
    static SetupRecommendation fromJson(const JsonReader& reader);

    bool operator==(const SetupRecommendation&) const = default;
};

} // namespace skeinwell
