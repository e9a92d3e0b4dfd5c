#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Process-level tests of the kvs tool: kvs_cli_test.sh CASE, with KVS (the
# tool), DATA (tests/kvs/data), GOLDEN (tests/serialize/data), CORPUS
# (fuzz/corpus) and SAMPLE (make-call-sample) in the environment. Each case runs in a scratch directory.
set -uo pipefail
: "${KVS:?}" "${DATA:?}" "${GOLDEN:?}" "${CORPUS:?}" "${SAMPLE:?}"
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

# run CODE ARGS...: runs kvs, keeps stdout in out and stderr in err, checks the exit code.
run() {
  local want=$1
  shift
  "$KVS" "$@" >out 2>err
  local got=$?
  [ "$got" -eq "$want" ] || fail "kvs $(printf '%.200s' "$*") exited $got, not $want; stderr: $(head -c 400 err)"
}

# same_text NAME EXPECTED FILE
same_text() {
  if ! diff -u <(printf '%s\n' "$2") "$3" >diff.txt; then
    fail "$1:"$'\n'"$(cat diff.txt)"
  fi
}

contains() {
  grep -qF -- "$2" "$3" || fail "$1: '$2' not in: $(cat "$3")"
}

# The form lint recognises: file, memory block, memory image without envelope.
form_of() { "$KVS" lint "$1" | sed -E 's/^.*: OK, ([a-z ]+),.*$/\1/'; }

# A small image: 0x1234 int 1, then 0x100 holding a set with a text.
nested_json='[
  {"key": 4660, "type": "VT_Int", "value": 1},
  {"key": 256, "type": "VT_Kvs", "value": [{"key": 8192, "type": "VT_String", "value": "abcdef"}]}
]'

# deep_image N [INNER]: an image of sets nested N deep under key 1, each a
# header, one pair (VT_Kvs, key 1) and its lead before the nested image;
# the innermost set's pair count and pairs are INNER (none by default).
deep_image() {
  local i
  for ((i = 0; i < $1; i++)); do printf 'KVSET HEADER\0\001\0\0\0\075\0\0\0\001\0\0\0\001\0\0\0\0\0\0\0'; done
  printf 'KVSET HEADER\000'
  printf "${2:-\\0\\0\\0\\0}"
}

case_show() {
  "$KVS" from-json "$DATA/every_type.json" every.kvs || fail "from-json"
  run 0 show every.kvs
  same_text "show" "$(cat "$DATA/every_type.show")" out
  # A zero char has no text of its own to quote; one pair is one pair.
  printf '%s' '[{"key": 1, "type": "VT_Char", "value": 0}]' | "$KVS" from-json --memory - zero.mem
  run 0 show zero.mem
  same_text "show of a zero char" 'memory block, 1 pair
0x00000001  VT_Char  1  "\u0000" (U+0000)' out
  run 0 show --depth 0 every.kvs
  contains "show --depth 0" "   ... 2 pairs" out
  contains "show --depth 0 on a set array" "      ... 1 pair" out
}

# --log is the library's display, on standard output even where the working
# directory has a Logs directory the display would otherwise append to.
case_show_log() {
  printf '%s' "$nested_json" | "$KVS" from-json - small.kvs || fail "from-json"
  mkdir Logs
  run 0 show --log small.kvs
  contains "show --log" " KVSET DISPLAY FUNCTION OUTPUT" out
  contains "show --log" "Type = CTstring 	Value = 'abcdef'" out
  [ ! -e Logs/kvs_log.txt ] || fail "show --log wrote into Logs/kvs_log.txt"
}

case_json_round_trip_every_type() {
  run 0 from-json "$DATA/every_type.json" every.kvs
  run 0 json every.kvs
  same_text "JSON -> image -> JSON" "$(cat "$DATA/every_type.json")" out
  run 0 from-json --memory "$DATA/every_type.json" every.mem
  [ "$(form_of every.mem)" = "memory block" ] || fail "from-json --memory wrote no memory block"
  run 0 json every.mem
  same_text "JSON -> memory block -> JSON" "$(cat "$DATA/every_type.json")" out
}

