#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skeinwell {

struct Opportunity;

// One row of settings, help, tests or checks: a label and its text (which
// may hold two lines separated by a line feed).
struct ScenarioSetting {
    std::string label;
    std::string value;

    friend bool operator==(const ScenarioSetting&, const ScenarioSetting&) = default;
};

// One step of the hand-written tagging guide.
struct MakeGuideStep {
    std::int64_t id = 0; // 1-based step number
    std::string app;
    std::string module; // module name at the platform
    std::string moduleID;
    std::string purpose;
    std::optional<std::string> symbol; // none of the built-in steps has one
    std::vector<ScenarioSetting> settings;
    std::string check; // what the owner should see when the step works
    std::string reference; // the module's documentation page

    friend bool operator==(const MakeGuideStep&, const MakeGuideStep&) = default;
};

// Steps grouped under a condition inside a phase.
struct MakeGuideRoute {
    std::string title;
    std::string condition;
    std::vector<std::int64_t> steps;

    friend bool operator==(const MakeGuideRoute&, const MakeGuideRoute&) = default;
};

struct MakeGuidePhase {
    std::string title;
    std::vector<std::int64_t> steps;
    std::vector<MakeGuideRoute> routes;

    friend bool operator==(const MakeGuidePhase&, const MakeGuidePhase&) = default;
};

// The one workflow with a setup recipe built in: new answers to a Tally
// form become tags on an existing Mailchimp contact, on Make. The owner
// confirms the recipe for a suggestion, which then carries its id. The
// hand-written walkthrough below is what the built-in tagging guide view
// shows; its lists are fixed, built once and shared read-only.
namespace MakeTaggingGuide {

inline constexpr std::string_view recipeID = "tally-existing-contact-tags-v1";

// The suggestion is the recipe's case: the recipe id, exactly, and it does
// not ask for clarification.
bool supports(const Opportunity& item);

const std::vector<ScenarioSetting>& preparation();
const std::vector<ScenarioSetting>& tests();
const std::vector<ScenarioSetting>& extraChecks();
const std::vector<MakeGuideStep>& steps();
// The help rows of step `step` (1-based); any number past the second step
// gets the tag module's rows.
std::vector<ScenarioSetting> help(std::int64_t step);

} // namespace MakeTaggingGuide

} // namespace skeinwell
