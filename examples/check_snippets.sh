#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C, C++ and Python code block (```c, ```cpp, ```python) of the README
# and of the guides must be a run of whole lines of one of the example
# programs, which CI compiles and runs: no snippet the documentation shows
# goes unrun.
# Lines are compared without their leading and trailing blanks, so a block
# may be indented differently from the program it comes from.
#   examples/check_snippets.sh [MARKDOWN...]   (default: README.md docs/guides/*.md)
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ $# -eq 0 ]; then
  set -- "$root/README.md" "$root"/docs/guides/*.md
fi

normalise() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$1"; }

programs=()
for source in "$here"/*.c "$here"/*.cpp "$here"/*.py; do
  programs+=("$(printf '\n%s\n' "$(normalise "$source")")")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0
failures=0
for markdown in "$@"; do
  rm -f "$work"/block-*
  # One file per block, named by the line the block starts on.
  awk -v out="$work/block-" '
    /^[[:space:]]*```[[:space:]]*(c|cpp|c\+\+|python)[[:space:]]*$/ && !inside { inside = 1; file = out NR; printf "" > file; next }
    /^[[:space:]]*```[[:space:]]*$/ && inside { inside = 0; close(file); next }
    inside { print > file }
  ' "$markdown"
  for block in "$work"/block-*; do
    [ -e "$block" ] || continue
    checked=$((checked + 1))
    wanted=$(printf '\n%s\n' "$(normalise "$block")")
    found=0
    for program in "${programs[@]}"; do
      if [[ "$program" == *"$wanted"* ]]; then
        found=1
        break
      fi
    done
    if [ "$found" -eq 0 ]; then
      echo "${markdown#"$root"/}:${block##*-}: this code block is not part of any program in examples/"
      failures=$((failures + 1))
    fi
  done
done
echo "snippets: $checked code blocks checked, $failures not found in examples/"
[ "$failures" -eq 0 ]
