# Writes OUTPUT, a C++ source defining the module catalogue texts of
# ModuleCatalogTexts.hpp as raw string literals read from CORE and EXTENDED.
# Run with cmake -P by the build whenever a catalogue text changes.
set(delimiter "catalog")

function(literal_of path out)
  file(READ "${path}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} contains the raw string delimiter )${delimiter}\"")
  endif()
  set(${out} "R\"${delimiter}(${text})${delimiter}\"" PARENT_SCOPE)
endfunction()

literal_of("${CORE}" core)
literal_of("${EXTENDED}" extended)

set(source "// Generated from SkeinwellCore/catalog by EmbedCatalogTexts.cmake: do not edit.
#include \"SkeinwellCore/Catalog/ModuleCatalogTexts.hpp\"

namespace skeinwell::ModuleCatalogTexts {

const std::string_view core = ${core};
const std::string_view extended = ${extended};

} // namespace skeinwell::ModuleCatalogTexts
")
file(WRITE "${OUTPUT}" "${source}")
