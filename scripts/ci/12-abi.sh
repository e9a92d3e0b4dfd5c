#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The binary interface of the shared libraries against the one committed in
# abi/: the Linux build of 10-linux.sh (debug information, the source folder
# recorded as ".") is compared with abidiff, counting
# only the types of the installed headers. Adding exported functions is
# fine; anything that changes or removes what callers were built against
# fails. The check proves itself on a copy of the tree with one public struct
# changed, which must fail, while the tree itself passes.
#   12-abi.sh            check (CI)
#   12-abi.sh --update   write the current interface into abi/ (an intended
#                        change; see abi/README.md)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/abi"
jobs=${JOBS:-4}
libraries=(pairset lexicon rynutils)
started=$SECONDS
step() { echo "12-abi: $1 ($((SECONDS - started)) s)"; }
fail() { echo "12-abi: $1" >&2; exit 1; }

# build_and_install SOURCE DIR [CMAKE ARGS]: the shared libraries with debug
# information, installed under DIR/prefix (the headers as users get them).
# The source folder is recorded as "." so that the baseline does not depend
# on where the tree was checked out.
build_and_install() {
  local flags="-ffile-prefix-map=$1=."
  cmake -S "$1" -B "$2/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS="$flags" -DPAIRSET_BUILD_TESTS=OFF -DPAIRSET_BUILD_PROGRAMS=OFF -DPAIRSET_BUILD_PYTHON=OFF \
    -DCMAKE_INSTALL_PREFIX="$2/prefix" "${@:3}" >/dev/null &&
    cmake --build "$2/build" -j "$jobs" >/dev/null &&
    cmake --install "$2/build" >/dev/null
}
library_file() { find "$1/prefix" -name "lib$2.so.*.*.*" | head -n 1; }

# compare PREFIX_DIR LIBRARY: abidiff's exit status for the baseline against
# the built library. Bit 4: the interface changed, bit 8: incompatibly.
# Added functions are left out of the verdict.
compare() {
  local status=0
  abidiff --no-added-syms --headers-dir2 "$1/prefix/include/pairset" \
    "$root/abi/lib$2.abi" "$(library_file "$1" "$2")" >"$1/lib$2.abidiff" || status=$?
  return $status
}

rm -rf "$work"
# The Linux stage's tree, built there already in a CI run.
"$root/scripts/ci/10-linux.sh" --build-only >/dev/null
cmake --install "$root/build/linux" --prefix "$work/tree/prefix" >/dev/null
step "shared libraries of the Linux build installed"

if [ "${1:-}" = --update ]; then
  for name in "${libraries[@]}"; do
    abidw --headers-dir "$work/tree/prefix/include/pairset" --no-corpus-path \
      --out-file "$root/abi/lib$name.abi" "$(library_file "$work/tree" "$name")"
  done
  step "abi/*.abi written; commit them with a CHANGELOG line"
  exit 0
fi

for name in "${libraries[@]}"; do
  [ -f "$root/abi/lib$name.abi" ] || fail "no baseline abi/lib$name.abi (12-abi.sh --update)"
  status=0
  compare "$work/tree" "$name" || status=$?
  if [ $((status & 1)) -ne 0 ]; then
    fail "abidiff could not compare lib$name: $(cat "$work/tree/lib$name.abidiff")"
  fi
  if [ $((status & 12)) -ne 0 ]; then
    cat "$work/tree/lib$name.abidiff" >&2
    fail "lib$name changed its binary interface; if that is intended, see abi/README.md"
  fi
done
step "the libraries keep the interface of abi/"

# The check itself: a copy of the tree whose public range struct grows a
# member must be reported (the functions that take it change).
mutant="$work/mutant"
mkdir -p "$mutant/src"
git -C "$root" ls-files -z --cached --others --exclude-standard | (cd "$root" && xargs -0 cp --parents -t "$mutant/src")
sed -i 's/^\(    CTint upper;.*\)$/\1\n    CTint step;/' "$mutant/src/pairset/include/pairset.h"
grep -q 'CTint step;' "$mutant/src/pairset/include/pairset.h" || fail "self-test: the change to pairset.h did not apply"
# (built without -Werror: the library's own brace initialisers now miss a
# member; the warnings are kept in build.log)
build_and_install "$mutant/src" "$mutant" 2>"$mutant/build.log" ||
  { cat "$mutant/build.log" >&2; fail "self-test: the changed copy does not build"; }
status=0
compare "$mutant" pairset || status=$?
if [ $((status & 12)) -eq 0 ] || ! grep -q CTirange "$mutant/libpairset.abidiff"; then
  fail "self-test: a changed public struct went unnoticed (abidiff exit $status)"
fi
step "self-test: a changed public struct is reported (abidiff exit $status)"
