# SPDX-License-Identifier: MIT
# How the tree's libraries are linked where the platform's shared libraries
# are ELF files (Linux). Windows DLLs already call their own functions
# directly and find their neighbours in their own folder.

set(PAIRSET_ELF OFF)
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  set(PAIRSET_ELF ON)
  # A library's calls to its own exported functions go to its own code: a
  # program that defines a function of the same name (delete_node, say)
  # must not change what the library does. The compiler may then call and
  # inline them directly; the linker binds what remains (below).
  add_compile_options(-fno-semantic-interposition)
endif()

# Gives a library of the tree its version, its run path and its binding.
# VERSION_SCRIPT names the file that lists what leaves the shared library.
function(pairset_shape_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION_SCRIPT" "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" AND WIN32)
    # Windows names the import library of a DLL like a static library
    # (pairset.lib, and -lpairset finds pairset.dll.a first): the static
    # build gets names of its own so that both fit into one prefix.
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}_static)
  endif()
  if(NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  if(NOT PAIRSET_ELF)
    return()
  endif()
  # The libraries find each other in the folder they are installed in,
  # whatever the prefix: -lpairset alone links, and the program starts.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
  if(arg_VERSION_SCRIPT)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${arg_VERSION_SCRIPT}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_VERSION_SCRIPT})
  endif()
endfunction()
