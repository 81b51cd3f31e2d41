#!/usr/bin/env bash
# Index build benchmark (not a test): generates a project of script files in a
# temporary folder, builds its index cold and then warm with the built engine,
# and prints files per second and peak memory for each run.
#
#   bench/index_bench.sh [engine] [file count]
#
# Peak memory: "engine" is the building process alone (sampled from
# /proc/<pid>/status on Linux); "with helpers" is the largest resident set of
# the engine and its helper processes as /usr/bin/time reports it.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=$(realpath "${1:-build/bin/corvalt-engine}")
count=${2:-5000}

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
project="$work/project"
cache="$work/index.json"

bench/generate_project.sh "$project" "$count"

run() {
    local label=$1 timing="$work/time.txt" stats="$work/stats.json" hwm=0 pid
    if /usr/bin/time -v true >/dev/null 2>&1; then
        /usr/bin/time -v -o "$timing" "$engine" --root "$project" --build-index --cache "$cache" > "$stats" &
    else
        /usr/bin/time -l -o "$timing" "$engine" --root "$project" --build-index --cache "$cache" > "$stats" &
    fi
    local timer=$!
    while kill -0 "$timer" 2>/dev/null; do
        pid=$(pgrep -n -P "$timer" -f corvalt-engine || true)
        if [[ -n $pid && -r /proc/$pid/status ]]; then
            local now
            now=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
            ((${now:-0} > hwm)) && hwm=$now
        fi
        sleep 0.05
    done
    wait "$timer"
    local ms files analysed tree
    ms=$(sed -E 's/.*"buildMs":([0-9]+).*/\1/' "$stats")
    files=$(sed -E 's/.*"files":([0-9]+).*/\1/' "$stats")
    analysed=$(sed -E 's/.*"analysed":([0-9]+).*/\1/' "$stats")
    tree=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$timing")
    if [[ -z $tree ]]; then # macOS reports bytes
        tree=$(awk '/maximum resident set size/ { print int($1 / 1024) }' "$timing")
    fi
    printf '%-5s %6d files, %6d analysed, %7d ms, %9.0f files/s, peak memory: engine %s KiB, with helpers %s KiB\n' \
        "$label" "$files" "$analysed" "$ms" "$(awk -v f="$files" -v m="$ms" 'BEGIN { print (m > 0 ? f * 1000 / m : f * 1000) }')" \
        "${hwm:-?}" "${tree:-?}"
}

echo "engine: $engine"
run cold
run warm
