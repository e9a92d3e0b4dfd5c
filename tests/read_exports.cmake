# SPDX-License-Identifier: MIT
# Included by the export checks (run with cmake -P): the defined dynamic
# symbols of a library, demangled, one list entry each.
function(pairset_read_exports nm library out)
  execute_process(COMMAND "${nm}" -D --defined-only -C "${library}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE nm_status)
  if(NOT nm_status EQUAL 0)
    message(FATAL_ERROR "${nm} failed on ${library}: ${nm_status}")
  endif()
  string(REPLACE "\n" ";" listing_lines "${listing}")
  set(exported "")
  foreach(line IN LISTS listing_lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${exported}" PARENT_SCOPE)
endfunction()
