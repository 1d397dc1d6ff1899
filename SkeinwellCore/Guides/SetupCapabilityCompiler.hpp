#pragma once

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityPlan.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompilerRevision.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

// The local guide producers: a research answer's typed plan compiled into
// a guide without a second model request, and the steps the producers share.
namespace skeinwell::SetupCapabilityCompiler {

// The plan check codes, in evaluation order.
namespace CapabilityCheck {
inline constexpr std::string_view route = "capability-route";
inline constexpr std::string_view dynamicSchema = "capability-dynamic-schema";
inline constexpr std::string_view actualTrigger = "capability-actual-trigger";
inline constexpr std::string_view triggerMode = "capability-trigger-mode";
inline constexpr std::string_view duplicateField = "capability-duplicate-field";
inline constexpr std::string_view requiredField = "capability-required-field";
inline constexpr std::string_view emptyConfiguration = "capability-empty-configuration";
inline constexpr std::string_view fieldSchema = "capability-field-schema";
inline constexpr std::string_view accountChoice = "capability-account-choice";
inline constexpr std::string_view literalChoice = "capability-literal-choice";
inline constexpr std::string_view literalType = "capability-literal-type";
inline constexpr std::string_view literalWire = "capability-literal-wire";
inline constexpr std::string_view typedWire = "capability-typed-wire";
inline constexpr std::string_view identifierNamespace = "capability-identifier-namespace";
inline constexpr std::string_view emailSemanticType = "capability-email-semantic-type";
inline constexpr std::string_view identifierKind = "capability-identifier-kind";
inline constexpr std::string_view mappedEnum = "capability-mapped-enum";
inline constexpr std::string_view argumentKind = "capability-argument-kind";
inline constexpr std::string_view requirementCoverage = "capability-requirement-coverage";
inline constexpr std::string_view observedRule = "capability-observed-rule";
inline constexpr std::string_view observedRuleLength = "capability-observed-rule-length";
inline constexpr std::string_view resultCoverage = "capability-result-coverage";
} // namespace CapabilityCheck

// "This plan needs checked setup detail: <code>."
AnalysisError planRejected(std::string_view code);

// The blueprint a plan compiles to and its source table (one entry per
// invocation, from the module's documentation page); or the code of the
// first plan check it fails.
struct PlannedBlueprint {
    SetupBlueprint blueprint;
    SetupBlueprint::SourceTable sources;
};
std::variant<std::string_view, PlannedBlueprint> plannedBlueprint(const SetupCapabilityPlan& plan,
    const WorkflowRequirements& requirements,
    const std::vector<ModuleCatalog::Module>& catalogue = ModuleCatalog::modules());

// The guide of a typed plan: one page per argument, each field mapping an
// observed rule on the page that receives it, each required result bound;
// then the blueprint compiler's checks, and the guide stamped with `model`,
// the source-policy revision and the guide fingerprint, prepared at `now`.
// Throws `planRejected` of the first failing plan check, and the blueprint,
// requirement and guide checks' errors unchanged.
ResearchedSetup compile(const SetupCapabilityPlan& plan, const WorkflowRequirements& requirements,
    std::string_view model, Date now, const std::vector<ModuleCatalog::Module>& catalogue = ModuleCatalog::modules());

// The result bindings of `requirements`' required results, each anchored on
// the page that receives its first source mapping; the result's "field:
// value" is appended to that page's outputs. Snapshots before required
// results existed give an empty list. None when a required result cannot be
// covered this way (not a tag or field, no source mapping, no binding of
// them, or bindings that disagree on the page), or when a snapshot that has
// required results names none.
std::optional<std::vector<SetupBlueprint::ResultBinding>> resultCoverage(const WorkflowRequirements& requirements,
    std::vector<SetupBlueprint::Page>& pages, const std::vector<SetupBlueprint::RequirementBinding>& mappings);

} // namespace skeinwell::SetupCapabilityCompiler
