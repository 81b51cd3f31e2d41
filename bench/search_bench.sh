#!/usr/bin/env bash
# Symbol search and file request benchmark (not a test): generates the index
# benchmark's project in a temporary folder, builds its index once, then times
# search requests and file (--path) requests against the warm index with the
# built engine and prints the median latency of each query and of all requests
# together. A request's time is that of the whole engine run, index refresh
# from the cache included, as the app sees it.
#
# The same run times `find ROOT -type f -printf '%s %T@\n'`, the floor of
# checking every file's size and time, right before each request, and prints
# each median as a multiple of that walk's median, so that figures from a busy
# machine stay comparable.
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
cache="$work/index.cache"
bench/generate_project.sh "$project" "$count"

now_ms() { perl -MTime::HiRes=time -e 'printf "%.3f\n", time * 1000'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command once and appends its wall time in milliseconds to a file.
timed() {
    local into=$1
    shift
    local start end
    start=$(now_ms)
    "$@"
    end=$(now_ms)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }' >> "$into"
}

walk_times="$work/walk.txt"
: > "$walk_times"
walk() { find "$project" -type f -printf '%s %T@\n' > /dev/null; }
walk

"$engine" --root "$project" --build-index --cache "$cache" > /dev/null

echo "engine: $engine"
echo "project: $count files, $runs runs per query"
report() { # title, times file, extra
    local value
    value=$(median < "$2")
    printf '%-38s median %8.1f ms  %5.1fx walk%s\n' "$1" "$value" \
        "$(awk -v v="$value" -v w="$walk_median" 'BEGIN { printf "%.1f", (w > 0) ? v / w : 0 }')" "${3:-}"
}

# An exact name, a prefix, camelCase initials, a fuzzy subsequence, a kind
# filter and a query without hits.
queries=("compute4321|" "widget|" "wr|" "hlpr12|" "comp|function,class" "zzqqxx|")
all="$work/all.txt"
: > "$all"
declare -a search_lines=()
for entry in "${queries[@]}"; do
    query=${entry%%|*}
    kind=${entry#*|}
    times="$work/times-search-${#search_lines[@]}.txt"
    : > "$times"
    for ((r = 0; r < runs; r++)); do
        timed "$walk_times" walk
        timed "$times" "$engine" --root "$project" --cache "$cache" --search "$query" --kind "$kind" \
            > "$work/out.json"
    done
    cat "$times" >> "$all"
    hits=$({ grep -o '"score"' "$work/out.json" || true; } | wc -l | tr -d ' ')
    search_lines+=("$query${kind:+ --kind $kind}|$times|  $hits hits")
done

# File requests: the first, a middle and the last generated module.
declare -a path_lines=()
paths_all="$work/paths.txt"
: > "$paths_all"
for i in 0 $((count / 2)) $((count - 1)); do
    file="$project/pkg$((i / 50))/module$i.js"
    times="$work/times-path-$i.txt"
    : > "$times"
    for ((r = 0; r < runs; r++)); do
        timed "$walk_times" walk
        timed "$times" "$engine" --root "$project" --cache "$cache" --path "$file" > "$work/out.json"
    done
    cat "$times" >> "$paths_all"
    path_lines+=("--path module$i.js|$times|")
done

walk_median=$(median < "$walk_times")
printf '%-38s median %8.1f ms\n' "find walk (size and time of each file)" "$walk_median"
for line in "${search_lines[@]}" "${path_lines[@]}"; do
    IFS='|' read -r title times extra <<< "$line"
    report "$title" "$times" "$extra"
done
report "all searches" "$all"
report "all file requests" "$paths_all"
if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%M %R' -o "$work/rss.txt" "$engine" --root "$project" --cache "$cache" --search widget > /dev/null
    read -r rss faults < "$work/rss.txt"
    printf '%-38s %8d KB, %d page faults\n' "peak memory of one search" "$rss" "$faults"
fi
