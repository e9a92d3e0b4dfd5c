# The API reference: the comments of the public headers rendered by Doxygen
# (target docs, into build/docs/html). Only for a build of this tree itself:
# a project that adds it keeps the target name docs for its own.
if(NOT PAIRSET_TOP_LEVEL)
  return()
endif()
find_package(Doxygen QUIET)
find_program(AWK_EXECUTABLE NAMES awk gawk mawk)
if(NOT DOXYGEN_FOUND OR NOT AWK_EXECUTABLE)
  return()
endif()
configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/docs/Doxyfile
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/docs
  COMMENT "API reference (Doxygen) into ${PROJECT_BINARY_DIR}/docs/html"
  VERBATIM)
