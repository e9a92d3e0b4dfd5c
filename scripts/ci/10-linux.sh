#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The native build with warnings as errors, and its tests. The source folder
# is recorded as "." in the debug information, so that the binary-interface
# check (12-abi.sh) can compare this build's libraries with the committed
# baseline instead of building them again.
#   10-linux.sh              build and test (CI)
#   10-linux.sh --build-only build, for the stages that reuse the tree
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=$(nproc)
flags="-ffile-prefix-map=$root=."
cmake -S "$root" -B "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=ON \
  -DPAIRSET_BUILD_BENCH=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$root/build/linux" -j "$jobs"
[ "${1:-}" = --build-only ] && exit 0
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs"
