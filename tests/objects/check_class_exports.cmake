# SPDX-License-Identifier: MIT
# Fails unless every line of REQUIRED is a defined dynamic symbol of LIBRARY.
#
# cmake -DNM=<nm> -DLIBRARY=<libpairset.so> -DREQUIRED=<class_exports.txt>
#       -P check_class_exports.cmake

cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../read_exports.cmake)
pairset_read_exports("${NM}" "${LIBRARY}" exported)

file(STRINGS "${REQUIRED}" required REGEX "^[^#]")
set(missing "")
foreach(name IN LISTS required)
  if(NOT name IN_LIST exported)
    string(APPEND missing "  ${name}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not exported from ${LIBRARY}:\n${missing}")
endif()