# The images the library writes, which must come back byte for byte: the
# golden images and the hand-made seeds. The fuzzer's finds (named by their
# hash) are anything a reader accepted or refused, so they are held to the
# library's own reading instead (round_trip_grown_corpus).
written_images() {
  local image
  for image in "$GOLDEN"/*.kvs "$GOLDEN"/*.mem "$CORPUS"/*_image/*; do
    [[ "$(basename "$image")" =~ ^[0-9a-f]{40}$ ]] || printf '%s\n' "$image"
  done
}
# Every image of the fuzzer's finds goes through the same property in
# process (fuzz_replay_from_json, over the image corpora); here a spread of
# them goes through the program, to show that its reading, writing and
# conversion give what the library gives. One program start costs more than
# the whole in-process round trip of an image, and the corpus is hundreds.
grown_images() {
  local image n=0
  for image in "$CORPUS"/*_image/*; do
    [[ "$(basename "$image")" =~ ^[0-9a-f]{40}$ ]] || continue
    [ $((n++ % ${KVS_CORPUS_STRIDE:-20})) -eq 0 ] && printf '%s\n' "$image"
  done
}

# image -> JSON -> image gives the bytes the library itself writes for what
# it read; for the images the library writes, the bytes it was given.
case_round_trip_images() {
  local image
  while read -r image; do
    local form lint trailing=0
    lint=$("$KVS" lint "$image")
    form=$(form_of "$image")
    [[ "$lint" =~ ([0-9]+)\ bytes\ after ]] && trailing=${BASH_REMATCH[1]}
    # The image proper: a memory image handed on as RYNkvs_ReadFromMemory
    # gets it keeps its block's end mark after it, which is not read.
    head -c $(($(stat -c %s "$image") - trailing)) "$image" >proper
    "$KVS" json "$image" -o first.json || { fail "json $image"; continue; }
    case "$form" in
      "file image")
        "$KVS" from-json first.json again || fail "from-json of $image"
        cmp -s proper again || fail "file image $image changed in the round trip" ;;
      "memory block")
        "$KVS" from-json --memory first.json again || fail "from-json of $image"
        cmp -s proper again || fail "memory block $image changed in the round trip" ;;
      "memory image without envelope")
        # RYNkvs_ReadFromMemory's range: the block less its envelope.
        "$KVS" from-json --memory first.json block || fail "from-json of $image"
        tail -c +9 block | head -c -4 >again
        cmp -s proper again || fail "memory image $image changed in the round trip" ;;
      *) fail "lint does not accept $image: $form"; continue ;;
    esac
    "$KVS" json again -o second.json
    cmp -s first.json second.json || fail "JSON of $image changed in the round trip"
  done < <(written_images)
  # The from-json fuzz seeds: JSON -> image -> JSON -> image.
  local seed
  for seed in "$CORPUS"/from_json/*; do
    "$KVS" from-json "$seed" first.kvs && "$KVS" json first.kvs -o first.json && "$KVS" from-json first.json second.kvs &&
      "$KVS" json second.kvs -o second.json || { fail "round trip of $seed"; continue; }
    cmp -s first.kvs second.kvs && cmp -s first.json second.json || fail "$seed changed in the round trip"
  done
}

# What the library reads but does not keep: the size fields, the high halves
# of text slots, records of no type, bytes after the image. The round trip
# keeps what the library keeps.
case_round_trip_normalises() {
  printf '%s' '[{"key": 4660, "type": "VT_String", "value": "ab"}]' | "$KVS" from-json - canonical.kvs
  # header 13 + count 4, a record of type 13 (12 bytes, no body) and the string
  # record with a size-less text whose slots carry high halves.
  {
    printf 'KVSET HEADER\0\002\0\0\0'
    printf '\015\0\0\0\001\0\0\0\001\0\0\0'
    printf '\076\0\0\0\064\022\0\0\001\0\0\0\003\0\0\0a\0\377\377b\0\001\0\0\0\0\0'
    printf 'trailing'
  } >loose.kvs
  run 0 lint loose.kvs
  contains "lint notes the bytes after the image" "8 bytes after the image are not read" out
  "$KVS" json loose.kvs | "$KVS" from-json - again.kvs
  cmp -s canonical.kvs again.kvs || fail "the loose image did not come back as the library writes it"
}

case_from_json_errors() {
  local cases=(
    '{"key": 1}|a set is a JSON array of pair objects'
    '[{"key": 1, "type": "VT_Int"}]|a pair needs key, type and value'
    '[{"key": 1, "type": "VT_Int", "value": 1, "colour": 2}]|unknown member "colour"'
    '[{"key": 1, "type": "VT_Nothing", "value": 1}]|the type must be a type name'
    '[{"key": 1, "type": "VT_Int", "value": 1}, {"key": "0x1", "type": "VT_Int", "value": 2}]|the key appears twice in one set'
    '[{"key": 1, "type": "VT_Int", "value": 2147483648}]|out of range'
    '[{"key": 1, "type": "VT_Int", "value": 1.5}]|must be an integer'
    '[{"key": 1, "type": "VT_Error", "value": 1}]|stored as VT_Symbol'
    '[{"key": 1, "type": "VT_ModeArray", "value": []}]|the library refuses this VT_ModeArray value: CT_errorBadArgument'
    '[{"key": 1, "type": "VT_String", "value": "a\u0000b"}]|cannot hold a zero unit'
    '[{"key": 1, "type": "VT_ByteArray", "value": "abc"}]|two hex digits per byte'
    '[{"key": 101060717, "name": "kRtcKey", "type": "VT_Int", "value": 1}]|not the lexicon'"'"'s name of key 0x0606106D'
    '[{"key": 1, "type": "VT_Kvs", "value": [{"key": 2, "type": "VT_Int", "value": "x"}]}]|0x00000001/0x00000002: value must be an integer'
    '[{"key": 1, "type": "VT_Int", |not JSON: parse error'
    '[{"key": 1, "type": "VT_Int", "value": 1, "value": 2}]|the top-level set, pair 0: the member "value" appears twice'
    '[{"key": 1, "key": 2, "type": "VT_Int", "value": 1}]|pair 0: the member "key" appears twice'
    '[{"key": 1, "type": "VT_Irange", "value": {"lower": 1, "lower": 2, "upper": 3}}]|the member "lower" appears twice'
    '[{"key": 1, "type": "VT_Kvs", "value": [{"key": 2, "type": "VT_Int", "value": 1, "type": "VT_Int"}]}]|0x00000001, pair 0: the member "type" appears twice'
    '[{"key": 1, "type": "VT_KvsArray", "value": [[], {}]}]|0x00000001[1]: a set is a JSON array of pair objects'
    '[{"key": 1, "type": "VT_IntArray", "value": [1, 2, "x"]}]|0x00000001: value must be an integer'
  )
  local entry
  for entry in "${cases[@]}"; do
    printf '%s' "${entry%%|*}" >in.json
    run 2 from-json in.json out.kvs
    contains "from-json ${entry%%|*}" "${entry#*|}" err
    contains "from-json names the file" "kvs: in.json: " err
    [ ! -e out.kvs ] || fail "from-json wrote an image for ${entry%%|*}"
  done
  # A message quotes the input short and escaped: a long token, invalid UTF-8.
  local long
  long=$(printf '9%.0s' $(seq 1 5000))
  printf '[{"key": 1, "type": "VT_Int", "value": %se99999}]' "$long" >in.json
  run 2 from-json in.json out.kvs
  contains "a huge number" "kvs: in.json: not JSON: " err
  [ "$(wc -c <err)" -lt 400 ] || fail "the message quotes a huge number whole: $(wc -c <err) bytes"
  printf '[{"key": "\xff\xfeno", "type": "VT_Int", "value": 1}]' >in.json
  run 2 from-json in.json out.kvs
  grep -q $'\xff' err && fail "the message echoes invalid UTF-8: $(cat -v err)"
  contains "invalid UTF-8 escaped" 'x' err
  printf '[{"key": "%s", "type": "VT_Int", "value": 1}]' "$long" >in.json
  run 2 from-json in.json out.kvs
  [ "$(wc -c <err)" -lt 400 ] || fail "the message quotes a long key whole: $(wc -c <err) bytes"
  # Deeply nested sets make the round trip; past the 500 levels the tool
  # follows, from-json refuses with a message, not a crash or a broken image,
  # and an image nested deeper is refused as well.
  local deep='[]' i
  for ((i = 0; i < 500; i++)); do deep="[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": $deep}]"; done
  printf '%s' "$deep" | "$KVS" from-json - deep.kvs || fail "from-json of sets nested 500 deep"
  "$KVS" json deep.kvs | "$KVS" from-json - again.kvs && cmp -s deep.kvs again.kvs || fail "500 deep: no round trip"
  deep="[{\"key\": 1, \"type\": \"VT_Kvs\", \"value\": $deep}]"
  printf '%s' "$deep" >in.json
  run 2 from-json in.json out.kvs
  contains "from-json of sets nested 501 deep" "sets nested more than 500 deep are beyond this tool" err
  # The same image one level deeper is a good image, but beyond the JSON
  # form's depth: refused with a message before any output.
  deep_image 501 >deeper.kvs
  run 0 lint deeper.kvs
  run 2 json deeper.kvs
  same_text "json of sets nested 501 deep" "kvs: sets nested 501 deep: the JSON form is written only 500 deep" err
  [ -s out ] && fail "json of sets nested 501 deep wrote some of it"
}

case_lint() {
  printf '%s' "$nested_json" | "$KVS" from-json - good.kvs
  head -c 100 good.kvs >cut.kvs
  printf 'KVSET HEADEX\0\0\0\0\0' >header.kvs
  # A bad image is lint's answer (1, standard output); a file it cannot read
  # is trouble (2, standard error), and the other files are still checked.
  run 2 lint good.kvs missing.kvs cut.kvs header.kvs
  same_text "lint" "good.kvs: OK, file image, 2 pairs
cut.kvs: CT_errorBadImage at offset 82: the character count needs more bytes than the image has left (in 0x00000100/0x00002000)
header.kvs: CT_errorBadFileHeader at offset 0: the header text is not \"KVSET HEADER\"" out
  same_text "lint of a missing file" "kvs: missing.kvs: cannot open: No such file or directory" err
  run 1 lint good.kvs cut.kvs
  run 0 lint good.kvs
  # Each place the reader stops at, with its offset and the key path.
  local head='KVSET HEADER\0\001\0\0\0'
  local faults=(
    "$head"'\152\0\0\0\007\0\0\0\377\377\377\377|CT_errorBadImage at offset 25: the element count is negative (in 0x00000007)'
    "$head"'\152\0\0\0\007\0\0\0\003\0\0\0|CT_errorBadImage at offset 25: the element count needs more bytes than the image has left (in 0x00000007)'
    "$head"'\076\0\0\0\003\0\0\0\001\0\0\0\377\377\377\377|CT_errorBadImage at offset 29: the character count is negative (in 0x00000003)'
    "$head"'\017\0\0\0\003\0\0\0\001\0\0\0\004\0\0|CT_errorBadImage at offset 29: the image ends inside the value (in 0x00000003)'
    "$head"'\075\0\0\0\011\0\0\0\001\0\0\0\0\0\0\0KVSET HEADEX\0|CT_errorBadFileHeader at offset 33: the header text is not "KVSET HEADER" (in 0x00000009)'
    'KVSET HEADER\0\001\0|CT_errorBadImage at offset 13: the image ends before the pair count'
  )
  local fault
  for fault in "${faults[@]}"; do
    printf "${fault%%|*}" >fault.kvs
    run 1 lint fault.kvs
    same_text "lint of ${fault%%|*}" "fault.kvs: ${fault#*|}" out
  done

  # The memory reader stops at a value the library refuses (an empty mode
  # array), with the put's own error; the file reader leaves such a pair out.
  printf '\332\241\336\300\051\0\0\0KVSET HEADER\0\001\0\0\0\155\0\0\0\005\0\0\0\0\0\0\0\320\332\070\241' >refused.mem
  run 1 lint refused.mem
  same_text "lint of a refused value" "refused.mem: CT_errorBadArgument at offset 25: the library refused the value (in 0x00000005)" out
  tail -c +9 refused.mem | head -c -4 >refused.kvs
  run 0 lint refused.kvs
  same_text "the file reader leaves the pair out" "refused.kvs: OK, file image, 0 pairs" out

  # A fault inside an element of a set array names the element.
  printf '%s' '[{"key": 4653216, "type": "VT_KvsArray", "value": [null, [{"key": 5, "type": "VT_Int", "value": 1}]]}]' |
    "$KVS" from-json - array.kvs
  head -c 60 array.kvs >cut.kvs
  run 1 lint cut.kvs
  same_text "lint in a set array" "cut.kvs: CT_errorBadImage at offset 54: the image ends inside a record's type, key and count (in kRtcKey[1])" out
  # The memory block's offsets count its envelope; its envelope is checked.
  "$KVS" convert --to memory array.kvs array.mem
  head -c 40 array.mem >cut.mem
  run 1 lint cut.mem
  same_text "lint of a cut block" "cut.mem: CT_errorBadImage at offset 4: the memory block's length field (86) does not fit the 40 bytes given" out
}

# Every corpus image, and every cut of it, gives a clean answer: lint says
# OK or names the fault, json succeeds or fails with one line, never a crash.
# Every image is cut at a few places; none makes the tool crash, and a
# failure is one line.
case_corpus_never_crashes() {
  local image cut status
  while read -r image; do
    local size
    size=$(stat -c %s "$image")
    for cut in 0 1 13 17 20 29 $((size / 3)) $((size / 2)) $((size - 5)) $((size - 1)) "$size"; do
      [ "$cut" -le "$size" ] && [ "$cut" -ge 0 ] || continue
      head -c "$cut" "$image" >piece
      "$KVS" lint piece >/dev/null 2>&1
      status=$?
      [ "$status" -le 1 ] || fail "lint of $image cut at $cut exited $status"
      "$KVS" json piece >/dev/null 2>err
      status=$?
      [ "$status" -le 2 ] || fail "json of $image cut at $cut exited $status"
      [ "$status" -eq 0 ] || [ "$(wc -l <err)" -eq 1 ] || fail "json of $image cut at $cut: not one error line"
    done
  done < <(written_images)
}

# The fuzzer's finds, whole: a refused image is one clean error line; an
# accepted one goes image -> JSON -> image to what the library writes for
# the set it read, and its JSON survives the trip.
case_round_trip_grown_corpus() {
  local image status
  while read -r image; do
    "$KVS" json "$image" -o first.json 2>err
    status=$?
    if [ "$status" -ne 0 ]; then
      [ "$status" -eq 2 ] && [ "$(wc -l <err)" -eq 1 ] || fail "json of $image exited $status: $(cat err)"
      continue
    fi
    "$KVS" convert --to file "$image" library.kvs || { fail "convert of $image"; continue; }
    "$KVS" from-json first.json again.kvs || { fail "from-json of $image"; continue; }
    cmp -s library.kvs again.kvs || fail "$image: JSON -> image differs from the library's own image"
    "$KVS" json again.kvs -o second.json
    cmp -s first.json second.json || fail "JSON of $image changed in the round trip"
  done < <(grown_images)
}

case_convert() {
  run 0 convert --to memory "$GOLDEN/rich_set.kvs" rich.mem
  cmp -s rich.mem "$GOLDEN/rich_set.mem" || fail "file -> memory differs from the golden memory block"
  run 0 convert --to file rich.mem rich.kvs
  cmp -s rich.kvs "$GOLDEN/rich_set.kvs" || fail "memory -> file differs from the golden file image"
  # Padding inside a block before its end mark is read by no reader: lint says so.
  head -c -4 rich.mem >padded.mem
  printf 'padD\320\332\070\241' >>padded.mem
  printf '\007\006' | dd of=padded.mem bs=1 seek=4 conv=notrunc 2>/dev/null
  run 0 lint padded.mem
  contains "lint of a padded block" "4 bytes between the image and the end mark are not read" out
  run 2 convert --to paper rich.kvs x
  contains "convert --to paper" "paper" err
}

case_diff() {
  printf '%s' '[{"key": 1, "type": "VT_Int", "value": 1}, {"key": 2, "type": "VT_String", "value": "a"},
    {"key": 3, "type": "VT_Kvs", "value": [{"key": 9, "type": "VT_IntArray", "value": [1, 2]}]},
    {"key": 4, "type": "VT_Int", "value": 4}]' | "$KVS" from-json - a.kvs
  printf '%s' '[{"key": 1, "type": "VT_Uint", "value": 1}, {"key": 2, "type": "VT_String", "value": "b"},
    {"key": 3, "type": "VT_Kvs", "value": [{"key": 9, "type": "VT_IntArray", "value": [1, 2, 3]}]},
    {"key": 5, "type": "VT_Int", "value": 5}]' | "$KVS" from-json --memory - b.mem
  run 0 diff a.kvs a.kvs
  [ ! -s out ] || fail "diff of a set with itself printed $(cat out)"
  run 1 diff a.kvs b.mem
  same_text "diff" "type     0x00000001  VT_Int -> VT_Uint
value    0x00000002  VT_String  \"a\" -> \"b\"
count    0x00000003/0x00000009  VT_IntArray 2 -> 3
removed  0x00000004  VT_Int  4
added    0x00000005  VT_Int  5" out
  run 1 diff --first a.kvs b.mem
  same_text "diff --first" "type     0x00000001  VT_Int -> VT_Uint" out
  run 1 diff --brief a.kvs b.mem
  same_text "diff --brief" "Files a.kvs and b.mem differ" out
  run 1 diff -q a.kvs - <b.mem
  same_text "diff -q" "Files a.kvs and standard input differ" out
  run 0 diff -q a.kvs a.kvs
  [ -s out ] && fail "diff -q of the same image says: $(cat out)"
  printf '%s' '[{"key": 2, "type": "VT_String", "value": "a"}, {"key": 1, "type": "VT_Int", "value": 1},
    {"key": 3, "type": "VT_Kvs", "value": [{"key": 9, "type": "VT_IntArray", "value": [1, 2]}]},
    {"key": 4, "type": "VT_Int", "value": 4}]' | "$KVS" from-json - swapped.kvs
  run 1 diff a.kvs swapped.kvs
  same_text "diff of the order" "order    /  the same keys stand in another order" out
  run 2 diff a.kvs missing.kvs
  contains "diff of a missing file" "kvs: missing.kvs: cannot open" err
}

case_get() {
  "$KVS" from-json "$DATA/every_type.json" every.kvs
  local cases=(
    '0x4|-2147483648'
    '16|"café 😀 \"q\"\n"'
    'kCpaKey/kCpaSymbol0|80'
    'kCpaKey/0x0546106D|80'
    '0x0606106D/0x24|[]'
    'kRtcKey[1]|null'
    '0x19|[{"lower": 1, "upper": 2}, {"lower": -3, "upper": -4}]'
  )
  local entry
  for entry in "${cases[@]}"; do
    run 0 get every.kvs "${entry%%|*}"
    same_text "get ${entry%%|*}" "${entry#*|}" out
  done
  run 0 get -r every.kvs kRtcKey[0]/0x25
  same_text "get -r in an element of a set array" first out
  run 0 get every.kvs kRtcKey[0]
  same_text "get of an element of a set array" '[
  {"key": 37, "type": "VT_String", "value": "first"}
]' out
  run 0 get --raw every.kvs 0x10
  same_text "get --raw of a text" 'café 😀 "q"
' out
  run 1 get every.kvs 0x999
  contains "get of a missing key" "no key 0x00000999" err
  run 1 get every.kvs kCpaKey/0x999
  run 1 get every.kvs 0x4/0x1
  contains "get through a scalar" "is a VT_Int, not a set" err
  run 2 get every.kvs 'kCpaKey/[x]'
  run 2 get every.kvs notAName
}

case_set_remove() {
  "$KVS" from-json --memory "$DATA/every_type.json" every.mem
  run 0 set every.mem kCpaKey/kCpaSymbol0 VT_Int 95
  run 0 set every.mem kRtcKey[0]/0x26 VT_String 'new text'
  run 0 set every.mem 0x999 VT_IntArray '[1, 2]'
  [ "$(form_of every.mem)" = "memory block" ] || fail "set did not keep the memory block"
  run 0 get every.mem kCpaKey/kCpaSymbol0
  same_text "set in a nested set" "95" out
  run 0 get -r every.mem kRtcKey[0]/0x26
  same_text "set in an element of a set array" "new text" out
  run 0 remove every.mem 0x4
  run 1 get every.mem 0x4
  run 1 remove every.mem 0x4
  run 2 set every.mem 0x1 VT_Int '"x"'
  run 2 set every.mem 0x1 VT_Nothing 1
  run 1 set every.mem 0x777/0x1 VT_Int 1
  # A pipe in, a pipe out: the file form stays the file form.
  "$KVS" from-json "$DATA/every_type.json" every.kvs
  "$KVS" set - 0x1 VT_Int 42 <every.kvs | "$KVS" get - 0x1 >out || fail "set in a pipe"
  same_text "set in a pipe" "42" out
}

case_help_and_usage() {
  run 0 --help
  for command in show json from-json lint convert diff get set remove help; do contains "--help lists $command" "$command" out; done
  contains "--help gives the exit codes" "Exit codes" out
  run 0 help lint
  contains "help lint" "FILE" out
  run 2 help frobnicate
  contains "help of no command" "no command frobnicate" err
  run 2
  run 2 show
  run 2 frobnicate
}

# Usage errors name the tool and point at the help; nothing is written
# where a name could have been meant as an input.
case_conventions() {
  run 0 --version
  contains "--version names the tool" "kvs $(sed -n 's/^project(pairset VERSION \([0-9.]*\).*/\1/p' "$DATA/../../../CMakeLists.txt")" out
  contains "--version names the library it runs with" "library pairset " out
  printf '%s' "$nested_json" >a.json
  "$KVS" from-json a.json a.kvs
  printf '%s' "$nested_json" | "$KVS" from-json -o b.kvs -
  cmp -s a.kvs b.kvs || fail "from-json -o and the positional output differ"
  "$KVS" convert --to memory a.kvs -o a.mem && [ -s a.mem ] || fail "convert -o"
  cp b.kvs b.before
  local cases=(
    # arguments|the first line of the message|the help it points at
    "frob|kvs: no command frob|kvs help'"
    "|kvs: a command is required|kvs help'"
    "json a.kvs b.kvs|kvs: The following argument was not expected: b.kvs|kvs help json'"
    "show|kvs: FILE is required|kvs help show'"
    "diff -q --first a.kvs b.kvs|kvs: --brief excludes --first|kvs help diff'"
    "show --color=sometimes a.kvs|kvs: --color: sometimes not in {auto,always,never}|kvs help show'"
    "from-json -o c.kvs x.json b.kvs|kvs: give the output once: as -o c.kvs or as b.kvs|kvs help from-json'"
  )
  local entry args first hint
  for entry in "${cases[@]}"; do
    IFS='|' read -r args first hint <<<"$entry"
    # shellcheck disable=SC2086
    run 2 $args
    [ "$(head -1 err)" = "$first" ] || fail "kvs $args: '$(head -1 err)', not '$first'"
    contains "kvs $args points at the help" "$hint" err
  done
  cmp -s b.kvs b.before || fail "kvs json a.kvs b.kvs changed b.kvs"
  # Colour: always even with NO_COLOR, never, and auto off a terminal.
  run 0 show --color=always a.kvs
  grep -q $'\033\\[' out || fail "show --color=always has no colour"
  "$KVS" set b.kvs 4660 VT_Int 2
  NO_COLOR=1 "$KVS" diff --color=always a.kvs b.kvs >out 2>&1
  grep -q $'\033\\[' out || fail "diff --color=always has no colour"
  run 1 diff a.kvs b.kvs
  grep -q $'\033' out && fail "diff off a terminal is coloured"
  local mode
  for mode in never auto; do
    run 0 show --color=$mode a.kvs
    grep -q $'\033' out && fail "show --color=$mode off a terminal is coloured"
  done
  # On a terminal auto colours, unless NO_COLOR says otherwise. Under Wine
  # the terminal is Wine's console, which redraws all that the program
  # writes with escapes of its own.
  if command -v script >/dev/null && [ -z "${KVS_UNDER_WINE:-}" ]; then
    script -qec "'$KVS' show a.kvs" /dev/null >out
    grep -q $'\033\\[' out || fail "show on a terminal is not coloured"
    NO_COLOR=1 script -qec "'$KVS' show a.kvs" /dev/null >out
    grep -q $'\033' out && fail "show on a terminal with NO_COLOR is coloured"
    script -qec "'$KVS' from-json a.json" /dev/null >out
    grep -q "an image is not written to a terminal" out || fail "from-json writes an image to a terminal: $(cat out)"
  fi
}

