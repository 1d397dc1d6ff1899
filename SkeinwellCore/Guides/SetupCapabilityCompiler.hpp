#pragma once

#include <optional>
#include <vector>

#include "SkeinwellCore/Guides/SetupBlueprint.hpp"
#include "SkeinwellCore/Guides/SetupCapabilityCompilerRevision.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

// The local guide producers' shared steps: what a compiled blueprint needs
// beyond its pages.
namespace skeinwell::SetupCapabilityCompiler {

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
