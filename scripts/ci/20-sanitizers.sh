#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same tests under AddressSanitizer + UndefinedBehaviorSanitizer, then
# the test programs that start threads under ThreadSanitizer (it finds races
# only where a process has more than one thread); any report fails the run.
# The first build also counts coverage, and its summary per folder is
# printed (no figure fails the run). No Python module: one built with a
# sanitizer does not load into an interpreter built without. Each test
# program runs as a few shards, not one process per case: a start costs
# most under a sanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=$(nproc)
# run DIR FLAGS [TARGET [CTEST-ARGUMENT...]]
run() {
  local dir=$1 flags=$2 target=${3:-all}
  shift $(($# < 3 ? $# : 3))
  cmake -S "$root" -B "$root/build/$dir" -DCMAKE_BUILD_TYPE=Debug -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=ON -DPAIRSET_BUILD_PYTHON=OFF \
    -DPAIRSET_TEST_SHARDS=8 -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs" --target "$target"
  # Counts of an earlier run would be added to this one's.
  find "$root/build/$dir" -name '*.gcda' -delete
  ctest --test-dir "$root/build/$dir" --output-on-failure -j "$jobs" "$@"
}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run asan "-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all --coverage -fprofile-update=atomic"
"$root/scripts/ci/coverage-summary.py" "$root" "$root/build/asan"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run tsan "-O1 -g -fsanitize=thread" pairset_threaded_tests -L '^threads$'
