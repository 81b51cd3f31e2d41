#!/usr/bin/env bash
# Index build benchmark (not a test): builds the index of a project cold and
# then warm with the built engine and prints, for each run, wall time, CPU time
# (user + system, helper processes included), their ratio, files and
# megabytes of source per second, and peak memory. When Universal Ctags is
# installed, the time of `ctags -R` over the same folder follows.
#
#   bench/index_bench.sh [engine] [file count]            generated script project
#   bench/index_bench.sh --mixed [engine] [file count]    generated mixed project
#   bench/index_bench.sh --root DIR [engine]              an existing folder
#
# The cache goes to a temporary folder; nothing is written into DIR.
# Peak memory: "engine" is the building process alone (sampled from
# /proc/<pid>/status); "largest" is the largest resident set of the engine
# and its helper processes as GNU time reports it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=
mixed=0
while [[ ${1:-} == --* ]]; do
    case $1 in
    --root) root=$(realpath "$2"); shift 2 ;;
    --mixed) mixed=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
engine=$(realpath "${1:-build/bin/corvalt-engine}")

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cache="$work/index.json"
if [[ -n $root ]]; then
    project=$root
elif ((mixed)); then
    project="$work/project"
    bench/generate_mixed_project.sh "$project" "${2:-300}"
else
    project="$work/project"
    bench/generate_project.sh "$project" "${2:-5000}"
fi

run() {
    local label=$1 timing="$work/time.txt" stats="$work/stats.json" hwm=0 pid
    /usr/bin/time -f '%e %U %S %M' -o "$timing" "$engine" --root "$project" --build-index --cache "$cache" > "$stats" &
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
    local files analysed bytes
    files=$(sed -E 's/.*"files":([0-9]+).*/\1/' "$stats")
    analysed=$(sed -E 's/.*"analysed":([0-9]+).*/\1/' "$stats")
    # Source bytes: the sizes of the project's files outside .git and
    # node_modules (the cache is binary, so it is not read for them).
    bytes=$(find "$project" \( -name .git -o -name node_modules \) -prune -o -type f -printf '%s\n' \
        | awk '{ s += $1 } END { print s + 0 }')
    read -r wall user system largest < "$timing"
    awk -v label="$label" -v files="$files" -v analysed="$analysed" -v bytes="$bytes" -v wall="$wall" \
        -v user="$user" -v sys="$system" -v hwm="$hwm" -v largest="$largest" 'BEGIN {
        cpu = user + sys; w = wall > 0 ? wall : 0.01
        printf "%-5s %6d files, %6d analysed: wall %.2f s, cpu %.2f s, cpu/wall %.1f, %.0f files/s, %.2f MB/s, peak memory: engine %d KiB, largest %d KiB\n",
            label, files, analysed, wall, cpu, cpu / w, files / w, bytes / 1048576 / w, hwm, largest
    }'
}

echo "engine: $engine"
echo "project: $project ($(nproc) processors)"
run cold
run warm
# Badly damaged files answer in about the time of one or two parses of their bytes.
if [[ -d $project/broken ]]; then
    for suffix in js ts py cpp; do
        file=$(find "$project/broken" -name "*.$suffix" | sort | head -1)
        [[ -n $file ]] || continue
        /usr/bin/time -f "%e %U" -o "$work/one.txt" "$engine" --dump-file "$file" > /dev/null
        read -r wall user < "$work/one.txt"
        printf 'damaged %-4s %7d bytes: --dump-file wall %.2f s, cpu %.2f s\n' "$suffix" "$(stat -c %s "$file")" "$wall" "$user"
    done
fi
if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q Universal; then
    start=$(date +%s.%N)
    ctags -R -f "$work/tags" "$project" 2>/dev/null || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "ctags -R: wall %.2f s\n", e - s }'
fi
