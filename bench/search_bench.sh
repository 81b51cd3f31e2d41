#!/usr/bin/env bash
# Symbol search benchmark (not a test): generates the index benchmark's project
# in a temporary folder, builds its index once, then times search requests
# against the warm index with the built engine and prints the median latency
# of each query and of all requests together. A request's time is that of the
# whole engine run, index refresh from the cache included, as the app sees it.
#
#   bench/search_bench.sh [engine] [file count] [runs per query]
set -euo pipefail
cd "$(dirname "$0")/.."
engine=$(realpath "${1:-build/bin/corvalt-engine}")
count=${2:-5000}
runs=${3:-7}

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-search-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
project="$work/project"
cache="$work/index.json"
bench/generate_project.sh "$project" "$count"

now_ms() { perl -MTime::HiRes=time -e 'printf "%.3f\n", time * 1000'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$engine" --root "$project" --build-index --cache "$cache" > /dev/null

echo "engine: $engine"
echo "project: $count files, $runs runs per query"
# An exact name, a prefix, camelCase initials, a fuzzy subsequence, a kind
# filter and a query without hits.
queries=("compute4321|" "widget|" "wr|" "hlpr12|" "comp|function,class" "zzqqxx|")
all="$work/all.txt"
: > "$all"
for entry in "${queries[@]}"; do
    query=${entry%%|*}
    kind=${entry#*|}
    times="$work/times.txt"
    : > "$times"
    for ((r = 0; r < runs; r++)); do
        start=$(now_ms)
        "$engine" --root "$project" --cache "$cache" --search "$query" --kind "$kind" > "$work/out.json"
        end=$(now_ms)
        awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }' | tee -a "$all" >> "$times"
    done
    hits=$({ grep -o '"score"' "$work/out.json" || true; } | wc -l | tr -d ' ')
    printf '%-28s %3d hits  median %8.1f ms\n' "$query${kind:+ --kind $kind}" "$hits" "$(median < "$times")"
done
printf '%-38s median %8.1f ms\n' "all requests" "$(median < "$all")"
