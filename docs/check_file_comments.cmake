# SPDX-License-Identifier: MIT
# Run by the target docs before Doxygen: Doxygen checks the declarations of
# a header only when the header itself is documented, so an installed
# header without an @file comment would pass with nothing documented.
# Usage: cmake -DHEADERS=<list> -P check_file_comments.cmake
set(missing "")
foreach(header IN LISTS HEADERS)
  file(STRINGS "${header}" lines REGEX "[@\\\\]file")
  if(NOT lines)
    list(APPEND missing "${header}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "docs: these installed headers have no @file comment, so Doxygen would not check them:\n  ${shown}")
endif()
