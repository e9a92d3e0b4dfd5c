# SPDX-License-Identifier: MIT
# What an installed pairset offers its users: the CMake package
# (find_package(pairset), targets pairset::pairset, pairset::lexicon and
# pairset::rynutils) and pkg-config's pairset.pc. Headers go to
# include/pairset/, which both add to the include path, so that generic
# names such as lexicon.h never land in a shared include folder.
#
# A shared and a static build may be installed into the same prefix, in
# either order: each brings its own targets file
# (pairset-shared-targets.cmake, pairset-static-targets.cmake) under the one
# pairsetConfig.cmake, which both builds write alike and which picks the
# shared libraries unless the static ones are asked for. pairset.pc
# describes the shared build wherever one is installed; the static build's
# own description is pairset-static.pc.
include(CMakePackageConfigHelpers)

set(PAIRSET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pairset)
# The license, named in the package files; its text is installed to
# share/doc/pairset/LICENSE.
set(PAIRSET_LICENSE "MIT")
# The static library brings its users ACE (the registry mutex on POSIX).
# Decided by the platform, not by the build type: both builds write the
# same pairsetConfig.cmake.
if(TARGET PkgConfig::ACE)
  set(PAIRSET_STATIC_NEEDS_ACE ON)
else()
  set(PAIRSET_STATIC_NEEDS_ACE OFF)
endif()

install(EXPORT ${PAIRSET_EXPORT_SET} NAMESPACE pairset:: FILE ${PAIRSET_EXPORT_SET}.cmake
  DESTINATION ${PAIRSET_CMAKE_DIR})
configure_package_config_file(cmake/pairsetConfig.cmake.in ${PROJECT_BINARY_DIR}/pairsetConfig.cmake
  INSTALL_DESTINATION ${PAIRSET_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pairsetConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pairsetConfig.cmake ${PROJECT_BINARY_DIR}/pairsetConfigVersion.cmake
  DESTINATION ${PAIRSET_CMAKE_DIR})

# The .pc files.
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
if(PAIRSET_STATIC_NEEDS_ACE)
  set(PAIRSET_PC_REQUIRES_PRIVATE "ACE")
endif()
set(PAIRSET_PC_STATIC_CFLAGS "-DPAIRSET_STATIC -DLEXICON_STATIC -DRYNUTILS_STATIC")
# -l<name> of each library, and the static archives' file names.
set(PAIRSET_PC_LIBS "")
set(PAIRSET_PC_ARCHIVES "")
foreach(target pairset pairset_lexicon pairset_rynutils)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  string(APPEND PAIRSET_PC_LIBS " -l${name}")
  string(APPEND PAIRSET_PC_ARCHIVES " \${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}${name}${CMAKE_STATIC_LIBRARY_SUFFIX}")
endforeach()
if(PAIRSET_LIBRARY_TYPE STREQUAL "SHARED")
  set(PAIRSET_PC_CFLAGS "")
  set(PAIRSET_PC_KIND shared)
else()
  set(PAIRSET_PC_CFLAGS " ${PAIRSET_PC_STATIC_CFLAGS}")
  set(PAIRSET_PC_KIND static)
endif()
# The prefix is the one the files are installed under (cmake --install
# --prefix may change it after configuring), so it is filled in then. On
# Windows, where an SDK is unpacked wherever its user likes (and CPack
# installs into a staging folder of its own), the prefix is found from the
# .pc file's own place.
set(PAIRSET_PC_PREFIX "@PAIRSET_PC_PREFIX@")
set(pc_prefix "\${CMAKE_INSTALL_PREFIX}")
if(WIN32 AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  file(RELATIVE_PATH pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(pc_prefix "\\\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(cmake/pairset.pc.in ${PROJECT_BINARY_DIR}/pairset.pc.in @ONLY)
set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${pc_dir}")
  set(pc_destination "${pc_dir}")
else()
  set(pc_destination "\${CMAKE_INSTALL_PREFIX}/${pc_dir}")
endif()
if(PAIRSET_LIBRARY_TYPE STREQUAL "SHARED")
  # Takes the place of a static build's pairset.pc, even a newer file.
  install(CODE "
    set(PAIRSET_PC_PREFIX \"${pc_prefix}\")
    configure_file(\"${PROJECT_BINARY_DIR}/pairset.pc.in\" \"${PROJECT_BINARY_DIR}/pairset.pc\" @ONLY)
    file(REMOVE \"\$ENV{DESTDIR}${pc_destination}/pairset.pc\")
  ")
  install(FILES ${PROJECT_BINARY_DIR}/pairset.pc DESTINATION ${pc_dir})
else()
  # pairset-static.pc names the archives themselves: beside the shared
  # libraries, -lpairset would link those. pairset.pc only where no shared
  # build has written its own.
  configure_file(cmake/pairset-static.pc.in ${PROJECT_BINARY_DIR}/pairset-static.pc.in @ONLY)
  install(CODE "
    set(PAIRSET_PC_PREFIX \"${pc_prefix}\")
    foreach(pc pairset pairset-static)
      configure_file(\"${PROJECT_BINARY_DIR}/\${pc}.pc.in\" \"${PROJECT_BINARY_DIR}/\${pc}.pc\" @ONLY)
    endforeach()
    file(INSTALL \"${PROJECT_BINARY_DIR}/pairset-static.pc\" DESTINATION \"${pc_destination}\")
    set(shared_mark \"\")
    if(EXISTS \"\$ENV{DESTDIR}${pc_destination}/pairset.pc\")
      file(STRINGS \"\$ENV{DESTDIR}${pc_destination}/pairset.pc\" shared_mark REGEX \"^# build: shared\$\")
    endif()
    if(NOT shared_mark)
      file(INSTALL \"${PROJECT_BINARY_DIR}/pairset.pc\" DESTINATION \"${pc_destination}\")
    endif()
  ")
endif()
