#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 32-bit Windows SDK archive as a user gets it: made by CPack
# (scripts/package.sh windows), unpacked into a fresh folder, checked for
# what it must hold, and used: the examples cross-built against it through
# its CMake package and run under Wine with nothing but the archive's bin/
# on the DLL search path.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/windows-sdk"
started=$SECONDS
step() { echo "65-windows-sdk: $1 ($((SECONDS - started)) s)"; }
fail() { echo "65-windows-sdk: $1" >&2; exit 1; }

rm -rf "$work"
# The Windows stage's Release build, where it has run; a build of its own
# otherwise.
from=()
[ -f "$root/build/windows/CMakeCache.txt" ] && from=("$root/build/windows")
"$root/scripts/package.sh" windows "$work/dist" "${from[@]}"
archives=("$work"/dist/*.zip)
[ ${#archives[@]} -eq 1 ] || fail "expected one archive, got: ${archives[*]}"
mkdir -p "$work/unpacked"
unzip -q "${archives[0]}" -d "$work/unpacked"
sdk=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
[ "$(echo "$sdk" | wc -l)" -eq 1 ] || fail "the archive holds more than one top folder"
step "$(basename "${archives[0]}") built and unpacked"

for file in LICENSE \
    bin/pairset.dll bin/lexicon.dll bin/rynutils.dll bin/dllswap.exe bin/kvs.exe \
    bin/libgcc_s_dw2-1.dll bin/libstdc++-6.dll bin/libwinpthread-1.dll \
    lib/pairset.dll.a lib/lexicon.dll.a lib/rynutils.dll.a \
    include/pairset/pairset.h include/pairset/pairset.hpp include/pairset/pairset_version.h \
    lib/cmake/pairset/pairsetConfig.cmake lib/cmake/pairset/pairset-shared-targets.cmake \
    lib/pkgconfig/pairset.pc README.txt share/pairset/toolchain-mingw-i686.cmake; do
  [ -f "$sdk/$file" ] || fail "the archive has no $file"
done
# Nothing of the machine that built it: pairset.pc finds the SDK from its
# own place, and no text names the build's folders.
grep -qx 'prefix=${pcfiledir}/../..' "$sdk/lib/pkgconfig/pairset.pc" ||
  fail "pairset.pc is not relocatable: $(grep '^prefix=' "$sdk/lib/pkgconfig/pairset.pc")"
leaks=$(grep -rlI -e "$root" -e _CPack_Packages "$sdk" || true)
[ -z "$leaks" ] || fail "the archive names the build machine's folders in: $leaks"
[ -f "$(PKG_CONFIG_PATH="$sdk/lib/pkgconfig" pkg-config --variable=includedir pairset)/pairset/pairset.h" ] ||
  fail "pkg-config's includedir of the unpacked archive holds no pairset/pairset.h"
# The README names the thread model the DLLs were built with, the one the
# toolchain file's compiler has.
compiler=$(sed -nE 's/^set\(CMAKE_CXX_COMPILER (.*)\)$/\1/p' "$sdk/share/pairset/toolchain-mingw-i686.cmake")
model=$("$compiler" -v 2>&1 | sed -nE 's/^Thread model: (.*)$/\1/p')
[ -n "$model" ] && grep -q "thread model $model" "$sdk/README.txt" ||
  fail "README.txt does not name the thread model $model of $compiler"
# Every DLL the archive's programs and libraries import is a system DLL or
# in bin/.
for binary in "$sdk"/bin/*.dll "$sdk"/bin/*.exe; do
  for dll in $(i686-w64-mingw32-objdump -p "$binary" | sed -nE 's/^\s*DLL Name: *(.*)$/\1/p'); do
    case "${dll,,}" in
      kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | psapi.dll | ws2_32.dll | shell32.dll | api-ms-win-*) ;;
      *) [ -f "$sdk/bin/$dll" ] || fail "$(basename "$binary") imports $dll, which bin/ lacks" ;;
    esac
  done
done
step "the archive holds the DLLs, their run-time, the import libraries, headers and package"

# A consumer of the archive: its toolchain file, which finds its CMake
# package, no other copy of pairset in sight.
cmake -S "$root/examples" -B "$work/examples" -DCMAKE_TOOLCHAIN_FILE="$sdk/share/pairset/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DEXAMPLES_WERROR=ON >/dev/null
cmake --build "$work/examples" -j "${JOBS:-4}" >/dev/null
step "examples cross-built against the archive"

# Wine's 32-bit loader is a 32-bit Linux program; see 30-windows.sh.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "65-windows-sdk: this kernel cannot execute 32-bit x86 code: the examples are built, not run"
  exit 0
fi
export WINEPREFIX="$work/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
WINEPATH=$(winepath -w "$sdk/bin" 2>/dev/null || echo "Z:${sdk//\//\\}\\bin")
export WINEPATH
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
step "Wine prefix made"
"$root/examples/run.sh" "$work/examples" wine
wine "$sdk/bin/kvs.exe" --help >/dev/null || fail "kvs.exe --help failed"
wine "$sdk/bin/kvs.exe" show "$root/tests/serialize/data/rich_set.kvs" >"$work/show.txt" || fail "kvs.exe show failed"
# Standard output is binary: the same text as on Linux, no carriage returns.
grep -q 'file image' "$work/show.txt" || fail "kvs.exe show printed: $(head -3 "$work/show.txt")"
grep -q $'\r' "$work/show.txt" && fail "kvs.exe wrote carriage returns to standard output"
wine "$sdk/bin/kvs.exe" convert --to memory - - <"$root/tests/serialize/data/rich_set.kvs" >"$work/rich_set.mem"
cmp -s "$work/rich_set.mem" "$root/tests/serialize/data/rich_set.mem" || fail "kvs.exe convert through standard input and output changed the bytes"
step "examples and kvs.exe ran under Wine with the archive's DLLs"
