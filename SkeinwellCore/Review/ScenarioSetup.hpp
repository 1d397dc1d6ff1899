#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SkeinwellCore/Review/MakeTaggingGuide.hpp"

namespace skeinwell {

struct Opportunity;
struct WorkflowMapStep;

// One known Make component for a step of a suggestion's workflow map, or a
// note of what is still to be decided there.
struct ScenarioComponent {
    std::string app;
    std::string module;
    std::string purpose;
    std::string detail;
    std::optional<std::string> reference; // documentation address
    std::optional<std::string> symbol;    // symbol name; the views map it to an icon
    bool unresolved = false;              // still needs the owner's decision

    // The checked settings of a known component; none while unresolved.
    std::vector<ScenarioSetting> settings() const;
    // What a working component shows; absent while unresolved or unknown.
    std::optional<std::string> expectedResult() const;
    // What is still to be set up for this component.
    std::string missingSetup() const;

    friend bool operator==(const ScenarioComponent&, const ScenarioComponent&) = default;
};

namespace ScenarioSetup {

// The components of one workflow-map step, one per app (Make itself left
// out beside another app), without asking the model.
std::vector<ScenarioComponent> components(const WorkflowMapStep& step, const Opportunity& opportunity);

} // namespace ScenarioSetup

} // namespace skeinwell