# The bash completion offers every command kvs has, and their options.
case_bash_completion() {
  # shellcheck source=/dev/null
  source "$DATA/../../../tools/kvs/completion/kvs.bash"
  complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _kvs
    printf '%s\n' "${COMPREPLY[@]}"
  }
  run 0 --help
  local command commands
  commands=$(sed -n '/^Subcommands:/,/^$/s/^  \([a-z-]*\) .*/\1/p' out)
  [ "$(echo "$commands" | wc -w)" -ge 10 ] || fail "kvs --help lists no commands: $(cat out)"
  for command in $commands; do
    complete_words kvs "" | grep -x -- "$command" >/dev/null || fail "the completion lacks the command $command"
  done
  local cases=(
    # words, the last being completed|one answer expected
    "kvs di|diff"
    "kvs --ver|--version"
    "kvs diff --b|--brief"
    "kvs diff -|--first"
    "kvs show --color|never"
    "kvs convert --to|memory"
    "kvs help fr|from-json"
    "kvs json -|-C"
  )
  local entry words want
  for entry in "${cases[@]}"; do
    IFS='|' read -r words want <<<"$entry"
    # shellcheck disable=SC2086
    if [ "${words##* }" = --color ] || [ "${words##* }" = --to ]; then
      complete_words $words "" | grep -x -- "$want" >/dev/null || fail "completing '$words ': no $want"
    else
      complete_words $words | grep -x -- "$want" >/dev/null || fail "completing '$words': no $want"
    fi
  done
  # Key paths of the image named, one step at a time, and type names: kvs
  # itself answers.
  "$KVS" from-json "$DATA/every_type.json" every.kvs
  cases=(
    # words|the answers expected, in full
    "get every.kvs kCpa|kCpaKey/"
    "set every.kvs kCpaKey/kCpaS|kCpaKey/kCpaSymbol0"
    "remove every.kvs kRtcKey[2|kRtcKey[2]/"
    "get -r every.kvs kRtcKey[0]/|kRtcKey[0]/0x00000025"
    "set every.kvs 0x5 VT_IntA|VT_IntArray"
    "get missing.kvs k|"
    "get every.kvs 0x4/|"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r words want <<<"$entry"
    # shellcheck disable=SC2086
    same_text "completing '$words'" "$want" <(complete_words "$KVS" $words)
  done
  complete_words "$KVS" set every.kvs 0x5 "" >types
  [ "$(wc -l <types)" -ge 30 ] && grep -qx VT_Kvs types || fail "the type names are not all completed: $(cat types)"
}

