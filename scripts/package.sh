#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the binary packages into OUT_DIR from a fresh build of the tree:
#   package.sh deb OUT_DIR       Debian packages (libpairset<major>,
#                                libpairset-dev, pairset-tools, pairset-doc,
#                                python3-pairset for Debian's python3)
#   package.sh windows OUT_DIR [BUILD_DIR]
#                                the 32-bit Windows SDK archive (zip); from
#                                BUILD_DIR when given, a Release build for
#                                Windows made already (CI's Windows stage),
#                                which is brought up to date, not rebuilt
# Build folders go to build/package-<kind>/. JOBS sets the parallel jobs (4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-4}
if ! { [ $# -eq 2 ] && [ "$1" = deb ]; } && ! { [ $# -ge 2 ] && [ $# -le 3 ] && [ "$1" = windows ]; }; then
  echo "usage: scripts/package.sh deb OUT_DIR | windows OUT_DIR [BUILD_DIR]" >&2
  exit 2
fi
kind=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
work="$root/build/package-$kind"
rm -rf "$work"
from=${3:-}
if [ -n "$from" ]; then
  grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$from/CMakeCache.txt" 2>/dev/null &&
    grep -q '^CMAKE_TOOLCHAIN_FILE:.*toolchain-mingw-i686\.cmake$' "$from/CMakeCache.txt" || {
    echo "package.sh: $from is not a Release build for 32-bit Windows" >&2
    exit 2
  }
fi

configure_and_build() {
  local dir=$1
  shift
  [ $# -eq 0 ] || cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPAIRSET_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  # The API reference, where Doxygen is there to make it: installed with
  # the documentation.
  if cmake --build "$dir" --target help | grep -w docs >/dev/null; then
    cmake --build "$dir" --target docs >/dev/null
  fi
}

if [ "$kind" = deb ]; then
  # Debian's paths and hardening flags; no run path (the libraries are in a
  # folder the loader searches).
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CFLAGS CXXFLAGS LDFLAGS
  debian=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DCMAKE_SKIP_INSTALL_RPATH=ON)
  # The static libraries join libpairset-dev from a build of their own.
  configure_and_build "$work/static" "${debian[@]}" -DBUILD_SHARED_LIBS=OFF -DPAIRSET_BUILD_PROGRAMS=OFF \
    -DPAIRSET_BUILD_PYTHON=OFF
  configure_and_build "$work/shared" "${debian[@]}" -DPAIRSET_PACKAGE_STATIC_BUILD_DIR="$work/static" \
    -DPAIRSET_BUILD_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3
  (cd "$work/shared" && cpack -G DEB -B "$work/cpack" >/dev/null)
  cp "$work"/cpack/*.deb "$out/"
elif [ -n "$from" ]; then
  # The tests that such a build also holds are installed by no rule.
  configure_and_build "$from"
  (cd "$from" && cpack -G ZIP -B "$work/cpack" >/dev/null)
  cp "$work"/cpack/*.zip "$out/"
else
  configure_and_build "$work/shared" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" -DPAIRSET_BUILD_PYTHON=OFF
  (cd "$work/shared" && cpack -G ZIP -B "$work/cpack" >/dev/null)
  cp "$work"/cpack/*.zip "$out/"
fi
