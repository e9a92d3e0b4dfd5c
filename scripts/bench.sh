#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release), runs them and writes BENCHMARKS.md at the
# tree's root. Each program in bench/ prints its own markdown section; every
# executable bench/*.sh is run from the tree's root with the Release build
# (everything but the tests) as its argument, and its standard output becomes
# one more section. A run takes a few minutes.
#
#   scripts/bench.sh                   build with all cores, write BENCHMARKS.md
#   BENCH_JOBS=3 scripts/bench.sh      build with 3 jobs
#   BENCH_COMMIT=... scripts/bench.sh  name the commit (a tree without git)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
jobs=${BENCH_JOBS:-$(nproc)}
programs=(round_trip thread growth image memory receive)

"$root/scripts/setup.sh" main bench kvs
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPAIRSET_BUILD_BENCH=ON -DPAIRSET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

commit=${BENCH_COMMIT:-}
if [ -z "$commit" ]; then
  commit=$(git -C "$root" log -1 --format='%h %s' 2>/dev/null || echo "unknown")
  if ! git -C "$root" diff --quiet HEAD -- . ':!BENCHMARKS.md' 2>/dev/null; then
    commit="$commit (with uncommitted changes)"
  fi
fi

out="$root/BENCHMARKS.md"
sections="$out.sections"
failed=0
trap 'rm -f "$sections"' EXIT
started=$(uptime)
{
  for program in "${programs[@]}"; do
    echo "running ${program}_bench" >&2
    "$build/bench/${program}_bench"
  done
  for script in "$root"/bench/*.sh; do
    [ -x "$script" ] || continue
    echo "running $script" >&2
    if ! (cd "$root" && "$script" "$build"); then
      echo
      echo "**$(basename "$script") failed; its section is incomplete.**"
      failed=1
    fi
    echo
  done
} >"$sections"
# A target's verdict is the last cell of its row: yes or **no** here, met or
# NOT met in kvs_speed.sh (table heads, which name a target column, aside).
verdicts=$(grep -vF '| target |' "$sections" || true)
met=$(grep -cE ' \| (yes|met) \|$' <<<"$verdicts" || true)
missed=$(grep -cE ' \| (\*\*no\*\*|NOT met) \|$' <<<"$verdicts" || true)
{
  echo "# Benchmarks"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- commit: $commit"
  echo "- cores: $(nproc) ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1))"
  echo "- load at the start: $started"
  echo "- load at the end: $(uptime)"
  echo "- targets met: $met of $((met + missed))"
  echo "- regenerate: \`scripts/bench.sh\` (Release build in build/bench)"
  echo
  echo "The machine may be shared and busy, so absolute times do not carry from one run to another."
  echo "Contenders are measured in turn within each repetition, and every ratio is the median of the"
  echo "ratios measured within one repetition. Each section states its targets and whether they are met."
  echo
  cat "$sections"
  # Why a target is missed is known from profiles, not from a run: it is
  # kept by hand beside the benchmarks and carried into the table.
  if [ -f "$root/bench/targets_not_met.md" ]; then
    echo
    cat "$root/bench/targets_not_met.md"
  fi
} >"$out"
echo "wrote $out" >&2
exit "$failed"
