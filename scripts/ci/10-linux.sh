#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The native build with warnings as errors, and its tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=$(nproc)
cmake -S "$root" -B "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=ON -DPAIRSET_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build/linux" -j "$jobs"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$jobs"
