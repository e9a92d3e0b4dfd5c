#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak resident memory of kvs from-json against the size of its input, for
# the shapes that cost the most per input byte: one pair holding an array of
# elements, each `[]` (an empty set), `""` (an empty text), `1` or `{}`
# (refused). The ints come to 100 MB of JSON, where the tool's fixed costs
# no longer count; the others stay at 3,000,000 elements, since their cost
# per element is known to be far above the target and would take gigabytes.
# Prints one markdown section.
# Usage: bench/kvs_from_json_memory.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: kvs_from_json_memory.sh BUILD_DIR}
kvs="$build/tools/kvs/kvs"
target=4
[ -x "$kvs" ] || { echo "kvs_from_json_memory.sh: $kvs is not built" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "kvs_from_json_memory.sh: /usr/bin/time is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# json TYPE ELEMENT COUNT: the JSON form of a set with one array pair.
json() {
  printf '[{"key": 1, "type": "%s", "value": [' "$1"
  awk -v n="$3" -v e="$2" 'BEGIN { for (i = 1; i < n; i++) printf "%s,", e; printf "%s", e }'
  printf ']}]\n'
}

echo "## kvs: from-json memory"
echo
echo "Peak resident memory (\`/usr/bin/time -f %M\`) of \`kvs from-json IN -o OUT\` (file image), one pair"
echo "holding an array; the target is less than ${target}x the JSON's size. The JSON is parsed as a stream"
echo "(nlohmann-json's SAX interface) straight into the sets."
echo
echo "| input | elements | JSON | peak | peak / JSON | exit | target | met |"
echo "|---|---|---|---|---|---|---|---|"
for shape in 'VT_KvsArray|[]|3000000' 'VT_StringArray|""|3000000' 'VT_IntArray|1|50000000' 'VT_KvsArray|{}|3000000'; do
  IFS='|' read -r type element count <<<"$shape"
  json "$type" "$element" "$count" >"$work/in.json"
  bytes=$(stat -c %s "$work/in.json")
  status=0
  /usr/bin/time -f %M -o "$work/peak" "$kvs" from-json "$work/in.json" -o "$work/out.kvs" 2>/dev/null || status=$?
  peak_kb=$(tail -1 "$work/peak")
  ratio=$(awk -v p="$peak_kb" -v b="$bytes" 'BEGIN { printf "%.1f", p * 1024 / b }')
  met=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r < t ? "met" : "NOT met") }')
  printf '| `%s,` in a `%s` | %s | %.1f MB | %.1f MB | %sx | %s | < %sx | %s |\n' "$element" "$type" "$count" \
    "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(awk -v k="$peak_kb" 'BEGIN { print k * 1024 / 1e6 }')" \
    "$ratio" "$status" "$target" "$met"
  rm -f "$work/out.kvs"
done
echo
echo "A set costs the library far more than the 3 bytes of \`[],\` and a text more than the 3 bytes of"
echo "\`\"\",\`: see \"Targets not met\" below."
