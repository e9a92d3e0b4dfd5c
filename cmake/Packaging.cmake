# SPDX-License-Identifier: MIT
# Binary packages made by CPack from the install components (cmake/Install.cmake):
#   Linux:   Debian packages (cpack -G DEB): libpairset<major> (the shared
#            libraries), libpairset-dev, pairset-tools, pairset-doc, and
#            python3-pairset where the Python module is built
#   Windows: one SDK archive (cpack -G ZIP) with every component
# libpairset-dev carries the static libraries too: a static build of the
# same tree, configured alike and built beforehand, is named with
# -DPAIRSET_PACKAGE_STATIC_BUILD_DIR=<its build folder> and installed into
# the packages beside this one. scripts/release.sh shows the whole sequence.
if(NOT PAIRSET_TOP_LEVEL)
  return()
endif()

set(PAIRSET_PACKAGE_STATIC_BUILD_DIR "" CACHE PATH
  "Build folder of a static build of this tree whose files join the packages")
set(PAIRSET_PACKAGE_MAINTAINER "The pairset developers <pairset@users.noreply.github.com>" CACHE STRING
  "Maintainer named in the Debian packages")

set(CPACK_PACKAGE_NAME pairset)
set(CPACK_PACKAGE_VENDOR "The pairset developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL libraries development tools documentation)
if(PAIRSET_PYTHON_BUILT AND NOT WIN32)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};pairset;ALL;/")
if(PAIRSET_PACKAGE_STATIC_BUILD_DIR)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${PAIRSET_PACKAGE_STATIC_BUILD_DIR};pairset;ALL;/")
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  # The license beside the folders, where an archive's reader looks first.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT documentation)
  # A toolchain file for the SDK's users and a README that names the
  # compiler's thread model, which C++ code linking the DLLs must share.
  set(PAIRSET_SDK_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
  get_filename_component(PAIRSET_SDK_C_COMPILER "${CMAKE_C_COMPILER}" NAME)
  get_filename_component(PAIRSET_SDK_CXX_COMPILER "${CMAKE_CXX_COMPILER}" NAME)
  get_filename_component(PAIRSET_SDK_RC_COMPILER "${CMAKE_RC_COMPILER}" NAME)
  set(PAIRSET_SDK_SYSROOT "${CMAKE_FIND_ROOT_PATH}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE compiler_says OUTPUT_QUIET)
  string(REGEX MATCH "Thread model: ([a-z0-9]+)" thread_line "${compiler_says}")
  set(PAIRSET_SDK_THREAD_MODEL "${CMAKE_MATCH_1}")
  if(NOT PAIRSET_SDK_THREAD_MODEL)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -v names no thread model")
  endif()
  set(sdk_toolchain toolchain-mingw-${PAIRSET_SDK_PROCESSOR}.cmake)
  configure_file(cmake/sdk-toolchain-mingw.cmake.in ${PROJECT_BINARY_DIR}/sdk/${sdk_toolchain} @ONLY)
  configure_file(cmake/sdk-README.txt.in ${PROJECT_BINARY_DIR}/sdk/README.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/sdk/${sdk_toolchain} DESTINATION ${CMAKE_INSTALL_DATADIR}/pairset
    COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/sdk/README.txt DESTINATION . COMPONENT documentation)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PAIRSET_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/pairset/pairset")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Programs that link the shared libraries find them in the build tree when
# their dependencies are worked out.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/pairset ${PROJECT_BINARY_DIR}/support/lexicon ${PROJECT_BINARY_DIR}/support/rynutils)

set(library_package libpairset${PROJECT_VERSION_MAJOR})
set(exact_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libpairset-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The static libraries need ACE's development files; pkg-config reads pairset.pc.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${exact_version}), libace-dev, pkgconf | pkg-config")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME pairset-tools)
# The programs link the shared libraries of the same build, which the
# dependency list worked out from the binaries leaves out.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${library_package} (= ${exact_version})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_NAME pairset-doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SHLIBDEPS OFF)
# The module is built for one version of the interpreter.
if(PAIRSET_PYTHON_BUILT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-pairset)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${PAIRSET_PYTHON_VERSION}), \
python3 (<< ${PAIRSET_PYTHON_NEXT_VERSION}), ${library_package} (= ${exact_version})")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "typed, ordered key-value sets - Python 3 module
pairset keeps typed, ordered key-value sets behind 32-bit handles. This
module builds, reads, writes, compares and converts them from Python: both
images, the JSON form, every value type.")
endif()

# Synopsis (first line) and extended description of each package.
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION "typed, ordered key-value sets behind 32-bit handles
pairset keeps typed, ordered key-value sets behind 32-bit handles, with a C
interface and a C++ object layer. Sets are written to and read from files
and memory images that are byte-identical on every platform.
.
This package holds the shared libraries libpairset, liblexicon and
librynutils.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "typed, ordered key-value sets - development files
pairset keeps typed, ordered key-value sets behind 32-bit handles, with a C
interface and a C++ object layer.
.
This package holds the headers, the static libraries, the CMake package
(find_package(pairset)), pkg-config's pairset.pc and the manual page.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "tools for pairset's key-value set images
kvs shows, converts, compares and edits the file and memory images of
pairset's key-value sets; dllswap installs updated library files.")
set(CPACK_DEBIAN_DOCUMENTATION_DESCRIPTION "typed, ordered key-value sets - documentation
The API reference of pairset's C and C++ interfaces and its guides.")
# The loader's cache is refreshed through dpkg's trigger.
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

# Each package's copyright file (machine-readable, Expat, the license of
# LICENSE) and the changelog of its Debian revision.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PAIRSET_COPYRIGHT_LINES REGEX "^Copyright")
list(TRANSFORM PAIRSET_COPYRIGHT_LINES REPLACE "^Copyright (\\([cC]\\) )?" "")
list(JOIN PAIRSET_COPYRIGHT_LINES "\n " PAIRSET_COPYRIGHT)
# string(REGEX REPLACE) anchors ^ at every match it continues from: first
# lines are cut by position.
function(pairset_drop_first_line text out)
  string(FIND "${text}" "\n" end)
  math(EXPR start "${end} + 1")
  string(SUBSTRING "${text}" ${start} -1 text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# The license text without its title, as a field's continuation lines.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
pairset_drop_first_line("${license_text}" license_text)
string(STRIP "${license_text}" license_text)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " PAIRSET_LICENSE_TEXT " ${license_text}")
# The templates' first line is their license comment, which neither
# output format allows.
function(pairset_debian_file name)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/${name}.in text)
  pairset_drop_first_line("${text}" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE ${PROJECT_BINARY_DIR}/debian/${name} "${text}")
endfunction()
pairset_debian_file(copyright)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(changelog_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP changelog_epoch "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d @${changelog_epoch}
  OUTPUT_VARIABLE PAIRSET_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(PAIRSET_DEBIAN_VERSION ${exact_version})
pairset_debian_file(changelog)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
execute_process(COMMAND ${GZIP_EXECUTABLE} -9nf ${PROJECT_BINARY_DIR}/debian/changelog)

# Only the packages carry them: CPack installs one component at a time,
# which takes these; cmake --install of everything leaves them out.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${doc_dir} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${doc_dir}
    RENAME changelog.Debian.gz COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
# The libraries of one version may be installed for several architectures
# at once; the documentation is the same for every architecture. CPack
# writes no Multi-Arch field and leaves manual pages as they are installed:
# both are seen to after the packages are made.
set(CPACK_DEBIAN_MULTI_ARCH "${library_package}=same;pairset-doc=foreign")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish-packages.cmake)

include(CPack)
