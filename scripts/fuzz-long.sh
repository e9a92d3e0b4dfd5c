#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long fuzzing on demand: every image reader target for the given time on
# the given number of cores, then the grown corpus minimised back into
# fuzz/corpus/<target>/, where CI's short run (scripts/ci/50-fuzz.sh) starts
# from it. Commit the corpus change afterwards.
#
#   scripts/fuzz-long.sh [seconds per target (600)] [parallel jobs (all cores)]
#
# The hand-made seeds (named files) always stay; libFuzzer's finds are kept
# under their content hashes, only those that add coverage to the seeds and
# to each other. Any finding (crash, leak, sanitizer report, broken round
# trip) stops the run and is left as <build>/<target>-crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-$(nproc)}
build="$root/build/fuzz-long"
# The fuzz stage's build flags.
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPAIRSET_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPAIRSET_BUILD_FUZZ=ON -DPAIRSET_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target memory_image_fuzzer file_image_fuzzer
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

summary=()
for target in memory_image file_image; do
  fuzzer="$build/fuzz/${target}_fuzzer"
  corpus="$root/fuzz/corpus/$target"
  grown="$build/grown/$target"
  merged="$build/merged/$target"
  log="$build/$target.log"
  rm -rf "$grown" "$merged" && mkdir -p "$grown" "$merged"
  echo "fuzz-long: $target for $seconds s on $jobs jobs (log: $log)"
  # Fork mode: the workers share one corpus, which grows in $grown.
  "$fuzzer" -fork="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/${target}-" "$grown" "$corpus" >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "fuzz-long: $target found a fault; see $log and $build/${target}-*" >&2
    exit 1
  }
  # The last status line reads "#<executions>: cov: ...".
  executions=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')

  find "$corpus" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$merged" \;
  "$fuzzer" -merge=1 -timeout=10 -rss_limit_mb=2048 "$merged" "$corpus" "$grown" >>"$log" 2>&1
  before=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  find "$corpus" -maxdepth 1 -type f -delete
  cp "$merged"/* "$corpus"/
  after=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  summary+=("$target: ${executions:-?} executions in $seconds s on $jobs jobs; corpus $before -> $after inputs")
done
printf 'fuzz-long: %s\n' "${summary[@]}"
