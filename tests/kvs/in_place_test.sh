#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvs on an image the library writes in place (a file with a second hard
# link): lint runs beside a writer never call a half-written image good, and
# a kvs set killed at any moment leaves the old image, the new one, or an
# image that lint refuses beside a copy of its old content.
# in_place_test.sh CASE, with KVS (the tool) in the environment.
set -uo pipefail
: "${KVS:?}"
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

# image.kvs of 4000 long texts (about 1 MB), and other.kvs linked to it.
make_linked_image() {
  awk 'BEGIN {
    printf "[";
    for (i = 1; i <= 4000; i++) printf "%s{\"key\": %d, \"type\": \"VT_String\", \"value\": \"%060d\"}", (i > 1 ? ", " : ""), i, i;
    print "]" }' >big.json
  "$KVS" from-json big.json image.kvs || { echo "FAILED: from-json" >&2; exit 1; }
  cp image.kvs base.kvs
  ln image.kvs other.kvs || { echo "no hard links here: skipped"; exit 0; }
}

# A value that makes the image grow by a few hundred bytes.
long_value() { printf '%0*d' "$1" 7; }

case_lint_beside_writer() {
  make_linked_image
  (
    for n in $(seq 1 12); do
      "$KVS" set image.kvs 0x5000 VT_String "$(long_value $((100 + (n % 2) * 400)))" 2>/dev/null
    done
  ) &
  local writer=$! runs=0 bad=0
  while kill -0 "$writer" 2>/dev/null; do
    "$KVS" lint other.kvs >lint.out 2>&1
    runs=$((runs + 1))
    grep -q '^other.kvs: OK, file image, 400[01] pairs' lint.out || { bad=$((bad + 1)); cat lint.out >&2; }
  done
  wait "$writer"
  echo "lint beside an in-place writer: $bad of $runs runs not OK"
  [ "$bad" -eq 0 ] || fail "$bad of $runs lint runs saw a half-written image"
  [ "$runs" -gt 0 ] || fail "no lint ran beside the writer"
}

case_killed_set() {
  make_linked_image
  # The moments spread over one whole run of kvs set, measured first.
  local started=$(date +%s%N)
  "$KVS" set image.kvs 0x5000 VT_String "$(long_value 300)" || fail "kvs set"
  local span=$((($(date +%s%N) - started) / 1000000 + 20))
  local rounds=${KVS_ROUNDS:-10} round old=0 new=0 refused=0
  for round in $(seq 1 "$rounds"); do
    cp base.kvs image.kvs
    "$KVS" set image.kvs 0x5000 VT_String "$(long_value 300)" 2>/dev/null &
    local pid=$! ms=$((RANDOM % span))
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    local copies
    copies=$(ls -A | grep -E '^\.image\.kvs\.pairset-old-[A-Za-z0-9]{6}$')
    if "$KVS" lint image.kvs >lint.out 2>&1; then
      if grep -q 'OK, file image, 4000 pairs' lint.out; then
        old=$((old + 1))
      elif grep -q 'OK, file image, 4001 pairs' lint.out; then
        new=$((new + 1))
      else
        fail "round $round: lint read another image: $(cat lint.out)"
      fi
    else
      refused=$((refused + 1))
      [ -n "$copies" ] && cmp -s "$copies" base.kvs || fail "round $round: a refused image without a copy of its old content"
    fi
    [ -z "$copies" ] || rm -f -- $copies
  done
  echo "kvs set killed within $span ms: $old old, $new new, $refused refused of $rounds"
  [ $((old + new + refused)) -eq "$rounds" ] || fail "not every round read as old, new or refused"
}

"case_$1"
exit $((failures > 0))
