#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a Debian machine with what the library and its tools need
# (scripts/packages/main.txt, no test or CI tools), builds the library and kvs,
# writes a sample image (a make-call option set with its options set) and
# shows it with kvs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" main
cmake -S "$root" -B "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/linux" -j "$(nproc)" --target kvs make-call-sample
sample="$root/build/linux/make-call-options.kvs"
"$root/build/linux/tools/make-call-sample" "$sample"
"$root/build/linux/tools/kvs/kvs" show "$sample"
"$root/build/linux/tools/kvs/kvs" json "$sample"