case_errors_name_the_file_and_code() {
  printf 'KVSET HEADER\0\005\0\0\0' >short.kvs
  run 2 show short.kvs
  same_text "an image that ends early" "kvs: short.kvs: CT_errorBadImage at offset 17: the image ends inside a record's type, key and count" err
  run 2 json missing.kvs
  same_text "a missing file" "kvs: missing.kvs: cannot open: No such file or directory" err
  cat short.kvs | "$KVS" json - >out 2>err
  contains "standard input is named" "kvs: standard input: CT_errorBadImage" err
  # A pipe is read whole: the image can come through one.
  cat "$GOLDEN/rich_set.kvs" | "$KVS" json - >piped.json || fail "json of a pipe"
  "$KVS" json "$GOLDEN/rich_set.kvs" >direct.json
  cmp -s piped.json direct.json || fail "a pipe gives other JSON than the file"
}

# Outputs that cannot be written: exit 2, the name and why on standard error,
# and whatever was there left as it was, with nothing beside it.
case_write_failures_leave_the_file() {
  printf '%s' '[{"key": 1, "type": "VT_Int", "value": 1}]' >one.json
  "$KVS" from-json one.json one.kvs || fail "from-json"
  cp one.kvs before.kvs
  mkdir folder
  run 2 from-json one.json folder
  contains "a folder as output" "kvs: folder: cannot write" err
  contains "a folder as output" "the file is left as it was" err
  [ -d folder ] && [ -z "$(ls -A folder)" ] || fail "the folder was written into"
  run 2 show folder
  contains "a folder as input" "kvs: folder: cannot " err
  # Processes that pass a file size limit, the signal ignored, and a device
  # that takes no bytes: as Linux gives them, not through an emulator.
  if [ -z "${KVS_EMULATED:-}" ]; then
    for command in "set one.kvs 0x5 VT_Int 2" "remove one.kvs 0x1" "convert --to memory one.kvs one.kvs" \
      "from-json one.json one.kvs"; do
      # Standard error through a pipe: the limit holds for a file there too.
      # shellcheck disable=SC2086 # the command's words
      (trap '' XFSZ; ulimit -f 0; exec "$KVS" $command 2>&1 >/dev/null) | cat >err
      [ "${PIPESTATUS[0]}" -eq 2 ] || fail "kvs $command past the file size limit did not exit 2: $(cat err)"
      # Its first line: a build that counts coverage cannot save its counts.
      head -n 1 err >first
      same_text "kvs $command past the file size limit" \
        "kvs: one.kvs: cannot write (CT_errorOpenFailed); the file is left as it was" first
      cmp -s one.kvs before.kvs || fail "kvs $command changed the file it could not write"
    done
    if compgen -G '.[!.]*' >/dev/null; then fail "left beside the file: $(ls -A)"; fi
    if [ -w /dev/full ]; then
      run 2 convert --to memory one.kvs /dev/full
      same_text "a full device" "kvs: /dev/full: cannot write (CT_errorOpenFailed); the file is left as it was" err
      "$KVS" json one.kvs >/dev/full 2>err
      [ $? -eq 2 ] || fail "json to a full standard output did not exit 2"
      contains "a full standard output" "kvs: standard output: cannot write: " err
    fi
  fi
}

