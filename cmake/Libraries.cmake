# The libraries of C exports (the media libraries and the stand-ins for the
# outside ones) are each a static core, linked whole into the tests and into
# a shared library that exports the names of its version script and nothing
# else.

# chamberly_library_core(<name> <sources>...)
# The core: position-independent (it goes into a shared library), hidden
# symbols, sources included from the project root.
function(chamberly_library_core name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  chamberly_warnings(${name})
endfunction()

# chamberly_export_library(<name> CORE <core> MAP <version script> SOURCES <sources>...)
# The shared library over <core>: only the version script's names leave it,
# whatever the build adds (a sanitizer build instantiates templates with
# default visibility, and the static libraries linked in keep theirs local).
function(chamberly_export_library name)
  cmake_parse_arguments(L "" "CORE;MAP" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${L_CORE})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${L_MAP})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${L_MAP})
  chamberly_warnings(${name})
endfunction()
