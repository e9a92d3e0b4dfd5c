# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 Linux with Debian's i686 cross compiler. ACE and
# GoogleTest come from Debian's i386 packages unpacked into a folder of their
# own (PAIRSET_I386_SYSROOT, see scripts/ci/35-linux-i386.sh): the i386
# libace cannot be installed beside the 64-bit one. Built programs run under
# qemu-i386-static (on kernels that cannot run 32-bit code too), against the
# i386 C and C++ run-times that Debian installs beside the 64-bit ones.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Try-compile projects read this file again; they need the folder too.
set(PAIRSET_I386_SYSROOT "" CACHE PATH "Debian's i386 ACE and GoogleTest, unpacked")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PAIRSET_I386_SYSROOT)
if(NOT IS_DIRECTORY "${PAIRSET_I386_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  message(FATAL_ERROR "PAIRSET_I386_SYSROOT (${PAIRSET_I386_SYSROOT}) holds no i386 libraries")
endif()

set(CMAKE_FIND_ROOT_PATH ${PAIRSET_I386_SYSROOT} /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ACE is found through pkg-config: its i386 description, paths in the folder.
set(ENV{PKG_CONFIG_LIBDIR} "${PAIRSET_I386_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${PAIRSET_I386_SYSROOT}")

find_program(PAIRSET_QEMU_I386 qemu-i386-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PAIRSET_QEMU_I386})
