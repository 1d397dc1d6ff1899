#pragma once

#include <string_view>

// The two module catalogue texts, compiled into the program from
// SkeinwellCore/Catalog/texts/ at build time: nothing is read from disk at run
// time. Defined in a source file that the build generates.
namespace skeinwell::ModuleCatalogTexts {

// Modules described by schemas.
extern const std::string_view core;
// Modules with checked, flattened field lists.
extern const std::string_view extended;

} // namespace skeinwell::ModuleCatalogTexts
