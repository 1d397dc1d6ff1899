# A header that compiles only after its includer happened to include
# something else first breaks the next file that includes it, and unity
# batches and precompiled headers hide that. add_header_check(<library>)
# adds <library>HeaderCheck: one unit per header of the library, holding
# that include alone, parsed with the library's own include paths,
# definitions and options. Only in the include check's build
# (SKEINWELL_INCLUDE_CHECK, which has no batches or precompiled headers), and
# built only when asked (make check-includes does). Called beside the
# library, where the targets it links are known.
# IncludeCheck builds every library so checked and its header units.
if(SKEINWELL_INCLUDE_CHECK)
  add_custom_target(IncludeCheck)
endif()

function(add_header_check library)
  if(NOT SKEINWELL_INCLUDE_CHECK)
    return()
  endif()
  add_dependencies(IncludeCheck ${library})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${library}/*.hpp)
  # A source whose first line of code includes a header already parses
  # that header on its own; those headers need no unit of their own.
  get_target_property(sources ${library} SOURCES)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(source MATCHES "\\.cpp$" AND EXISTS ${source})
      file(STRINGS ${source} first_include REGEX "^#include " LIMIT_COUNT 1)
      if(first_include MATCHES "^#include \"([^\"]+)\"")
        list(REMOVE_ITEM headers ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  set(units)
  foreach(header ${headers})
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/HeaderCheck/${header}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
    list(APPEND units ${unit})
  endforeach()
  if(NOT units)
    return()
  endif()
  add_library(${library}HeaderCheck OBJECT EXCLUDE_FROM_ALL ${units})
  add_dependencies(IncludeCheck ${library}HeaderCheck)
  # The libraries it links give their headers as system headers, as the
  # library's own build sees them; its own paths come from the library.
  target_link_libraries(${library}HeaderCheck PRIVATE $<TARGET_PROPERTY:${library},LINK_LIBRARIES>)
  target_include_directories(${library}HeaderCheck PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${library}HeaderCheck PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  target_compile_options(${library}HeaderCheck PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>)
endfunction()