# The make-call option set of run.sh, its password "s3cret" at the top, and
# the same set nested twice: in an element of a set array and as a set.
write_samples() {
  "$SAMPLE" sample.kvs || fail "make-call-sample"
  local json
  json=$("$KVS" json sample.kvs)
  printf '[{"key": 1, "type": "VT_KvsArray", "value": [null, %s]}, {"key": 2, "type": "VT_Kvs", "value": %s}]' \
    "$json" "$json" | "$KVS" from-json --memory - nested.mem || fail "from-json of the nested samples"
}

# count_of TEXT FILE: how many lines hold TEXT.
count_of() { grep -cF -- "$1" "$2"; }

# show, as tree and as the display's text, masks the password at any depth
# unless --reveal; json and get, whose output goes back into images, keep it.
case_password_masked() {
  write_samples
  local masked_line='kAuthPasswordKey  VT_String  1  ********' clear_line='kAuthPasswordKey  VT_String  1  "s3cret"'
  local masked_log="kAuthPasswordKey	Type = CTstring 	Value = '********'"
  local clear_log="kAuthPasswordKey	Type = CTstring 	Value = 's3cret'"
  local cases=(
    # image|options|the password's line|how many times|lines with s3cret
    "sample.kvs||$masked_line|1|0"
    "sample.kvs|--reveal|$clear_line|1|1"
    "nested.mem||$masked_line|2|0"
    "nested.mem|--reveal|$clear_line|2|2"
    "sample.kvs|--log|$masked_log|1|0"
    "sample.kvs|--log --reveal|$clear_log|1|1"
    "nested.mem|--log|$masked_log|2|0"
    "nested.mem|--log --reveal|$clear_log|2|2"
  )
  local entry image options line times clear
  for entry in "${cases[@]}"; do
    IFS='|' read -r image options line times clear <<<"$entry"
    # shellcheck disable=SC2086
    run 0 show $options "$image"
    [ "$(count_of "$line" out)" -eq "$times" ] || fail "show $options $image: not $times times '$line': $(cat out)"
    [ "$(count_of s3cret out)" -eq "$clear" ] || fail "show $options $image: the password not $clear times: $(cat out)"
  done
  # Only the password: the user name beside it shows as it is.
  run 0 show sample.kvs
  contains "show of the user name" '0x09C6706D kAuthUserNameKey  VT_String  1  "alice"' out
  run 0 json nested.mem
  [ "$(count_of '"value": "s3cret"' out)" -eq 2 ] || fail "json does not carry the password: $(cat out)"
  run 0 get -r nested.mem 0x2/kAuthPasswordKey
  same_text "get of the password" "s3cret" out
}

