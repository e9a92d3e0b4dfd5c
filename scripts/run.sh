#!/usr/bin/env bash
# Sets up a Debian machine, builds the library and runs the example program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/linux" -j "$(nproc)" --target pairset-demo
"$root/build/linux/tools/pairset-demo"
