# SPDX-License-Identifier: MIT
# Ships the MinGW run-time DLLs that the 32-bit build links dynamically (see
# mingw-common.cmake): copied beside pairset.dll in the build tree, where the
# tests and the Wine runner find them, and installed with the libraries.
set(PAIRSET_MINGW_RUNTIME_DLLS libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
foreach(dll IN LISTS PAIRSET_MINGW_RUNTIME_DLLS)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW run-time ${dll} not found (compiler answered '${path}')")
  endif()
  file(COPY ${path} DESTINATION ${CMAKE_BINARY_DIR}/pairset)
  # Debian's copies carry their debug information (libstdc++: 20 MB of 22).
  if(CMAKE_STRIP)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-debug ${CMAKE_BINARY_DIR}/pairset/${dll} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/pairset/${dll} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries)
endforeach()