# set and remove rewrite the image through the library's file replacement,
# under a lock: concurrent edits all land, the mode and a link are kept.
case_concurrent_edits() {
  printf '[{"key": 1, "type": "VT_String", "value": "secret"}]' | "$KVS" from-json - image.kvs || fail "from-json"
  chmod 600 image.kvs
  ln -s image.kvs link.kvs
  # What an older kvs left behind must not be in the way.
  : >image.kvs.kvs-tmp
  chmod 444 image.kvs.kvs-tmp
  local writers=${KVS_WRITERS:-20}
  local i pids=() ok=()
  for i in $(seq 100 $((99 + writers))); do
    "$KVS" set link.kvs "$i" VT_Int "$i" 2>"set.$i.err" &
    pids+=("$!:$i")
  done
  local entry
  for entry in "${pids[@]}"; do
    if wait "${entry%%:*}"; then
      ok+=("${entry#*:}")
    elif ! grep -q '^kvs: ' "set.${entry#*:}.err"; then
      fail "a failed set without a message"
    fi
  done
  [ "${#ok[@]}" -eq "$writers" ] || fail "only ${#ok[@]} of $writers concurrent sets applied: $(cat set.*.err)"
  run 0 lint image.kvs
  contains "lint after concurrent sets" "OK, file image, $((1 + ${#ok[@]})) pairs" out
  for i in "${ok[@]}"; do
    run 0 get image.kvs "$i"
    same_text "the set of $i" "$i" out
  done
  [ -L link.kvs ] || fail "the link was replaced by a file"
  # Windows files have access lists, not modes: a new file takes its
  # folder's, which Wine shows as its default mode.
  mode_kept() { [ -n "${KVS_UNDER_WINE:-}" ] || [ "$(stat -c %a image.kvs)" = 600 ]; }
  mode_kept || fail "mode $(stat -c %a image.kvs), not 600"
  run 0 remove link.kvs 100
  [ -L link.kvs ] && mode_kept || fail "remove: the link or the mode not kept"
  local left
  left=$(ls -A | grep -vxE 'image\.kvs|link\.kvs|image\.kvs\.kvs-tmp|set\.[0-9]+\.err|out|err|diff\.txt')
  [ -z "$left" ] || fail "temporaries left behind: $left"
  # A file kvs may not replace is left as it was, with a clear message.
  mkdir locked && cp image.kvs locked/ && chmod 500 locked
  if [ "$(id -u)" -ne 0 ]; then
    run 2 set locked/image.kvs 5 VT_Int 5
    contains "set in a folder without write permission" "kvs: locked/image.kvs: cannot " err
    cmp -s image.kvs locked/image.kvs || fail "the file in the locked folder changed"
  fi
  chmod 700 locked
  # json to a file goes the same way.
  run 0 json image.kvs -o link.kvs
  [ -L link.kvs ] && mode_kept || fail "json to a link: the link or the mode not kept"
}

