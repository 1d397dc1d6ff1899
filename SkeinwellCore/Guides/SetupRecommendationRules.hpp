#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Guides/SetupRecommendation.hpp"

// The rules of the recommendation card: its answer schema and checks while
// a research route carries it, and how a compiled guide rewrites its
// workflow. Pure functions of their inputs.
namespace skeinwell {

struct SetupRoute;

namespace RecommendationRules {

// The card's strict schema: closed objects requiring every property, no
// length or count limits (the checks enforce those).
nlohmann::json schema();

// The code of the first card check the card fails ("recommendation-…"), or
// none. `sources` are the cited documentation addresses, `tools` the
// workflow's tool names, `route` the route that carries the card.
std::optional<std::string_view> failedCheck(const SetupRecommendation& card, const std::set<std::string>& sources,
    const std::vector<std::string>& tools, const SetupRoute& route);
// Throws the card's own error for the first failing check.
void validate(const SetupRecommendation& card, const std::set<std::string>& sources,
    const std::vector<std::string>& tools, const SetupRoute& route);

// The short workflow of a compiled guide: one step per run of modules of
// one app, the automation platform in second place when no step shows it,
// and for a one-step native integration the destination tools its text
// names.
std::vector<WorkflowMapStep> workflow(const ResearchedSetup& guide, const std::vector<std::string>& tools);

// The card with its workflow rebuilt from the guide's real modules. Where a
// step matches one of the card's own single-app steps, the model's wording
// is kept, for an app with several modules only when the two actions share
// a word.
SetupRecommendation following(
    const SetupRecommendation& card, const ResearchedSetup& guide, const std::vector<std::string>& tools);

// The words of an action that say what it does: lower-cased, cut at every
// non-letter, one plural "s" removed, stop words dropped.
std::set<std::string> actionWords(std::string_view action);

// May `url` be cited: the source policy accepts it and research collected
// exactly this text.
bool officialCited(std::string_view url, const std::set<std::string>& sources);

} // namespace RecommendationRules

} // namespace skeinwell
