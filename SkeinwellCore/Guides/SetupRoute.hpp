#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityPlan.hpp"
#include "SkeinwellCore/Guides/SetupRecommendation.hpp"

namespace skeinwell {

class JsonReader;
struct ResearchedSetup;

// The research stage's answer: the platform and start mode chosen, the real
// app actions in order with the official pages behind each, notes for the
// guide stage, or instead one blocker or one question; beside them the
// user-facing card, an optional typed plan and attributed documentation
// facts. A route is checked before anything is built from it and lives only
// while one guide is prepared.
struct SetupRoute {
    struct Module {
        std::string app;
        std::string action;
        std::vector<std::string> sourceURLs; // the official pages that document it

        bool operator==(const Module&) const = default;
        nlohmann::json toJson() const;
        // Strict: all three keys required.
        static Module fromJson(const JsonReader& reader);
    };

    // One capability or limitation read in official documentation: a research
    // claim, not proof that an account can do it.
    struct DocumentationFact {
        std::string app;
        std::string statement;
        std::string sourceURL; // the exact page it was read on

        bool operator==(const DocumentationFact&) const = default;
        nlohmann::json toJson() const;
        static DocumentationFact fromJson(const JsonReader& reader);
    };

    std::string platform; // "Make", "Zapier", "n8n", or a native integration
    std::string mode; // "event", "scheduled" or "manual"
    std::vector<Module> modules; // empty when blocked
    std::string notes; // documented configuration detail for the guide stage
    std::string blocker; // why no build is supported; empty when buildable
    std::string question; // the one business fact that decides the route
    std::optional<SetupRecommendation> recommendation;
    std::optional<SetupCapabilityPlan> capabilityPlan;
    std::optional<std::vector<DocumentationFact>> documentationFacts;

    // Omits the three optionals when absent.
    nlohmann::json toJson() const;
    // The six plain keys are required; the three optionals read absent when
    // missing or null. Unknown keys are ignored. Throws DecodingError.
    static SetupRoute fromJson(const JsonReader& reader);

    // A blocker or a question was given.
    bool blocked() const;

    // The research stage's strict answer schema, the card and the plan
    // embedded as nullable. Equal catalogues give equal bytes.
    static nlohmann::json schema(const std::vector<ModuleCatalog::Module>& catalogue = ModuleCatalog::modules());

    // The code of the first route or card check this route fails against the
    // cited `sources` and the workflow's `tools` ("route-…" or
    // "recommendation-…"), or none.
    std::optional<std::string_view> failedCheck(
        const std::set<std::string>& sources, const std::vector<std::string>& tools) const;
    // Throws `routeRejected` of the first failing check.
    void validate(const std::set<std::string>& sources, const std::vector<std::string>& tools) const;
    // This route with its unsupported documentation facts dropped (order
    // kept), then validated. Too many facts or a malformed statement fail.
    SetupRoute revalidatingDocumentation(
        const std::set<std::string>& sources, const std::vector<std::string>& tools) const;
    // The card's workflow with the automation platform as its second step,
    // where the card of a buildable platform route leaves it out.
    SetupRoute includingComparisonPlatform() const;
    // The guide of a blocked route: its platform, blocker and question, no
    // steps, no tests, the setup order kept; everything else as a stored
    // guide's reader defaults it.
    ResearchedSetup blockedGuide(Date now) const;
    // The guide stage's schema, pinned to this route: its platform, its run
    // mode, and one module item per route module with its app, action and,
    // where the catalogue knows the module, its catalogue id.
    nlohmann::json guideSchema(const SetupBlueprint::SourceTable& sources,
        const std::vector<ModuleCatalog::Module>& catalogue = ModuleCatalog::modules()) const;
    // The code with which a compiled guide departs from this route, or none.
    std::optional<std::string_view> failedCheck(const ResearchedSetup& guide) const;
    // Throws `routeRejected` when the compiled guide departs from the route.
    void validate(const ResearchedSetup& guide) const;
};

// The check codes of routes and their cards, in evaluation order.
namespace RouteCheck {
inline constexpr std::string_view format = "route-format";
inline constexpr std::string_view blockedModules = "route-blocked-modules";
inline constexpr std::string_view empty = "route-empty";
inline constexpr std::string_view sources = "route-sources";
inline constexpr std::string_view unrelatedModuleSource = "route-unrelated-module-source";
inline constexpr std::string_view documentationFacts = "route-documentation-facts";
inline constexpr std::string_view missingRecommendation = "route-missing-recommendation";
inline constexpr std::string_view recommendationFormatOrSource = "recommendation-format-or-source";
inline constexpr std::string_view recommendationPlatform = "recommendation-platform";
inline constexpr std::string_view changedPlatformOrTrigger = "route-changed-platform-or-trigger";
inline constexpr std::string_view changedModules = "route-changed-modules";
} // namespace RouteCheck

// The error of a route or card code: "The setup plan needs a correction
// before it can be shown. Check: route-<code>." or "The recommendation needs
// a correction before it can be shown. Check: <code>.".
AnalysisError routeRejected(std::string_view code);

} // namespace skeinwell
