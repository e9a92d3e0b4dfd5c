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
  rm -f "${times_file:-}"
  return $status
}
trap report EXIT

# CPU seconds, user + system, of this shell's finished children, into cpu.
# times must run in this shell (a command substitution would ask a subshell
# with no children), so it writes to a file.
times_file=$(mktemp)
children_cpu() {
  times >"$times_file"
  cpu=$(awk 'END { s = 0
    for (i = 1; i <= 2; i++) { m = $i; sub(/m.*/, "", m); x = $i; sub(/^[0-9]+m/, "", x); sub(/s$/, "", x); s += m * 60 + x }
    printf "%d", s }' "$times_file")
}

for stage in "$root"/scripts/ci/*.sh; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  stage_start=$SECONDS
  children_cpu
  cpu_start=$cpu
  if bash "$stage"; then result=ok; else result=FAILED; fi
  children_cpu
  times+=("$(printf '%-18s %6d s wall %7d s cpu  %s' "$name" $((SECONDS - stage_start)) $((cpu - cpu_start)) "$result")")
  [ "$result" = ok ] || exit 1
done
echo "=== all test stages passed"
