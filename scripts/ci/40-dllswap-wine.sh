#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The updater's Windows build. The shipped 32-bit executable is built and
# checked to need nothing beyond the system's own DLLs. The same sources,
# built for x86-64, then run under 64-bit Wine on a virtual X display
# (tests/dllswap/wine/checks.sh): 32-bit Wine needs 32-bit Linux code, which
# machines of this kind run, if at all, only through an emulator far too slow
# for the 5-second box.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/win-dllswap
jobs=$(nproc)

# The updater alone: it needs nothing of the rest of the tree.
build_dllswap() {
  local dir=$1
  shift
  cmake -S "$root/dllswap" -B "$dir" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DPAIRSET_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target dllswap
}

build_dllswap "$build/i686" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
imports=$(i686-w64-mingw32-objdump -p "$build/i686/dllswap.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  tr '[:upper:]' '[:lower:]' | sort -u)
foreign=$(echo "$imports" | grep -vxE 'kernel32\.dll|user32\.dll|msvcrt\.dll|psapi\.dll' || true)
if [ -n "$foreign" ]; then
  echo "dllswap.exe (i686) needs DLLs beyond the system's: $foreign"
  exit 1
fi
echo "dllswap.exe (i686) imports only: $(echo $imports)"

build_dllswap "$build/x86_64" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
  -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 \
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror -static \
  "$root/tests/dllswap/wine/boxwatch.cpp" -o "$build/x86_64/boxwatch.exe"

checks=("$root/tests/dllswap/wine/checks.sh" "$build/x86_64/dllswap.exe" "$build/x86_64/boxwatch.exe"
  "$build/wine")
# Where the machine hands 32-bit programs to an emulator, Wine's prefix set-up
# spends minutes in it on 32-bit helpers that these checks do not need. A user
# namespace with its own, empty binfmt_misc lets those helpers fail at once.
if unshare --user --map-root-user --mount true 2>/dev/null; then
  unshare --user --map-root-user --mount bash -c \
    'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || true; exec xvfb-run -a bash "$@"' \
    checks "${checks[@]}"
else
  xvfb-run -a bash "${checks[@]}"
fi
