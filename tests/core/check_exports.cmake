# SPDX-License-Identifier: MIT
# Checks the dynamic symbol table of libpairset: every name listed in
# REQUIRED is defined, and nothing else leaves the library but the names the
# public header declares and the three exported classes. A stray helper would
# become part of the interface; a test entry point (pairset_internal_*, only
# in the test build) would let any caller bypass the checks of the puts.
#
# cmake -DNM=<nm> -DLIBRARY=<libpairset.so> -DHEADER=<pairset.h>
#       -DREQUIRED=<typed_exports.txt> [-DREQUIRED_EXT=<ext_exports.txt>]
#       -P check_exports.cmake

cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../read_exports.cmake)
pairset_read_exports("${NM}" "${LIBRARY}" exported)

# pairset_ext.h, beside the header, declares pairset's own extensions.
get_filename_component(header_dir "${HEADER}" DIRECTORY)
file(STRINGS "${HEADER}" declarations REGEX "^PAIRSET_API ")
file(STRINGS "${header_dir}/pairset_ext.h" ext_declarations REGEX "^PAIRSET_API ")
list(APPEND declarations ${ext_declarations})
set(declared "")
foreach(declaration IN LISTS declarations)
  if(declaration MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(")
    list(APPEND declared "${CMAKE_MATCH_1}")
  endif()
endforeach()

file(STRINGS "${REQUIRED}" required REGEX "^[A-Za-z_]")
if(REQUIRED_EXT)
  file(STRINGS "${REQUIRED_EXT}" required_ext REGEX "^[A-Za-z_]")
  list(APPEND required ${required_ext})
endif()

set(problems "")
foreach(name IN LISTS required)
  if(NOT name IN_LIST exported)
    string(APPEND problems "  not exported: ${name}\n")
  endif()
  if(NOT name IN_LIST declared)
    string(APPEND problems "  not declared in the public header: ${name}\n")
  endif()
endforeach()

set(class_names "(KVSet|KVSetException|rynMakeCallOptionaArgs)")
foreach(name IN LISTS exported)
  if(name IN_LIST declared
     OR name MATCHES "^${class_names}::"
     OR name MATCHES "^(typeinfo|typeinfo name|vtable) for ${class_names}")
    continue()
  endif()
  string(APPEND problems "  exported but not part of the interface: ${name}\n")
endforeach()

list(LENGTH exported exported_count)
if(problems)
  message(FATAL_ERROR "${LIBRARY} (${exported_count} exported names):\n${problems}")
endif()
message(STATUS "${exported_count} exported names, all part of the interface")
