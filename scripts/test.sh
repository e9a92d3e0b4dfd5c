#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a Debian machine with every package list and runs every test stage:
# the Linux build, the consumers of the installed library, the sanitizer
# builds, the Windows build under Wine, the 32-bit Linux build under qemu,
# the fuzz runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
for stage in "$root"/scripts/ci/*.sh; do
  echo "=== $(basename "$stage")"
  bash "$stage"
done
echo "=== all test stages passed"
