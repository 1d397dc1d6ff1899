#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

namespace skeinwell {

class JsonReader;

// The typed form of a setup guide before it is shown: the real modules of
// the automation in data-flow order, the configuration pages in build order,
// the run plan, and which pages cover each field mapping and required result
// of the requirements snapshot. It is the model's answer contract for the
// guide stage, and what the local guide producers build; `compile` is the one
// checker that turns any blueprint into a guide, refusing (never repairing)
// one that breaks a rule. Blueprints are only read, never written.
struct SetupBlueprint {
    // Source id ("S0", "S1", …) to documentation address. Blueprints cite
    // documentation only through these ids.
    using SourceTable = std::map<std::string, std::string>;

    struct Module {
        std::string id; // blueprint-local; pages name it as owner or destination
        std::string catalogID; // catalogue module id, or empty when not catalogued
        std::string app;
        std::string action; // exact action name at the platform
        std::vector<std::string> sources;

        static Module fromJson(const JsonReader& reader);
    };

    struct Page {
        std::string id;
        std::string owner; // module id; empty for scenario settings
        std::string kind;  // "module", "filter", "retry", "settings" or "external"
        std::string destination; // a filter's next module, else empty
        std::vector<std::string> prerequisites; // JSON "requires": earlier page ids
        std::string heading;
        std::string location;
        std::vector<std::string> lines;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::vector<ResearchedSetup::Binding> bindings; // fromStep names an earlier page index
        std::vector<std::string> sources;
        // The real provider when a built-in Webhooks or HTTP module stands in
        // for it; absent counts as empty.
        std::optional<std::string> providerApp;

        static Page fromJson(const JsonReader& reader);
    };

    struct Run {
        std::string mode; // "event", "scheduled" or "manual"
        std::string summary;
        std::vector<std::string> activation;
        std::vector<std::string> sources;

        static Run fromJson(const JsonReader& reader);
    };

    struct RequirementBinding {
        std::string mappingID;
        std::string sourcePage;
        std::string destinationPage; // the same page for a native integration
        std::string instruction;

        static RequirementBinding fromJson(const JsonReader& reader);
    };

    struct ResultBinding {
        std::string resultID;
        std::string destinationPage;
        std::string instruction;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::vector<std::string> sourceMappingIDs;
        std::vector<std::string> sourceInputIDs;

        static ResultBinding fromJson(const JsonReader& reader);
    };

    std::string platform;
    std::string blocker;  // non-empty: the guide cannot be built
    std::string question; // non-empty: the owner must answer first
    std::vector<Module> modules;
    std::vector<Page> pages;
    std::vector<std::string> test;
    Run runPlan;
    std::optional<std::string> requirementsHash;
    std::optional<std::vector<RequirementBinding>> requirementBindings;
    std::optional<std::vector<ResultBinding>> resultBindings;

    // Every field is required except the three optional ones and a page's
    // `providerApp`; null reads as absent. Unknown keys are ignored.
    // Throws DecodingError.
    static SetupBlueprint fromJson(const JsonReader& reader);

    // The addresses sorted bytewise, the one at position i named "S" + i.
    // Duplicates keep an id each.
    static SourceTable sourceTable(std::vector<std::string> urls);
    // The strict answer schema: closed objects requiring every property;
    // citations may only name the table's ids.
    static nlohmann::json schema(const SourceTable& sources);
    // `schema` with the requirements hash and the mapping and result ids of
    // `requirements` pinned. Expects the shape `schema` builds.
    static nlohmann::json bindingRequirements(const WorkflowRequirements& requirements, nlohmann::json schema);
    // The output-contract text that goes with the schema, word for word.
    static std::string_view instructions();

    // The code of the first blueprint rule this blueprint breaks against
    // `sources`, or none. The final requirements and guide checks are not
    // part of it.
    std::optional<std::string_view> failedCheck(const SourceTable& sources) const;

    // The guide: one step per page, coverage resolved to step indexes,
    // `now` as its preparation time, fingerprint and model empty. Throws the
    // rejected error with the first failing blueprint code, then the
    // requirements check's and the guide validation's errors unchanged.
    ResearchedSetup compile(const SourceTable& sources, const std::optional<WorkflowRequirements>& requirements,
                            Date now) const;
};

// The blueprint check codes, in evaluation order.
namespace BlueprintCheck {
inline constexpr std::string_view identities = "blueprint-identities";
inline constexpr std::string_view blockedContent = "blueprint-blocked-content";
inline constexpr std::string_view sources = "blueprint-sources";
inline constexpr std::string_view unrelatedModuleSource = "blueprint-unrelated-module-source";
inline constexpr std::string_view moduleDefinition = "blueprint-module-definition";
inline constexpr std::string_view prerequisiteOrder = "blueprint-prerequisite-order";
inline constexpr std::string_view settingsOwner = "blueprint-settings-owner";
inline constexpr std::string_view pageOwner = "blueprint-page-owner";
inline constexpr std::string_view unexpectedDestination = "blueprint-unexpected-destination";
inline constexpr std::string_view filterOrder = "blueprint-filter-order";
inline constexpr std::string_view retryOwnerOrder = "blueprint-retry-owner-order";
inline constexpr std::string_view retrySettingsPrerequisite = "blueprint-retry-settings-prerequisite";
inline constexpr std::string_view unrelatedSettingsSource = "blueprint-unrelated-settings-source";
inline constexpr std::string_view providerBridge = "blueprint-provider-bridge";
inline constexpr std::string_view unconfiguredModule = "blueprint-unconfigured-module";
inline constexpr std::string_view moduleOrder = "blueprint-module-order";
inline constexpr std::string_view requirementPage = "blueprint-requirement-page";
inline constexpr std::string_view resultPage = "blueprint-result-page";
} // namespace BlueprintCheck

} // namespace skeinwell
