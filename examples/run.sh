#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every example program built in BUILD_DIR, each in a fresh temporary
# working folder, and compares its standard output (carriage returns
# removed) with examples/expected/NAME.txt. RUNNER, if given, comes before
# each program (for instance: wine).
#   examples/run.sh BUILD_DIR [RUNNER...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: examples/run.sh BUILD_DIR [RUNNER...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
runner=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
ran=0
# One program per source file of this folder.
for source in "$here"/*.c "$here"/*.cpp; do
  name=$(basename "${source%.*}")
  expected="$here/expected/$name.txt"
  program="$build/$name"
  [ -f "$program.exe" ] && program="$program.exe"
  if [ ! -f "$program" ]; then
    echo "MISSING  $name (no $build/$name)"
    failures=$((failures + 1))
    continue
  fi
  dir="$work/$name"
  mkdir -p "$dir"
  status=0
  (cd "$dir" && "${runner[@]}" "$program") >"$dir.out" 2>"$dir.err" || status=$?
  tr -d '\r' <"$dir.out" >"$dir.txt"
  ran=$((ran + 1))
  if [ "$status" -ne 0 ]; then
    echo "FAILED   $name (exit $status)"
    sed 's/^/    /' "$dir.err" "$dir.txt"
    failures=$((failures + 1))
  elif [ ! -f "$expected" ]; then
    echo "NO-EXPECTED  $name (examples/expected/$name.txt)"
    sed "s/^/    /" "$dir.txt"
    failures=$((failures + 1))
  elif ! diff -u "$expected" "$dir.txt" >"$dir.diff"; then
    echo "DIFFERS  $name"
    sed 's/^/    /' "$dir.diff"
    failures=$((failures + 1))
  else
    echo "ok       $name"
  fi
done
echo "examples: $ran run, $failures failed"
[ "$failures" -eq 0 ]