# The password's value is masked whatever its type, and never quoted back
# from a refused value.
case_password_masked_any_type() {
  local password=172388461  # kAuthPasswordKey
  local types=(
    # type|value
    'VT_StringArray|["s3cret", "s3cret-too"]'
    'VT_Int|31337'
    'VT_ByteArray|"5333435245"'
  )
  local entry type value
  for entry in "${types[@]}"; do
    IFS='|' read -r type value <<<"$entry"
    printf '[{"key": %s, "type": "%s", "value": %s}, {"key": 2, "type": "VT_Kvs", "value": [{"key": %s, "type": "%s", "value": %s}]}]' \
      "$password" "$type" "$value" "$password" "$type" "$value" | "$KVS" from-json - pw.kvs || fail "from-json $type"
    run 0 show pw.kvs
    [ "$(count_of '********' out)" -eq 2 ] || fail "show of a $type password: not masked twice: $(cat out)"
    grep -qE 's3cret|31337|5333435245|53 33' out && fail "show of a $type password shows it: $(cat out)"
    printf '[{"key": 1, "type": "VT_Int", "value": 1}]' | "$KVS" from-json - other.kvs
    run 1 diff other.kvs pw.kvs
    grep -qE 's3cret|31337|5333435245|53 33' out && fail "diff of a $type password shows it: $(cat out)"
    run 0 show --reveal pw.kvs
    [ "$(count_of '********' out)" -eq 0 ] || fail "show --reveal of a $type password masks it: $(cat out)"
  done
  local refused=(
    # type|value: each refused, the value never in the message
    'VT_String|"s3cret'
    'VT_Int|"s3cret"'
    'VT_Int|99999999999'
    'VT_StringArray|["s3cret", 5]'
  )
  for entry in "${refused[@]}"; do
    IFS='|' read -r type value <<<"$entry"
    run 2 set --json pw.kvs kAuthPasswordKey "$type" "$value"
    grep -qE 's3cret|99999999999' err && fail "set of a refused $type password quotes it: $(cat err)"
    contains "set of a refused $type password" "kAuthPasswordKey" err
  done
  local documents=(
    "[{\"key\": $password, \"type\": \"VT_Int\", \"value\": 99999999999}]"
    "[{\"key\": $password, \"type\": \"VT_IntArray\", \"value\": [1, 99999999999]}]"
    "[{\"key\": $password, \"type\": \"VT_Kvs\", \"value\": [{\"key\": 1, \"type\": \"VT_Int\", \"value\": 99999999999}]}]"
    "[{\"key\": $password, \"type\": \"VT_String\", \"value\": \"s3cret"
    "[{\"type\": \"VT_String\", \"value\": \"s3cret\\x\", \"key\": $password}]"
  )
  local document
  for document in "${documents[@]}"; do
    printf '%s' "$document" >in.json
    run 2 from-json in.json -o out.kvs
    grep -qE 's3cret|99999999999' err && fail "from-json quotes a refused password: $(cat err)"
  done
}

case_password_masked_in_diff() {
  write_samples
  cp sample.kvs changed.kvs
  "$KVS" set changed.kvs kAuthPasswordKey VT_String hunter2
  cp sample.kvs removed.kvs
  "$KVS" remove removed.kvs kAuthPasswordKey
  cp nested.mem changed.mem
  "$KVS" set changed.mem 0x2/kAuthPasswordKey VT_String hunter2
  local cases=(
    # A|B|options|the output
    'sample.kvs|changed.kvs||value    kAuthPasswordKey  VT_String  ******** -> ********'
    'sample.kvs|changed.kvs|--reveal|value    kAuthPasswordKey  VT_String  "s3cret" -> "hunter2"'
    'sample.kvs|removed.kvs||removed  kAuthPasswordKey  VT_String  ********'
    'removed.kvs|sample.kvs||added    kAuthPasswordKey  VT_String  ********'
    'removed.kvs|sample.kvs|--reveal|added    kAuthPasswordKey  VT_String  "s3cret"'
    'nested.mem|changed.mem||value    0x00000002/kAuthPasswordKey  VT_String  ******** -> ********'
    'nested.mem|changed.mem|--reveal|value    0x00000002/kAuthPasswordKey  VT_String  "s3cret" -> "hunter2"'
  )
  local entry a b options expected
  for entry in "${cases[@]}"; do
    IFS='|' read -r a b options expected <<<"$entry"
    # shellcheck disable=SC2086
    run 1 diff $options "$a" "$b"
    same_text "diff $options $a $b" "$expected" out
  done
}

# The library reads any depth, and so does the tool: lint, diff, get, set
# and remove walk 10,000 levels, show 4,000 (with a stack of their own, not
# the process's).
case_deep_images() {
  local int='\001\0\0\0\017\0\0\0\003\0\0\0\001\0\0\0\004\0\0\0'
  deep_image 10000 "$int\007\0\0\0" >a.kvs
  deep_image 10000 "$int\010\0\0\0" >b.kvs
  local path i
  path=$(for ((i = 0; i < 10000; i++)); do printf '1/'; done)
  run 0 lint a.kvs
  same_text "lint 10,000 deep" "a.kvs: OK, file image, 1 pair" out
  # The stack limited as a Windows thread has it: 1 MiB (not for an
  # emulator, which needs its own). show indents each level: 4,000 levels
  # are 24 MB of text already.
  small_stack() { [ -n "${KVS_EMULATED:-}" ] || ulimit -s 1024 2>/dev/null; }
  deep_image 4000 "$int\007\0\0\0" >show.kvs
  (small_stack; "$KVS" show show.kvs | tail -1 >shown) || fail "show 4,000 deep"
  same_text "show 4,000 deep" "$(printf '%12000s' '')0x00000003  VT_Int  1  7" shown
  run 0 diff a.kvs a.kvs
  (small_stack; "$KVS" diff a.kvs b.kvs >out) && fail "diff 10,000 deep: no difference"
  [ "$(cat out)" = "value    ${path//1\//0x00000001/}0x00000003  VT_Int  7 -> 8" ] || fail "diff 10,000 deep: $(head -c 100 out)..."
  run 0 get a.kvs "${path}3"
  same_text "get 10,000 deep" "7" out
  run 0 set a.kvs "${path}3" VT_Int 8
  run 0 diff a.kvs b.kvs
  run 0 remove a.kvs "${path}3"
  run 1 get a.kvs "${path}3"
  run 2 json a.kvs
  contains "json 10,000 deep" "sets nested 10000 deep" err
}

