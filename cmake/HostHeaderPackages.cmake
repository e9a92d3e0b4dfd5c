# SPDX-License-Identifier: MIT
# Header-only dependencies in a cross build (MinGW): CLI11 (kvs) and
# nlohmann-json (the library and kvs) are the Debian packages' headers, the
# same for every target.
# The cross build cannot find their CMake packages (its search is confined
# to the MinGW root) and must not put the whole /usr/include on its include
# path, so each gets a folder of its own in the build tree that links to its
# headers alone, and a package of that name that find_package takes first
# (CMAKE_FIND_PACKAGE_REDIRECTS_DIR, CMake 3.24 and newer).
if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_FIND_PACKAGE_REDIRECTS_DIR)
  return()
endif()
include(CMakePackageConfigHelpers)

# pairset_host_header_package(PACKAGE TARGET HEADER_DIR VERSION_HEADER PREFIX)
# HEADER_DIR: the folder under /usr/include; PREFIX: of the version macros
# <PREFIX>_MAJOR, _MINOR, _PATCH in VERSION_HEADER.
function(pairset_host_header_package package target header_dir version_header prefix)
  set(headers /usr/include/${header_dir})
  if(NOT IS_DIRECTORY ${headers} OR NOT EXISTS ${headers}/${version_header})
    return()
  endif()
  set(version "")
  foreach(part MAJOR MINOR PATCH)
    file(STRINGS ${headers}/${version_header} line REGEX "#define ${prefix}_${part} +[0-9]+")
    string(REGEX MATCH "[0-9]+" number "${line}")
    list(APPEND version ${number})
  endforeach()
  list(JOIN version "." version)
  set(include_dir ${PROJECT_BINARY_DIR}/host-headers/${package})
  file(MAKE_DIRECTORY ${include_dir})
  file(CREATE_LINK ${headers} ${include_dir}/${header_dir} SYMBOLIC)
  string(TOLOWER ${package} name)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${name}-config.cmake
    "# Debian's ${package} headers, for the cross build (see ${CMAKE_CURRENT_LIST_FILE}).\n"
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${include_dir}\")\n"
    "endif()\n")
  write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${name}-config-version.cmake
    VERSION ${version} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
endfunction()

pairset_host_header_package(CLI11 CLI11::CLI11 CLI Version.hpp CLI11_VERSION)
pairset_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann detail/abi_macros.hpp
  NLOHMANN_JSON_VERSION)
