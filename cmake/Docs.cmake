# SPDX-License-Identifier: MIT
# The API reference: the doc comments of the installed headers rendered by
# Doxygen (target docs, into <build>/docs/html). Any Doxygen warning, an
# undocumented public declaration or parameter among them, fails the
# target. Only for a build of this tree itself: a project that adds it keeps
# the target name docs for its own.
#
# cmake --install copies the rendered pages to share/doc/pairset/html when
# the target has been built; without them it installs the rest as usual.
if(NOT PAIRSET_TOP_LEVEL)
  return()
endif()
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "docs: doxygen was not found; install it (apt-get install doxygen) and configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()
configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
# Every header the reference covers, as Doxygen's INPUT finds them.
file(GLOB PAIRSET_DOCUMENTED_HEADERS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/pairset/include/*.h
  ${PROJECT_SOURCE_DIR}/pairset/include/*.hpp
  ${PROJECT_SOURCE_DIR}/support/lexicon/include/*.h
  ${PROJECT_SOURCE_DIR}/support/rynutils/include/*.h)
list(APPEND PAIRSET_DOCUMENTED_HEADERS ${PROJECT_BINARY_DIR}/pairset/include/pairset_version.h)
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} "-DHEADERS=${PAIRSET_DOCUMENTED_HEADERS}" -P ${PROJECT_SOURCE_DIR}/docs/check_file_comments.cmake
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/docs
  COMMENT "API reference (Doxygen) into ${PROJECT_BINARY_DIR}/docs/html"
  VERBATIM)
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html OPTIONAL)
