#!/usr/bin/env bash
# Warm request benchmark of one project (not a test): builds the index cold
# once when the cache file does not exist yet (printing its wall and CPU
# time, helpers included), then times file requests
# (--path) and searches against the warm index with the built engine, each
# next to a `find ROOT -type f -printf '%s %T@\n'` walk of the same tree (the
# floor of checking every file's size and time) run right before it. Prints
# the median of each request, the median of the walks run beside it and the
# one as a multiple of the other, and the peak memory of each file request
# (/usr/bin/time -v). A request's time is that of the whole engine run, as the
# app sees it. Pairing each request with its own walks keeps the ratios sound
# on a machine whose load changes during the run.
#
#   bench/warm_requests_bench.sh <engine> <project> <cache> <runs> \
#       [--path FILE]... [--search QUERY[|KIND]]...
#
# search_bench.sh runs it on the generated projects.
set -euo pipefail
engine=$(realpath "$1")
project=$(realpath "$2")
cache=$3
runs=$4
shift 4
paths=()
searches=()
while (($#)); do
    case $1 in
    --path) paths+=("$2") ;;
    --search) searches+=("$2") ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift 2
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-warm-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command once and appends its wall time in milliseconds to a file. The
# clock is bash's own: starting a process to read it would add to every figure.
timed() {
    local into=$1
    shift
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    awk -v s="${start/,/.}" -v e="${end/,/.}" 'BEGIN { printf "%.1f\n", (e - s) * 1000 }' >> "$into"
}

walk() { find "$project" -type f -printf '%s %T@\n' > /dev/null; }

files=$(find "$project" -type f | wc -l | tr -d ' ')
echo "project: $project ($files files), $runs runs per request"
if [[ ! -f $cache ]]; then
    # CPU time includes the helper processes, which the engine waits for.
    /usr/bin/time -f '%e %U %S' -o "$work/cold.txt" \
        "$engine" --root "$project" --cache "$cache" --build-index > "$work/stats.json"
    read -r wall user system < "$work/cold.txt"
    awk -v w="$wall" -v u="$user" -v s="$system" 'BEGIN {
        printf "cold index build: %.1f s wall, %.1f s CPU (%.1f s user, %.1f s system)\n", w, u + s, u, s
    }'
    for key in definitions callSites crossFileEdges; do
        printf '  %s %s\n' "$(grep -o "\"$key\":[0-9]*" "$work/stats.json" | cut -d: -f2)" "$key"
    done
fi
walk
# One warm-up request, so that every timed run finds the cache in memory.
"$engine" --root "$project" --cache "$cache" --search warmup > /dev/null

lines=()
for ((i = 0; i < ${#searches[@]}; i++)); do
    entry=${searches[i]}
    query=${entry%%|*}
    kind=""
    [[ $entry == *"|"* ]] && kind=${entry#*|}
    times="$work/search-$i.txt"
    : > "$times"
    : > "$times.walk"
    for ((r = 0; r < runs; r++)); do
        timed "$times.walk" walk
        timed "$times" "$engine" --root "$project" --cache "$cache" --search "$query" --kind "$kind" \
            > "$work/out.json"
    done
    cat "$times" >> "$work/all-searches.txt"
    cat "$times.walk" >> "$work/all-searches.txt.walk"
    hits=$({ grep -o '"score"' "$work/out.json" || true; } | wc -l | tr -d ' ')
    lines+=("--search $query${kind:+ --kind $kind}|$times|  $hits hits")
done
peak=0
for ((i = 0; i < ${#paths[@]}; i++)); do
    file=${paths[i]}
    times="$work/path-$i.txt"
    : > "$times"
    : > "$times.walk"
    for ((r = 0; r < runs; r++)); do
        timed "$times.walk" walk
        timed "$times" "$engine" --root "$project" --cache "$cache" --path "$file" > "$work/out.json"
    done
    cat "$times" >> "$work/all-paths.txt"
    cat "$times.walk" >> "$work/all-paths.txt.walk"
    /usr/bin/time -v -o "$work/time.txt" "$engine" --root "$project" --cache "$cache" --path "$file" \
        > /dev/null
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    ((rss > peak)) && peak=$rss
    lines+=("--path ${file#"$project"/}|$times|  peak $((rss / 1024)) MB")
done

report() { # title, times file (its walks beside it), extra
    local value walk_median
    value=$(median < "$2")
    walk_median=$(median < "$2.walk")
    printf '  %-40s median %7.1f ms, walk %6.1f ms: %5.2fx walk%s\n' "$1" "$value" "$walk_median" \
        "$(awk -v v="$value" -v w="$walk_median" 'BEGIN { printf "%.2f", (w > 0) ? v / w : 0 }')" "${3:-}"
}
for line in "${lines[@]}"; do
    IFS='|' read -r title times extra <<< "$line"
    report "$title" "$times" "$extra"
done
[[ -s $work/all-searches.txt ]] && report "all searches" "$work/all-searches.txt"
[[ -s $work/all-paths.txt ]] && report "all file requests" "$work/all-paths.txt" \
    "  peak $((peak / 1024)) MB"
true
