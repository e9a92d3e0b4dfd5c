# SPDX-License-Identifier: MIT
# Run by CPack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS),
# for what CPack does not do itself:
# - the Multi-Arch field of the packages named in CPACK_DEBIAN_MULTI_ARCH
#   ("package=value;...");
# - manual pages compressed (gzip -9n), as Debian installs them.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(file_name "${deb}" NAME)
  if(NOT file_name MATCHES "^([^_]+)_.*\\.deb$")
    continue()
  endif()
  set(package "${CMAKE_MATCH_1}")
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(changed OFF)

  foreach(entry IN LISTS CPACK_DEBIAN_MULTI_ARCH)
    if(entry MATCHES "^${package}=(.+)$")
      file(READ "${tree}/DEBIAN/control" control)
      string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: ${CMAKE_MATCH_1}\n" control "\n${control}")
      string(SUBSTRING "${control}" 1 -1 control)
      file(WRITE "${tree}/DEBIAN/control" "${control}")
      set(changed ON)
    endif()
  endforeach()

  file(GLOB_RECURSE pages LIST_DIRECTORIES false "${tree}/usr/share/man/*")
  list(FILTER pages EXCLUDE REGEX "\\.gz$")
  if(pages)
    execute_process(COMMAND gzip -9n ${pages} COMMAND_ERROR_IS_FATAL ANY)
    # The md5sums list names each file: the pages now end in .gz.
    file(STRINGS "${tree}/DEBIAN/md5sums" sums)
    set(new_sums "")
    foreach(line IN LISTS sums)
      string(REGEX REPLACE "^[0-9a-f]+  " "" path "${line}")
      if(EXISTS "${tree}/${path}.gz" AND NOT EXISTS "${tree}/${path}")
        file(MD5 "${tree}/${path}.gz" sum)
        set(line "${sum}  ${path}.gz")
      endif()
      string(APPEND new_sums "${line}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${new_sums}")
    set(changed ON)
  endif()

  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
