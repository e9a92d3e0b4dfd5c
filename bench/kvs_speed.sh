#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kvs against its yardsticks on one generated image of about 50 MB (groups of
# call records: ints, texts, arrays, ranges, nested sets, arrays of sets),
# side by side in one run: kvs json and kvs from-json against jq -c . on the
# same JSON, kvs lint against the library's own read of the image. Prints one
# markdown section; the figures are medians of a few runs.
# Usage: bench/kvs_speed.sh BUILD_DIR   (configured with -DPAIRSET_BUILD_BENCH=ON)
set -euo pipefail
build=${1:?usage: kvs_speed.sh BUILD_DIR}
kvs="$build/tools/kvs/kvs"
image_tool="$build/bench/kvs_bench_image"
runs=${KVS_SPEED_RUNS:-5}
megabytes=${KVS_SPEED_MB:-50}
for needed in "$kvs" "$image_tool"; do
  [ -x "$needed" ] || { echo "kvs_speed.sh: $needed is not built" >&2; exit 2; }
done
command -v jq >/dev/null || { echo "kvs_speed.sh: jq is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$image_tool" generate "$work/image.kvs" "$megabytes"
"$kvs" json "$work/image.kvs" -o "$work/image.json"

# Median wall time in seconds of the command, run $runs times.
median() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] }'
}

t_jq=$(median jq -c . "$work/image.json")
t_json=$(median "$kvs" json "$work/image.kvs" -o "$work/out.json")
t_from=$(median "$kvs" from-json "$work/image.json" "$work/out.kvs")
t_read=$(median "$image_tool" read "$work/image.kvs")
t_lint=$(median "$kvs" lint "$work/image.kvs")
cmp -s "$work/image.kvs" "$work/out.kvs" || { echo "kvs_speed.sh: the image did not survive the JSON round trip" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r <= 2 ? "met" : "NOT met") }'; }
megabytes_of() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", s / 1048576 }'; }
image_mb=$(megabytes_of "$work/image.kvs")
json_mb=$(megabytes_of "$work/image.json")
r_json=$(ratio "$t_json" "$t_jq")
r_from=$(ratio "$t_from" "$t_jq")
r_lint=$(ratio "$t_lint" "$t_read")

cat <<REPORT
## kvs: JSON and lint speed

A generated image of ${image_mb} MB (its JSON ${json_mb} MB): groups of call records
with ints, texts, arrays, ranges, nested sets and arrays of sets. Medians of
${runs} runs, wall time, side by side in one run.

| command | seconds | yardstick | seconds | ratio | target | |
|---|---|---|---|---|---|---|
| \`kvs json\` (image to JSON) | ${t_json} | \`jq -c .\` on the JSON | ${t_jq} | ${r_json} | within 2x | $(verdict "$r_json") |
| \`kvs from-json\` (JSON to image) | ${t_from} | \`jq -c .\` on the JSON | ${t_jq} | ${r_from} | within 2x | $(verdict "$r_from") |
| \`kvs lint\` | ${t_lint} | the library's read (\`CTkvs_ReadFile\`) | ${t_read} | ${r_lint} | within 2x | $(verdict "$r_lint") |
REPORT
