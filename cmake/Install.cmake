# SPDX-License-Identifier: MIT
# Where the installed files go and which package each belongs to. The
# install components are the binary packages (cmake/Packaging.cmake):
#   libraries      the shared libraries (and on Windows their run-time DLLs)
#   development    headers, import and static libraries, CMake package, .pc
#   tools          kvs, dllswap and their manual pages
#   documentation  the API reference and the guides
# An install() without COMPONENT takes the default of its folder, set in the
# top-level CMakeLists.txt.

# The shared and the static build install side by side into one prefix,
# each with its own export set and targets file.
string(TOLOWER "${PAIRSET_LIBRARY_TYPE}" PAIRSET_LIBRARY_KIND)
set(PAIRSET_EXPORT_SET pairset-${PAIRSET_LIBRARY_KIND}-targets)

# Installs one library of the tree: the run-time part (shared object, DLL)
# with the libraries, the link-time part (name link, import or static
# library) with the development files.
function(pairset_install_library target)
  install(TARGETS ${target} EXPORT ${PAIRSET_EXPORT_SET}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endfunction()
