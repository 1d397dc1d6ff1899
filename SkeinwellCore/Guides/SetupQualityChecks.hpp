#pragma once

#include <set>
#include <string>
#include <string_view>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

// Whether a compiled setup guide is good enough to be shown: the rules the
// guide instructions ask of the model, enforced in code. Every guide
// compiler runs them on what it builds.
namespace skeinwell::SetupResearch {

// The check codes, in the order in which they are first tested.
namespace QualityCheck {
inline constexpr std::string_view summaryFormat = "summary-format";
inline constexpr std::string_view blockedGuideHasSteps = "blocked-guide-has-steps";
inline constexpr std::string_view stepOrTestFormat = "step-or-test-format";
inline constexpr std::string_view runPlan = "run-plan";
inline constexpr std::string_view eventNeedsTrigger = "event-needs-trigger";
inline constexpr std::string_view scheduledInstantTrigger = "scheduled-instant-trigger";
inline constexpr std::string_view unrelatedSettingsSource = "unrelated-settings-source";
inline constexpr std::string_view unrelatedModuleSource = "unrelated-module-source";
inline constexpr std::string_view setupTarget = "setup-target";
inline constexpr std::string_view filterConnection = "filter-connection";
inline constexpr std::string_view setupOwner = "setup-owner";
inline constexpr std::string_view unexpectedConnection = "unexpected-connection";
inline constexpr std::string_view moduleInstanceFormat = "module-instance-format";
inline constexpr std::string_view setupLocation = "setup-location";
inline constexpr std::string_view unclearSetupInstruction = "unclear-setup-instruction";
inline constexpr std::string_view moduleDefinitionMismatch = "module-definition-mismatch";
inline constexpr std::string_view inputBindingsMismatch = "input-bindings-mismatch";
inline constexpr std::string_view inputBindingOrder = "input-binding-order";
inline constexpr std::string_view inputOutputMissing = "input-output-missing";
inline constexpr std::string_view inputOutputTypeMismatch = "input-output-type-mismatch";
inline constexpr std::string_view stepCopyOrSource = "step-copy-or-source";
inline constexpr std::string_view unrelatedRunPlanSource = "unrelated-run-plan-source";
} // namespace QualityCheck

// The error a guide is refused with: "The guide needs a correction before
// it can be shown. Check: <code>."
AnalysisError rejected(std::string_view code);

// Returns when the guide passes; otherwise throws the `rejected` error of
// the first failing check, or passes on the catalogue's configuration error
// unchanged. `sources` are the documentation addresses research collected:
// a guide may cite only those of them that the source policy accepts. The
// guide is never changed. Character limits count user-perceived characters
// of the untrimmed text.
void validate(const ResearchedSetup& guide, const std::set<std::string>& sources);

} // namespace skeinwell::SetupResearch
