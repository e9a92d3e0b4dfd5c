# SPDX-License-Identifier: MIT
# What both MinGW-w64 cross builds share.

if(PAIRSET_MINGW_SHARED_RUNTIME)
  # DWARF-2 unwinding (32-bit MinGW) keeps one frame registry per copy of
  # libgcc: a C++ exception thrown in pairset.dll (KVSetException) and caught
  # in the caller's module needs the one shared libgcc of the process. The
  # run-time DLLs are shipped beside the libraries (cmake/MingwRuntime.cmake).
else()
  # The DLLs and programs carry their own compiler run-time (libgcc,
  # libstdc++, winpthreads) and need nothing but system DLLs beside each other.
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
  set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
  set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)
endif()

# Windows file names: pairset.dll with pairset.dll.a, not libpairset.dll.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/windows-names.cmake)

# Built programs run under Wine through a wrapper that tests/ writes into the
# build directory (see cmake/WineRunner.cmake).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
