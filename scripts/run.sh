#!/usr/bin/env bash
# Sets up a Debian machine with what the library needs (scripts/packages/
# main.txt, no test or CI tools), builds it and runs the example program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" main
cmake -S "$root" -B "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/linux" -j "$(nproc)" --target pairset-demo
"$root/build/linux/tools/pairset-demo"
