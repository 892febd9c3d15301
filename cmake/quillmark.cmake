# How a folder of the project becomes its library, and a program its executable. Every
# folder's CMakeLists.txt says what it holds with these; the fuzz build (tests/fuzz) includes
# the same folders with QLM_FUZZ_BUILD set, so each library is defined once.
#
# Includes are written from the project root ("core/dictionary.h"): the root is the one
# include directory, and no folder's own directory is.

get_filename_component(QLM_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# quillmark_library(NAME [POSITION_INDEPENDENT] SOURCES ... [LINKS ...]): quillmark_NAME.
# POSITION_INDEPENDENT for what a shared object may link (a plug-in in another program).
function(quillmark_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "POSITION_INDEPENDENT" "" "SOURCES;LINKS")
  add_library(quillmark_${name} STATIC ${arg_SOURCES})
  target_include_directories(quillmark_${name} PUBLIC ${QLM_ROOT})
  if(arg_LINKS)
    target_link_libraries(quillmark_${name} PUBLIC ${arg_LINKS})
  endif()
  if(arg_POSITION_INDEPENDENT)
    set_target_properties(quillmark_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# quillmark_program(NAME MAIN LINKS ...): one of the programs; none in the fuzz build.
function(quillmark_program name main)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS")
  if(QLM_FUZZ_BUILD)
    return()
  endif()
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${arg_LINKS})
endfunction()

# quillmark_plugin(NAME SOURCES ... LINKS ...): a shared object that another program loads
# (NAME.so, no "lib" prefix). Only the entry points that a source marks with
# QLM_PLUGIN_EXPORT are exported; the project's libraries linked into it stay hidden, so
# that they never clash with what the host program has loaded. None in the fuzz build.
function(quillmark_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  if(QLM_FUZZ_BUILD)
    return()
  endif()
  add_library(${name} MODULE ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LINKS})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE "QLM_PLUGIN_EXPORT=__attribute__((visibility(\"default\")))")
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# The package version, from the one place that holds it: the root's project() line. For a
# build (the fuzz build) that is not the root's own.
function(quillmark_read_version out)
  file(STRINGS ${QLM_ROOT}/CMakeLists.txt line REGEX "^project\\(.* VERSION ")
  string(REGEX REPLACE ".* VERSION ([0-9.]+).*" "\\1" version "${line}")
  set(${out} ${version} PARENT_SCOPE)
endfunction()

# The folders, in the order of what they link.
set(QLM_LIBRARY_FOLDERS core console reading parallel builder mixer qlm)

# The optional libraries, and the provider where libenchant-2-dev is installed.
include(${CMAKE_CURRENT_LIST_DIR}/optional_packages.cmake)
if(QLM_ENCHANT_FOUND)
  list(APPEND QLM_LIBRARY_FOLDERS enchant)
endif()
