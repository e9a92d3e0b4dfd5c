#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up a Debian machine with every package list and runs every test stage:
# the Linux build, the consumers of the installed library, the sanitizer
# builds, the Windows build under Wine, the 32-bit Linux build under qemu,
# the fuzz runs. Each stage's time is printed at the end, passed or not, so
# that a run near CI's limit shows where the time went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

times=()
started=$SECONDS
report() {
  local status=$?
  echo "=== stage times (wall, and CPU seconds of user+system; $(nproc) cores)"
  printf '%s\n' "${times[@]}"
  echo "=== total $((SECONDS - started)) s"
  return $status
}
trap report EXIT

# CPU seconds of this shell's finished children, user + system.
children_cpu() {
  local t
  t=$(times | tail -1)
  awk -v t="$t" 'BEGIN { split(t, f, " "); s = 0;
    for (i = 1; i <= 2; i++) { m = f[i]; sub(/m.*/, "", m); x = f[i]; sub(/^[0-9]+m/, "", x); sub(/s$/, "", x); s += m * 60 + x }
    printf "%d", s }'
}

for stage in "$root"/scripts/ci/*.sh; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  stage_start=$SECONDS
  cpu_start=$(children_cpu)
  if bash "$stage"; then result=ok; else result=FAILED; fi
  times+=("$(printf '%-18s %6d s wall %7d s cpu  %s' "$name" $((SECONDS - stage_start)) $(($(children_cpu) - cpu_start)) "$result")")
  [ "$result" = ok ] || exit 1
done
echo "=== all test stages passed"
