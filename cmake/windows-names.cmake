# SPDX-License-Identifier: MIT
# Loaded after CMake's MinGW platform rules, which would name libraries
# the Unix way (libpairset.dll).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
