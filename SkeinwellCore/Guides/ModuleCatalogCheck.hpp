#pragma once

// The configuration check of a guide's pages against the catalogue's checked
// fields. It lives with the guide records, since the catalogue itself knows
// nothing of guides.

#include <vector>

#include "SkeinwellCore/Catalog/ModuleCatalog.hpp"
#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

namespace skeinwell::ModuleCatalog {

// Checks that the guide pages configuring `module` set every required field
// that applies, and map it from an earlier step where they say they map it.
// Throws AnalysisError naming the first failing field's label.
void validateConfiguration(const Module& module, const std::vector<ResearchedSetup::Step>& pages);

} // namespace skeinwell::ModuleCatalog
