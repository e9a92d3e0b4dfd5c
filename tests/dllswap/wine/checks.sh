#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows build of dllswap under 64-bit Wine on the X display of the
# caller (xvfb-run) and checks exit codes, moved files and the message box.
# usage: checks.sh DLLSWAP_EXE BOXWATCH_EXE WORK_DIR
set -euo pipefail
exe=$1 boxwatch=$2 work=$3
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work"
mkdir -p "$work/cases"
"$wine" wineboot -i >/dev/null 2>&1 || { echo "checks: Wine cannot set up $WINEPREFIX"; exit 1; }
# A virtual desktop: without a window manager, Wine waits 2 seconds for the
# closed box's X window to be withdrawn, which would blur the timing.
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
# One server for all runs, kept until the end.
"$wineserver" -w
"$wineserver" -p
far=/dev/shm/dllswap-wine-$$
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$far"' EXIT

passed=0
failed=0
fail() {
  echo "FAIL $1: $2"
  return 1
}
# check NAME COMMAND...: the case passes when the command succeeds.
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

winpath() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# A case lives in cases/NAME with src/ and dst/; the program runs there as
# dllswap_NAME.exe, so that each box has a caption of its own while the
# cases run side by side.
case_dir() { echo "$work/cases/$1"; }
new_case() {
  local dir
  dir=$(case_dir "$1")
  mkdir -p "$dir/src" "$dir/dst"
  cp "$exe" "$dir/dllswap_$1.exe"
}
src() { winpath "$(case_dir "$1")/src/"; }
dst() { winpath "$(case_dir "$1")/dst/"; }

# Runs the case with the arguments written into the command line as they
# stand, holding the case's held file open meanwhile if it has one; records
# the exit code and the box.
run_case() {
  local name=$1 arguments=$2 dir
  dir=$(case_dir "$name")
  set +e
  printf '%s %s\n' "$(winpath "$dir/dllswap_$name.exe")" "$arguments" |
    "$wine" "$boxwatch" ${held[$name]:+"${held[$name]}"} >"$dir/box" 2>"$dir/errors"
  echo $? >"$dir/code"
  set -e
}

expect() {
  local name=$1 code=$2 text=$3 dir caption
  dir=$(case_dir "$name")
  caption="$(echo "dllswap_$name" | tr a-z A-Z): Install Updated Corvane DLLs"
  [ "$(cat "$dir/code")" = "$code" ] || fail "$name" "exit code $(cat "$dir/code"), expected $code $(cat "$dir/errors")" || return 1
  [ "$(cat "$dir/box")" = "$(printf '%s\n%s' "$caption" "$text")" ] || fail "$name" "box: $(cat "$dir/box")"
}
failure() { echo "Installation of updated DLLs failed, error: $1"; }
success="Updated Corvane 2.4.18 DLLs installed."

expect_file() {
  local name=$1 path=$2 content=$3
  [ -f "$path" ] && [ "$(cat "$path")" = "$content" ] || fail "$name" "$path should hold '$content'"
}
expect_no_file() {
  local name=$1 path=$2
  [ ! -e "$path" ] || fail "$name" "$path should not exist"
}

# Library files: the new ones in src/, the old ones in dst/.
put_new() { local dir; dir=$(case_dir "$1"); shift; for f in "$@"; do echo "new $f" >"$dir/src/$f"; done; }
put_old() { local dir; dir=$(case_dir "$1"); for f in pairset.dll eXosip.dll; do echo "old $f" >"$dir/dst/$f"; done; }
moved() {
  local name=$1 dir; dir=$(case_dir "$1"); shift
  for f in "$@"; do
    expect_file "$name" "$dir/dst/$f" "new $f" && expect_no_file "$name" "$dir/src/$f" || return 1
  done
}
not_moved() {
  local name=$1 dir; dir=$(case_dir "$1"); shift
  for f in "$@"; do
    expect_file "$name" "$dir/dst/$f" "old $f" || return 1
    if [ -e "$dir/src/$f" ]; then expect_file "$name" "$dir/src/$f" "new $f" || return 1; fi
  done
}
both="pairset.dll eXosip.dll"
declare -A arguments held
for name in moved noargs emptysource onearg emptydest nodest nopairset noseparator onlypairset inuse inway spaces; do
  new_case "$name"
