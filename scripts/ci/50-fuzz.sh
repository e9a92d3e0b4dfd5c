#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The memory and file image readers under libFuzzer with AddressSanitizer +
# UndefinedBehaviorSanitizer, a minute each from the committed seeds, and
# kvs from-json and the image walker for half a minute; any finding (crash, leak, sanitizer
# report, broken round trip) fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
jobs=$(nproc)
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPAIRSET_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPAIRSET_BUILD_FUZZ=ON -DPAIRSET_BUILD_TESTS=OFF -DPAIRSET_BUILD_PYTHON=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target memory_image_fuzzer file_image_fuzzer from_json_fuzzer image_walker_fuzzer
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in memory_image file_image from_json image_walker; do
  seconds=60
  seeds=("$root/fuzz/corpus/$target")
  # from-json also takes images, for the image -> JSON -> image property.
  [ "$target" = from_json ] && seconds=30 && seeds+=("$root/fuzz/corpus/file_image" "$root/fuzz/corpus/memory_image")
  # The walker has no corpus of its own: it reads both readers' images.
  [ "$target" = image_walker ] && seconds=30 && seeds=("$root/fuzz/corpus/memory_image" "$root/fuzz/corpus/file_image")
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  work="$build/corpus-run/$target"
  rm -rf "$work" && mkdir -p "$work"
  echo "fuzz: $target"
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/${target}-" "$work" "${seeds[@]}"
done
