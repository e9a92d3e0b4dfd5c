# SPDX-License-Identifier: MIT
# Run by the target docs after Doxygen: what a reader of the reference and
# of the manual pages relies on, which Doxygen itself does not check.
# - No page is named after a Markdown file's path (md_*.html): every page
#   of the guides has a label of its own.
# - Every C function of the installed headers has its manual page, so that
#   `man <function>` finds it once installed.
# Usage: cmake -DHEADERS=<list> -DOUTPUT=<docs folder> -P check_reference.cmake
set(problems "")
file(GLOB path_pages RELATIVE "${OUTPUT}/html" "${OUTPUT}/html/md_*.html")
foreach(page IN LISTS path_pages)
  list(APPEND problems "html/${page}: a page named after its file (give the Markdown file a {#label} heading)")
endforeach()
set(functions 0)
foreach(header IN LISTS HEADERS)
  if(NOT header MATCHES "\\.h$")
    continue()
  endif()
  file(STRINGS "${header}" declarations REGEX "^[A-Z_]+_API [^;(]*[ *][A-Za-z_][A-Za-z0-9_]*\\(")
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" name "${declaration}")
    set(name "${CMAKE_MATCH_1}")
    math(EXPR functions "${functions} + 1")
    if(NOT EXISTS "${OUTPUT}/man/man3/${name}.3")
      list(APPEND problems "man/man3/${name}.3: no manual page for ${name}")
    endif()
  endforeach()
endforeach()
if(functions EQUAL 0)
  list(APPEND problems "no function declaration found in the headers: the check itself is broken")
endif()
if(problems)
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "docs: the reference is incomplete:\n  ${shown}")
endif()
