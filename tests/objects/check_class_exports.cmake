# Fails unless every line of REQUIRED is a defined dynamic symbol of LIBRARY.
#
# cmake -DNM=<nm> -DLIBRARY=<libpairset.so> -DREQUIRED=<class_exports.txt>
#       -P check_class_exports.cmake

cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${NM}" -D --defined-only -C "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE nm_status)
if(NOT nm_status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${nm_status}")
endif()

string(REPLACE "\n" ";" listing_lines "${listing}")
set(exported "")
foreach(line IN LISTS listing_lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

file(STRINGS "${REQUIRED}" required REGEX "^[^#]")
set(missing "")
foreach(name IN LISTS required)
  if(NOT name IN_LIST exported)
    string(APPEND missing "  ${name}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not exported from ${LIBRARY}:\n${missing}")
endif()