done
put_new moved $both; put_old moved;               arguments[moved]="$(src moved) $(dst moved)"
put_new noargs $both; put_old noargs;             arguments[noargs]=""
put_new emptysource $both; put_old emptysource;   arguments[emptysource]="\"\" $(dst emptysource)"
put_new onearg $both; put_old onearg;             arguments[onearg]="$(src onearg)"
put_new emptydest $both; put_old emptydest;       arguments[emptydest]="$(src emptydest) \"\""
put_new nodest $both; rmdir "$(case_dir nodest)/dst"; arguments[nodest]="$(src nodest) $(dst nodest)"
put_new nopairset eXosip.dll; put_old nopairset;  arguments[nopairset]="$(src nopairset) $(dst nopairset)"
put_new noseparator $both; put_old noseparator
arguments[noseparator]="$(winpath "$(case_dir noseparator)/src") $(winpath "$(case_dir noseparator)/dst")"
put_new onlypairset pairset.dll; put_old onlypairset; arguments[onlypairset]="$(src onlypairset) $(dst onlypairset)"
# A destination copy in use, or a directory in the way, cannot be replaced:
# access denied, 5. (Wine does not refuse to replace a read-only file.)
put_new inuse $both; put_old inuse;               arguments[inuse]="$(src inuse) $(dst inuse)"
held[inuse]=$(winpath "$(case_dir inuse)/dst/pairset.dll")
put_new inway $both; mkdir -p "$(case_dir inway)/dst/pairset.dll/inside"
arguments[inway]="$(src inway) $(dst inway)"
# Quoted directories that end with their separator, as an installer writes them.
spaced=$(case_dir spaces)
mkdir -p "$spaced/a b/src" "$spaced/a b/dst"
for f in $both; do echo "new $f" >"$spaced/a b/src/$f"; done
arguments[spaces]="\"$(winpath "$spaced/a b/src/")\" \"$(winpath "$spaced/a b/dst/")\""

# Cases on another file system: a copying move.
if mkdir "$far" 2>/dev/null && [ "$(stat -c %d "$far")" != "$(stat -c %d "$work")" ]; then
  new_case crossvolume
  for f in $both; do echo "new $f" >"$far/$f"; done
  put_old crossvolume
  arguments[crossvolume]="$(winpath "$far/") $(dst crossvolume)"
fi

for name in "${!arguments[@]}"; do
  run_case "$name" "${arguments[$name]}" &
done
wait

verify_moved() { expect moved 0 "$success" && moved moved $both; }
verify_noargs() { expect noargs 1 "$(failure 1)" && not_moved noargs $both; }
verify_emptysource() { expect emptysource 1 "$(failure 1)" && not_moved emptysource $both; }
verify_onearg() { expect onearg 2 "$(failure 2)" && not_moved onearg $both; }
verify_emptydest() { expect emptydest 2 "$(failure 2)" && not_moved emptydest $both; }
verify_nodest() {
  expect nodest 3 "$(failure 3)" && expect_file nodest "$(case_dir nodest)/src/pairset.dll" "new pairset.dll"
}
verify_nopairset() { expect nopairset 4 "$(failure 4)" && not_moved nopairset $both; }
verify_noseparator() { expect noseparator 4 "$(failure 4)" && not_moved noseparator $both; }
verify_onlypairset() {
  expect onlypairset 5 "$(failure 5)" && moved onlypairset pairset.dll && not_moved onlypairset eXosip.dll
}
verify_inuse() { expect inuse 5 "$(failure 5)" && not_moved inuse $both; }
verify_inway() {
  expect inway 5 "$(failure 5)" && [ -d "$(case_dir inway)/dst/pairset.dll/inside" ] &&
    expect_file inway "$(case_dir inway)/src/pairset.dll" "new pairset.dll" &&
    expect_file inway "$(case_dir inway)/src/eXosip.dll" "new eXosip.dll"
}
verify_spaces() {
  expect spaces 0 "$success" || return 1
  for f in $both; do
    expect_file spaces "$spaced/a b/dst/$f" "new $f" && expect_no_file spaces "$spaced/a b/src/$f" || return 1
  done
}
verify_crossvolume() {
  expect crossvolume 0 "$success" || return 1
  for f in $both; do
    expect_file crossvolume "$(case_dir crossvolume)/dst/$f" "new $f" && expect_no_file crossvolume "$far/$f" || return 1
  done
}
for name in $(printf '%s\n' "${!arguments[@]}" | sort); do
  check "$name" "verify_$name"
done

# Alone and under its own name: the box closes itself after 5 seconds.
timed_dir=$(case_dir timed)
mkdir -p "$timed_dir/src" "$timed_dir/dst"
cp "$exe" "$timed_dir/dllswap.exe"
put_new timed $both
start=$(date +%s%N)
set +e
printf '%s %s %s\n' "$(winpath "$timed_dir/dllswap.exe")" "$(src timed)" "$(dst timed)" |
  "$wine" "$boxwatch" >"$timed_dir/box" 2>"$timed_dir/errors"
timed_code=$?
set -e
timed_ms=$((($(date +%s%N) - start) / 1000000))
verify_timed() {
  [ "$timed_code" = 0 ] || fail timed "exit code $timed_code $(cat "$timed_dir/errors")" || return 1
  [ "$(cat "$timed_dir/box")" = "$(printf 'DLLSWAP: Install Updated Corvane DLLs\n%s' "$success")" ] ||
    fail timed "box: $(cat "$timed_dir/box")" || return 1
  [ "$timed_ms" -ge 5000 ] && [ "$timed_ms" -le 8000 ] || fail timed "took $timed_ms ms, expected 5000 to 8000" || return 1
  moved timed $both
}
check "timed ($timed_ms ms)" verify_timed

echo "dllswap under Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
