# The optional Debian packages of cmake/optional_packages.txt, for the build: each library
# looked for the way it offers itself, and one line for each that is missing. Which targets a library enables is said where they are defined
# (enchant/, qlm/); which test files need one, in tests/CMakeLists.txt.
#
# After this file: QLM_OPTIONAL_PACKAGES (every package of the list), QLM_MISSING_LIBRARIES
# (the libraries not found), QLM_ENCHANT_FOUND with PkgConfig::QLM_ENCHANT, and
# nlohmann_json_FOUND with nlohmann_json::nlohmann_json.

set(QLM_OPTIONAL_PACKAGES_LIST ${CMAKE_CURRENT_LIST_DIR}/optional_packages.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QLM_OPTIONAL_PACKAGES_LIST})

# Each line of the list as QLM_OPTIONAL_<package>_KIND, _PATHS (a list) and _ENABLES.
set(QLM_OPTIONAL_PACKAGES)
file(STRINGS ${QLM_OPTIONAL_PACKAGES_LIST} qlm_optional_lines REGEX "^[^#]")
foreach(line IN LISTS qlm_optional_lines)
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "${QLM_OPTIONAL_PACKAGES_LIST}: not four fields: ${line}")
  endif()
  list(TRANSFORM fields STRIP)
  list(GET fields 0 package)
  list(GET fields 1 kind)
  list(GET fields 2 paths)
  list(GET fields 3 enables)
  separate_arguments(paths UNIX_COMMAND "${paths}")
  list(APPEND QLM_OPTIONAL_PACKAGES ${package})
  set(QLM_OPTIONAL_${package}_KIND ${kind})
  set(QLM_OPTIONAL_${package}_PATHS ${paths})
  set(QLM_OPTIONAL_${package}_ENABLES "${enables}")
endforeach()

# The libraries. Found at the top of the tree, so that their imported targets reach every folder.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QLM_ENCHANT QUIET IMPORTED_TARGET enchant-2 glib-2.0)
endif()
find_package(nlohmann_json 3 QUIET)
function(quillmark_library_found package found)
  if(found)
    set(QLM_FOUND_${package} TRUE PARENT_SCOPE)
  else()
    set(QLM_FOUND_${package} FALSE PARENT_SCOPE)
  endif()
endfunction()
quillmark_library_found(libenchant-2-dev "${QLM_ENCHANT_FOUND}")
quillmark_library_found(nlohmann-json3-dev "${nlohmann_json_FOUND}")

set(QLM_MISSING_LIBRARIES)
foreach(package IN LISTS QLM_OPTIONAL_PACKAGES)
  if(NOT QLM_OPTIONAL_${package}_KIND STREQUAL "library")
    continue()
  endif()
  if(NOT DEFINED QLM_FOUND_${package})
    message(FATAL_ERROR "${QLM_OPTIONAL_PACKAGES_LIST} lists the library ${package}, which this file does not look for")
  endif()
  if(NOT QLM_FOUND_${package})
    list(APPEND QLM_MISSING_LIBRARIES ${package})
    message(STATUS "Left out: ${QLM_OPTIONAL_${package}_ENABLES} (install the Debian package ${package})")
  endif()
endforeach()
