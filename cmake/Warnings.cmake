# SPDX-License-Identifier: MIT
# One warning policy for every target of the tree.
add_library(pairset_warnings INTERFACE)
if(MSVC)
  target_compile_options(pairset_warnings INTERFACE /W4)
else()
  target_compile_options(pairset_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(PAIRSET_WERROR)
    target_compile_options(pairset_warnings INTERFACE -Werror)
  endif()
endif()
