# SPDX-License-Identifier: MIT
# The API reference: the doc comments of the installed headers and the
# guides rendered by Doxygen (target docs) as HTML (<build>/docs/html) and
# as section-3 manual pages (<build>/docs/man/man3). With PAIRSET_WERROR
# (as CI builds) any Doxygen warning, an undocumented public declaration or
# parameter among them, fails the target; otherwise warnings are shown,
# since another Doxygen version may warn of things this one does not. Only for a build of this tree itself: a project that adds it keeps
# the target name docs for its own.
#
# With PAIRSET_BUILD_DOCS (on where Doxygen is found, for the build
# machine's own system) the reference is part of every build, so that
# cmake --install always has it: the HTML to share/doc/pairset/html, the
# manual pages of the interface's names with the development files. Without
# it, cmake --install copies what a build of the target docs left, if any.
if(NOT PAIRSET_TOP_LEVEL)
  return()
endif()
find_package(Doxygen QUIET)
set(docs_default OFF)
if(DOXYGEN_FOUND AND NOT CMAKE_CROSSCOMPILING)
  set(docs_default ON)
endif()
option(PAIRSET_BUILD_DOCS "Build the API reference and the manual pages with the library (needs Doxygen)"
  ${docs_default})
if(PAIRSET_BUILD_DOCS AND NOT DOXYGEN_FOUND)
  message(FATAL_ERROR "PAIRSET_BUILD_DOCS is ON but doxygen was not found; install it (apt-get install doxygen) "
    "or configure with -DPAIRSET_BUILD_DOCS=OFF")
endif()
if(NOT DOXYGEN_FOUND)
  message(STATUS "pairset: doxygen not found: no API reference and no per-function manual pages")
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "docs: doxygen was not found; install it (apt-get install doxygen) and configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()
if(PAIRSET_WERROR)
  set(PAIRSET_DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
else()
  set(PAIRSET_DOXYGEN_WARN_AS_ERROR NO)
endif()
configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
# Every header the reference covers, as Doxygen's INPUT finds them.
file(GLOB PAIRSET_DOCUMENTED_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/pairset/include/*.h
  ${PROJECT_SOURCE_DIR}/pairset/include/*.hpp
  ${PROJECT_SOURCE_DIR}/support/lexicon/include/*.h
  ${PROJECT_SOURCE_DIR}/support/rynutils/include/*.h)
list(APPEND PAIRSET_DOCUMENTED_HEADERS ${PROJECT_BINARY_DIR}/pairset/include/pairset_version.h)
file(GLOB docs_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/guides/*.md)
set(docs_all "")
if(PAIRSET_BUILD_DOCS)
  set(docs_all ALL)
endif()
# Made again only when a header, a page or the configuration changes. Pages
# left by an earlier run under names no longer made would be installed too:
# each run starts from empty folders.
set(docs_stamp ${PROJECT_BINARY_DIR}/docs/reference.stamp)
add_custom_command(OUTPUT ${docs_stamp}
  COMMAND ${CMAKE_COMMAND} "-DHEADERS=${PAIRSET_DOCUMENTED_HEADERS}" -P ${PROJECT_SOURCE_DIR}/docs/check_file_comments.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/docs/html ${PROJECT_BINARY_DIR}/docs/man
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile
  COMMAND ${CMAKE_COMMAND} "-DHEADERS=${PAIRSET_DOCUMENTED_HEADERS}" -DOUTPUT=${PROJECT_BINARY_DIR}/docs
    -P ${PROJECT_SOURCE_DIR}/docs/check_reference.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${docs_stamp}
  DEPENDS ${PAIRSET_DOCUMENTED_HEADERS} ${docs_pages} ${PROJECT_SOURCE_DIR}/docs/mainpage.md
    ${PROJECT_BINARY_DIR}/docs/Doxyfile ${PROJECT_SOURCE_DIR}/docs/guide_links.sed
    ${PROJECT_SOURCE_DIR}/docs/check_reference.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/docs
  COMMENT "API reference (Doxygen) into ${PROJECT_BINARY_DIR}/docs/html and docs/man"
  VERBATIM)
add_custom_target(docs ${docs_all} DEPENDS ${docs_stamp})
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html OPTIONAL)
# The pages of the interface's own names (functions, classes, modules,
# headers): Doxygen also writes pages for every member, macro and guide,
# whose plain names (copy.3, SET.3) would collide with other packages'.
if(NOT WIN32)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/man/man3/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
    COMPONENT development OPTIONAL
    FILES_MATCHING
      PATTERN "CTkvs_*.3" PATTERN "RYNkvs_*.3" PATTERN "RYNKvs_*.3" PATTERN "PAIRSET_*.3" PATTERN "CTsym_*.3"
      PATTERN "ValidateKVS.3" PATTERN "delete_node.3" PATTERN "dump_line.3"
      PATTERN "KVSet*.3" PATTERN "rynMakeCallOptionaArgs*.3" PATTERN "pairset*.3")
endif()
