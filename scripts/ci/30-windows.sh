#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped target: the same tree cross-built for 32-bit Windows with
# MinGW-w64, its export tables checked (--update-exports writes them into
# abi/), its tests run under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/windows"
jobs=${JOBS:-$(nproc)}
started=$SECONDS
step() { echo "30-windows: $1 ($((SECONDS - started)) s)"; }

# Wine's 32-bit loader is itself a 32-bit Linux program. A kernel without
# IA-32 emulation (some virtual machines) cannot start it; there the tests
# run on a tree built for 64-bit Windows, under 64-bit Wine, and the 32-bit
# tree is built without them.
runs_32_bit=$(/lib/ld-linux.so.2 --version >/dev/null 2>&1 && echo ON || echo OFF)

# Release, as the SDK ships it: 65-windows-sdk.sh packages this same tree.
# Each test program runs as a few shards, not one process per case: a
# process start under Wine costs more than most cases.
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=$runs_32_bit -DPAIRSET_TEST_SHARDS=8 >/dev/null
cmake --build "$build" -j "$jobs"
step "built"

# Callers find the C functions by their plain names: no leading underscore,
# no @N suffix. C++ members keep their mangled names (_Z...). Which names must
# be there at all is the Linux build's export test.
exports=$(i686-w64-mingw32-objdump -p "$build/pairset/pairset.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s*\[ *[0-9]+\] //p' | sort -u)
declared=$(grep -ohE '^PAIRSET_API [^(]*\(' "$root/pairset/include/pairset.h" "$root/pairset/include/pairset_ext.h" |
  sed -E 's/.*[ *]([A-Za-z_][A-Za-z0-9_]*) *\($/\1/' | sort -u)
plain=$(comm -12 <(echo "$declared") <(echo "$exports"))
decorated=$(echo "$exports" | grep -E '@|^_[^Z]' || true)
if [ -z "$plain" ] || [ -n "$decorated" ]; then
  echo "pairset.dll: C functions exported with decorated names: ${decorated//$'\n'/ }" >&2
  exit 1
fi
echo "pairset.dll exports $(echo "$plain" | wc -l) of the $(echo "$declared" | wc -l) declared C functions, all under their plain names"

# The export tables against the ones committed in abi/ (ordinal and name):
# a caller bound to a name or an ordinal keeps finding it. New names pass
# when every existing one keeps its ordinal. --update-exports writes the
# current tables there (an intended change, see abi/README.md).
export_table() {
  i686-w64-mingw32-objdump -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { listing = 1; next }
    listing && /^$/ { listing = 0 }
    listing && match($0, /\[ *[0-9]+\] /) {
      print substr($0, RSTART + 1, RLENGTH - 3) + base, substr($0, RSTART + RLENGTH)
    }' | LC_ALL=C sort
}
# check_exports NAME BASELINE CURRENT: fails when a name of the BASELINE
# file is missing from the CURRENT table or has another ordinal there.
check_exports() {
  local lost added
  lost=$(LC_ALL=C comm -23 "$2" <(echo "$3"))
  if [ -n "$lost" ]; then
    echo "$1: exports of abi/ missing or moved to another ordinal:" >&2
    echo "$lost" >&2
    echo "now: $(grep -wFf <(echo "$lost" | awk '{print $2}') <<<"$3" | tr '\n' ' ')" >&2
    return 1
  fi
  added=$(LC_ALL=C comm -13 "$2" <(echo "$3") | awk '{print $2}' | tr '\n' ' ')
  echo "$1: the $(wc -l <"$2") exports of abi/ in place${added:+; new: $added}"
}
for dll in pairset/pairset.dll support/lexicon/lexicon.dll support/rynutils/rynutils.dll; do
  baseline="$root/abi/$(basename "$dll").exports"
  current=$(export_table "$build/$dll")
  [ -n "$current" ] || { echo "$dll: no export table found" >&2; exit 1; }
  if [ "${1:-}" = --update-exports ]; then
    echo "$current" >"$baseline"
    continue
  fi
  check_exports "$(basename "$dll")" "$baseline" "$current"
done
# The check itself: a baseline whose first name has another ordinal, and
# one with a name the DLL lacks, must both fail.
current=$(export_table "$build/pairset/pairset.dll")
doctored="$build/doctored.exports"
for change in 'NR == 1 { $1 = $1 + 1000 } { print }' '{ print } END { print 9999, "CTkvs_Gone" }'; do
  awk "$change" <<<"$current" | LC_ALL=C sort >"$doctored"
  if check_exports "self-test" "$doctored" "$current" 2>/dev/null; then
    echo "30-windows: the export check passed a baseline changed by: $change" >&2
    exit 1
  fi
done
if [ "${1:-}" = --update-exports ]; then
  step "abi/*.dll.exports written; commit them with a CHANGELOG line"
  exit 0
fi

# The 32-bit libraries use the shared MinGW run-time (one unwinder for
# exceptions that cross DLLs); every run-time DLL they import must be shipped
# beside pairset.dll. The updater carries its own and needs none.
imports=$(find "$build" \( -name wineprefix -o -name CMakeFiles \) -prune -o \( -name '*.dll' -o -name '*.exe' \) -print |
  grep -vE '/pairset/(libgcc|libstdc|libwinpthread)[^/]*\.dll$' |
  xargs -r i686-w64-mingw32-objdump -p | sed -nE 's/.*DLL Name: *((libgcc|libstdc|libwinpthread)[^ ]*\.dll).*/\1/ip' | sort -u)
for dll in $imports; do
  if [ ! -f "$build/pairset/$dll" ]; then
    echo "built files import the MinGW run-time $dll, which is not shipped beside pairset.dll" >&2
    exit 1
  fi
done
if i686-w64-mingw32-objdump -p "$build/dllswap/dllswap.exe" | grep -qiE 'DLL Name: *(libgcc|libstdc|libwinpthread)'; then
  echo "dllswap.exe must need nothing beyond the system's DLLs" >&2
  exit 1
fi

# Runs the tests of one Windows build under Wine. The prefix is made once per
# run, and one Wine server, with Wine's own services started, serves the
# whole run: both take longer than the listing of one test program may.
run_under_wine() {
  local dir=$1
  export WINEPREFIX="$dir/wineprefix"
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
  "$dir/wine-run.sh" cmd /c exit 0
  wineserver -w
  wineserver -p
  trap 'wineserver -k || true' EXIT
  "$dir/wine-run.sh" cmd /c exit 0
  step "Wine prefix made, server started"
  # Under Wine a test process now and then dies before its first line (seen
  # once in 733 runs, 0.04 s, no output); a test fails only if it fails twice.
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --repeat until-pass:2
  wineserver -k
  trap - EXIT
}

if [ "$runs_32_bit" = ON ]; then
  run_under_wine "$build"
  step "tests passed under 32-bit Wine"
else
  echo "30-windows: this kernel cannot execute 32-bit x86 code: the 64-bit Windows build runs the tests" \
    "under 64-bit Wine instead"
  build64="$root/build/win64"
  cmake -S "$root" -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAIRSET_WERROR=ON -DPAIRSET_BUILD_TESTS=ON -DPAIRSET_TEST_SHARDS=8 >/dev/null
  cmake --build "$build64" -j "$jobs"
  step "64-bit build made"
  run_under_wine "$build64"
  step "tests passed under 64-bit Wine"
fi