# A path that does not fit the image is "no such key path" (1), and the
# message says what the step met; a path that is no path is trouble (2).
case_key_paths() {
  "$KVS" from-json "$DATA/every_type.json" every.kvs
  local cases=(
    # path|the message after "kvs: key path PATH: "
    'kCpaKey[0]/kCpaSymbol0|0x0606106D kCpaKey is a VT_Kvs, a set, not a set array: give no index'
    'kCpaKey[0]|0x0606106D kCpaKey is a VT_Kvs, a set, not a set array: an index needs one'
    'kRtcKey/0x25|0x004700A0 kRtcKey is a VT_KvsArray, a set array: give an element index'
    '0x4/0x1|0x00000004 is a VT_Int, not a set'
    '0x4[0]|0x00000004 is a VT_Int, not a set array: an index needs one'
    'kRtcKey[1]/0x25|0x004700A0 kRtcKey has no set at [1]'
    'kRtcKey[7]|no element 7'
  )
  local entry
  for entry in "${cases[@]}"; do
    run 1 get every.kvs "${entry%%|*}"
    same_text "get ${entry%%|*}" "kvs: key path ${entry%%|*}: ${entry#*|}" err
  done
  run 1 set every.kvs kCpaKey[0]/kCpaSymbol0 VT_Int 1
  run 1 remove every.kvs 0x4/0x1
  run 2 get every.kvs 'kRtcKey[x]'
  # true and false are what a VT_Bool holds, as 1 and 0.
  run 0 set every.kvs 0x777 VT_Bool true
  run 0 set every.kvs 0x778 VT_BoolArray '[true, false, 1]'
  run 0 get every.kvs 0x777
  same_text "set VT_Bool true" "1" out
  run 0 get every.kvs 0x778
  same_text "set VT_BoolArray [true, false, 1]" "[1, 0, 1]" out
}

# kvs json paints as jq does: on a terminal, with -C or --color=always;
# -M, NO_COLOR and a pipe leave the JSON as it is.
case_json_colour() {
  printf '%s' "$nested_json" | "$KVS" from-json - small.kvs
  "$KVS" json small.kvs >plain.json
  local options
  for options in -C --color=always; do
    # shellcheck disable=SC2086
    NO_COLOR=1 run 0 json $options small.kvs
    grep -q $'\033\\[34;1m"key"\033\\[0m: 4660' out || fail "json $options: no colour on the member names: $(head -3 out)"
    grep -q $'\033\\[32m"abcdef"\033\\[0m' out || fail "json $options: no colour on a string"
    sed 's/\x1b\[[0-9;]*m//g' out | cmp -s - plain.json || fail "json $options: other JSON once the colour is taken away"
  done
  for options in -M --color=never ""; do
    # shellcheck disable=SC2086
    run 0 json $options small.kvs
    cmp -s out plain.json || fail "json $options off a terminal is coloured"
  done
  run 0 json -C -o coloured.json small.kvs
  grep -q $'\033' coloured.json || fail "json -C -o FILE is not coloured"
  run 0 json -o file.json small.kvs
  cmp -s file.json plain.json || fail "json -o FILE is coloured"
  if command -v script >/dev/null && [ -z "${KVS_UNDER_WINE:-}" ]; then
    script -qec "'$KVS' json small.kvs" /dev/null >out
    grep -q $'\033\\[' out || fail "json on a terminal is not coloured"
    NO_COLOR=1 script -qec "'$KVS' json small.kvs" /dev/null >out
    grep -q $'\033' out && fail "json on a terminal with NO_COLOR is coloured"
  fi
}

# However early memory runs out, from the first block the process asks for
# on, kvs says so and exits 2: never an abort, never a crash. The sweep ends
# where the run gets through to its output.
case_allocation_failures() {
  : "${FAILING_MALLOC:?}"
  "$SAMPLE" sample.kvs
  local command n rc step
  for command in "show sample.kvs" "set sample.kvs 0x5 VT_Int 1"; do
    cp sample.kvs before.kvs
    for ((n = 1; n < 100000; n += step)); do
      step=$((n < 16 ? 1 : 97))
      # shellcheck disable=SC2086
      FAIL_ALLOCATION_FROM=$n LD_PRELOAD=$FAILING_MALLOC "$KVS" $command >out 2>err
      rc=$?
      [ "$rc" -eq 0 ] && break
      if [ "$rc" -ne 2 ] || [ "$(wc -l <err)" -ne 1 ] || ! grep -q '^kvs: ' err; then
        fail "kvs $command, the heap running out at block $n: exit $rc, $(head -c 200 err)"
        break
      fi
      cmp -s sample.kvs before.kvs || { fail "kvs $command, out of memory at block $n, changed the image"; break; }
    done
    [ "$n" -gt 700 ] || fail "kvs $command got through with the heap running out at block $n"
  done
}

# The README's kvs examples and key paths work on the sample of run.sh.
case_readme_examples() {
  local readme="$DATA/../../../README.md" line path ran=0
  "$SAMPLE" call.kvs
  cp call.kvs old.kvs
  mkdir bin && ln -s "$KVS" bin/kvs
  # Every key path the paragraph names, as `...` with a "/".
  for path in $(sed -n '/^Key paths go through/,/^$/p' "$readme" | tr '\n' ' ' | grep -oE '`[A-Za-z0-9]+/[A-Za-z0-9]+`' | tr -d '`'); do
    run 0 get call.kvs "$path"
    ran=$((ran + 1))
  done
  [ "$ran" -ge 3 ] || fail "the README names $ran key paths"
  while IFS= read -r line; do
    [[ $line == *jq* ]] && ! command -v jq >/dev/null && continue
    PATH="$PWD/bin:$PATH" bash -eo pipefail -c "$line" >out 2>err || fail "README: $line: $(cat err)"
    ran=$((ran + 1))
  done < <(sed -n '/^The examples, on that sample/,/^[^ ]/s/^    \(kvs .*\)$/\1/p' "$readme")
  [ "$ran" -ge 8 ] || fail "the README's examples were not found"
  [ "$(tail -1 out)" = changed ] || fail "the README's diff example: $(cat out)"
}

"case_$1"
exit $((failures > 0))
