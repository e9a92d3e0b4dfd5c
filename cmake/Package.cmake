# What an installed pairset offers its users: the CMake package
# (find_package(pairset), targets pairset::pairset, pairset::lexicon and
# pairset::rynutils) and pkg-config's pairset.pc. Headers go to
# include/pairset/, which both add to the include path, so that generic
# names such as lexicon.h never land in a shared include folder.
include(CMakePackageConfigHelpers)

set(PAIRSET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pairset)
# The license, named in the package files; its text is installed to
# share/doc/pairset/LICENSE.
set(PAIRSET_LICENSE "MIT")
# A static pairset brings its users ACE (the registry mutex on POSIX).
if(PAIRSET_LIBRARY_TYPE STREQUAL "STATIC" AND TARGET PkgConfig::ACE)
  set(PAIRSET_FIND_ACE ON)
else()
  set(PAIRSET_FIND_ACE OFF)
endif()

install(EXPORT pairsetTargets NAMESPACE pairset:: DESTINATION ${PAIRSET_CMAKE_DIR})
configure_package_config_file(cmake/pairsetConfig.cmake.in ${PROJECT_BINARY_DIR}/pairsetConfig.cmake
  INSTALL_DESTINATION ${PAIRSET_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pairsetConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pairsetConfig.cmake ${PROJECT_BINARY_DIR}/pairsetConfigVersion.cmake
  DESTINATION ${PAIRSET_CMAKE_DIR})

# pairset.pc. Libs.private and Requires.private are what a static pairset
# needs besides itself (pkg-config --static).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(PAIRSET_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(PAIRSET_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(PAIRSET_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(PAIRSET_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(PAIRSET_PC_REQUIRES_PRIVATE "")
if(TARGET PkgConfig::ACE)
  set(PAIRSET_PC_REQUIRES_PRIVATE "ACE")
endif()
set(PAIRSET_PC_CFLAGS "")
if(PAIRSET_LIBRARY_TYPE STREQUAL "STATIC")
  set(PAIRSET_PC_CFLAGS " -DPAIRSET_STATIC -DLEXICON_STATIC -DRYNUTILS_STATIC")
endif()
# The prefix is the one the files are installed under (cmake --install
# --prefix may change it after configuring), so it is filled in then.
set(PAIRSET_PC_PREFIX "@PAIRSET_PC_PREFIX@")
configure_file(cmake/pairset.pc.in ${PROJECT_BINARY_DIR}/pairset.pc.in @ONLY)
install(CODE "
  set(PAIRSET_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/pairset.pc.in\" \"${PROJECT_BINARY_DIR}/pairset.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/pairset.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
