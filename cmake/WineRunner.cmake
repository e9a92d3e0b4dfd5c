# SPDX-License-Identifier: MIT
# Writes wine-run.sh into the build directory: the emulator (see the MinGW
# toolchain file) through which CTest runs the cross-built Windows programs.
# It is written once every target exists, so that the folder of every DLL of
# the tree is on Wine's search path, whoever adds the DLL.

function(pairset_collect_shared_library_dirs directory out)
  # A function sees its caller's variables: without this, every level would
  # start from the list of the level above and hand it back again, doubling
  # the list with each folder.
  set(dirs "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND dirs "Z:$<TARGET_FILE_DIR:${target}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    pairset_collect_shared_library_dirs(${subdirectory} subdirectory_dirs)
    list(APPEND dirs ${subdirectory_dirs})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

function(pairset_write_wine_runner)
  pairset_collect_shared_library_dirs(${CMAKE_SOURCE_DIR} dirs)
  set(PAIRSET_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(PAIRSET_WINEARCH win32)
    set(PAIRSET_WINE wine)
  else()
    set(PAIRSET_WINEARCH win64)
    set(PAIRSET_WINE /usr/lib/wine/wine64)
  endif()
  set(PAIRSET_WINEPATH "$<REMOVE_DUPLICATES:${dirs}>")
  file(READ ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in template)
  string(CONFIGURE "${template}" script @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CROSSCOMPILING_EMULATOR} CONTENT "${script}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pairset_write_wine_runner)
