#!/usr/bin/env bash
# Index build benchmark (not a test): builds the index of a project cold and
# then warm with the built engine and prints, for each run, wall time, CPU time
# (user + system, helper processes included), their ratio, files and
# megabytes of source per second, and peak memory.
#
# The cold build is set against the cost of the analysis itself: one
# `--index-facts` process fed every file that the cold build analyses. For
# each the wall, user and system times are printed, then their medians and
# the build's CPU, system CPU and wall relative to the single process. When
# Universal Ctags is installed, `ctags -R` in the same folder is timed too
# and the build's wall is given as a multiple of its wall. As a measure of
# what parallel work costs on this machine, one process per processor over a
# slice of the files each is timed too.
#
#   bench/index_bench.sh [--runs N] [engine] [file count]            generated script project
#   bench/index_bench.sh [--runs N] --mixed [engine] [file count]    generated mixed project
#   bench/index_bench.sh [--runs N] --root DIR [engine]              an existing folder
#
# --against OLD also runs the engine OLD, run by run beside the first one, so
# that a change is measured under the same load; each line then starts with
# "new" or "old", and the medians are printed for each.
# --runs sets how many times the cold build, the single process and ctags
# run (default 5); medians are over those runs.
# The cache goes to a temporary folder; nothing is written into DIR.
# Peak memory: "engine" is the building process alone (sampled from
# /proc/<pid>/status); "largest" is the largest resident set of the engine
# and its helper processes as GNU time reports it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=
mixed=0
runs=5
against=
while [[ ${1:-} == --* ]]; do
    case $1 in
    --root) root=$(realpath "$2"); shift 2 ;;
    --mixed) mixed=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
engine=$(realpath "${1:-build/bin/corvalt-engine}")
# Which engine the functions below run, and the prefix of its lines and files.
tag=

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

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The files a cold build analyses: the index's candidates (source suffixes,
# no hidden entries, skipped folders, symbolic links, minified files or files
# over 2 MiB).
list_candidates() {
    local skipped=(.git node_modules dist build .next .nuxt coverage vendor __pycache__ .venv venv target
        .build DerivedData bower_components .gradle bin obj)
    local suffixes=(php js mjs cjs jsx ts mts cts tsx py java cs rs swift go c cc cpp cxx h hh hpp hxx m mm
        vb sql sh bash qml html htm aspx ascx master ashx asmx asax kt kts rb scss less)
    local prune=(-name '.?*') names=() name
    for name in "${skipped[@]}"; do prune+=(-o -name "$name"); done
    for name in "${suffixes[@]}"; do names+=(-o -iname "*.$name"); done
    find "$project" -mindepth 1 \( -type d \( "${prune[@]}" \) -prune \) -o \
        \( -type f ! -name '.*' ! -name '*.min.*' -size -2097153c \( -false "${names[@]}" \) -print \)
}

# Source bytes: the sizes of the project's files outside .git and
# node_modules (the cache is binary, so it is not read for them).
bytes=$(find "$project" \( -name .git -o -name node_modules \) -prune -o -type f -printf '%s\n' \
    | awk '{ s += $1 } END { print s + 0 }')

# One build; prints its line and appends "wall user system" to $work/<label>.txt.
run() {
    local label=$1 timing="$work/time.txt" stats="$work/stats.json" hwm=0 pid
    /usr/bin/time -f '%e %U %S %M' -o "$timing" "$engine" --root "$project" --build-index --cache "$cache" > "$stats" &
    local timer=$!
    while kill -0 "$timer" 2>/dev/null; do
        # The engine is the timer's one child, whatever its file is called.
        pid=$(pgrep -n -P "$timer" || true)
        if [[ -n $pid && -r /proc/$pid/status ]]; then
            local now
            now=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
            ((${now:-0} > hwm)) && hwm=$now
        fi
        sleep 0.05
    done
    wait "$timer"
    local files analysed
    files=$(sed -E 's/.*"files":([0-9]+).*/\1/' "$stats")
    analysed=$(sed -E 's/.*"analysed":([0-9]+).*/\1/' "$stats")
    read -r wall user system largest < "$timing"
    echo "$wall $user $system" >> "$work/$tag$label.txt"
    awk -v label="$tag$label" -v files="$files" -v analysed="$analysed" -v bytes="$bytes" -v wall="$wall" \
        -v user="$user" -v sys="$system" -v hwm="$hwm" -v largest="$largest" 'BEGIN {
        cpu = user + sys; w = wall > 0 ? wall : 0.01
        printf "%-9s %6d files, %6d analysed: wall %.2f s, cpu %.2f s (system %.2f s), cpu/wall %.1f, %.0f files/s, %.2f MB/s, peak memory: engine %d KiB, largest %d KiB\n",
            label, files, analysed, wall, cpu, sys, cpu / w, files / w, bytes / 1048576 / w, hwm, largest
    }'
}

# One --index-facts process over every candidate file.
single() {
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$engine" --index-facts < "$work/candidates.txt" > /dev/null
    local wall user system
    read -r wall user system < "$work/time.txt"
    echo "$wall $user $system" >> "$work/${tag}single.txt"
    awk -v tag="$tag" -v wall="$wall" -v user="$user" -v sys="$system" -v n="$(wc -l < "$work/candidates.txt")" 'BEGIN {
        printf "%ssingle %6d files in one --index-facts process: wall %.2f s, cpu %.2f s (system %.2f s)\n", tag, n, wall, user + sys, sys
    }'
}

# The machine's own cost of parallel work: one --index-facts process per
# processor over a slice of the same files, with nothing around them. On a
# machine whose processors share caches, or a virtual one, this is already
# dearer in CPU than the single process; the build cannot do better.
parallel() {
    rm -f "$work"/slice.*
    split -n "l/$(nproc)" -d "$work/candidates.txt" "$work/slice."
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" bash -c '
        for slice in "$1"/slice.*; do "$2" --index-facts < "$slice" > /dev/null & done; wait' _ "$work" "$engine"
    local wall user system
    read -r wall user system < "$work/time.txt"
    echo "$wall $user $system" >> "$work/${tag}parallel.txt"
    awk -v tag="$tag" -v wall="$wall" -v user="$user" -v sys="$system" -v n="$(nproc)" 'BEGIN {
        printf "%sslices %d --index-facts processes side by side: wall %.2f s, cpu %.2f s (system %.2f s)\n", tag, n, wall, user + sys, sys
    }'
}

ctags_run() {
    local start end
    start=$(date +%s.%N)
    # In the project folder, as it is run by hand, writing to a file of its own.
    (cd "$project" && ctags -R -f "$work/tags" 2>/dev/null) || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }' | tee -a "$work/ctags.txt" \
        | awk '{ printf "ctags -R: wall %.2f s\n", $1 }'
}

# Medians of "wall user system" columns: prints "wall user system".
medians() {
    local file=$1
    echo "$(awk '{ print $1 }' "$file" | median) $(awk '{ print $2 }' "$file" | median) $(awk '{ print $3 }' "$file" | median)"
}

have_ctags=0
if command -v ctags >/dev/null && ctags --version 2>/dev/null | grep Universal >/dev/null; then
    have_ctags=1
fi

# The medians of one engine's runs, set against each other and against ctags.
summary() {
    local bwall buser bsys swall suser ssys pwall puser psys cwall
    read -r bwall buser bsys <<< "$(medians "$work/${tag}cold.txt")"
    read -r swall suser ssys <<< "$(medians "$work/${tag}single.txt")"
    read -r pwall puser psys <<< "$(medians "$work/${tag}parallel.txt")"
    awk -v tag="$tag" -v runs="$runs" -v bw="$bwall" -v bu="$buser" -v bs="$bsys" -v sw="$swall" -v su="$suser" -v ss="$ssys" 'BEGIN {
        bc = bu + bs; sc = su + ss
        printf "%smedian of %d: cold build wall %.2f s, cpu %.2f s (user %.2f s, system %.2f s); single process wall %.2f s, cpu %.2f s (system %.2f s)\n",
            tag, runs, bw, bc, bu, bs, sw, sc, ss
        printf "%scold build against the single process: cpu %.2fx, wall %.2fx (%.1f times faster); build system cpu %.1f%% of user\n",
            tag, (sc > 0 ? bc / sc : 0), (sw > 0 ? bw / sw : 0), (bw > 0 ? sw / bw : 0), (bu > 0 ? 100 * bs / bu : 0)
    }'
    awk -v tag="$tag" -v bw="$bwall" -v bu="$buser" -v bs="$bsys" -v pw="$pwall" -v pu="$puser" -v ps="$psys" -v su="$suser" -v ss="$ssys" 'BEGIN {
        bc = bu + bs; pc = pu + ps; sc = su + ss
        printf "%sprocessors side by side: wall %.2f s, cpu %.2f s (%.2fx the single process); cold build cpu %.2fx theirs, wall %.2fx theirs\n",
            tag, pw, pc, (sc > 0 ? pc / sc : 0), (pc > 0 ? bc / pc : 0), (pw > 0 ? bw / pw : 0)
    }'
    if ((have_ctags)); then
        cwall=$(median < "$work/ctags.txt")
        awk -v tag="$tag" -v bw="$bwall" -v cw="$cwall" 'BEGIN {
            printf "%sctags -R median wall %.2f s; cold build wall / ctags wall %.2f\n", tag, cw, (cw > 0 ? bw / cw : 0)
        }'
    fi
}

# "tag|engine" per engine to run: the one given, and the one to set it against.
if [[ -n $against ]]; then
    engines=("new|$engine" "old|$against")
else
    engines=("|$engine")
fi
# Each engine keeps its own cache, so that a warm run reads what that engine wrote.
use() {
    IFS='|' read -r tag engine <<< "$1"
    cache="$work/index-${tag:-one}.json"
    [[ -z $tag ]] || tag="$tag "
}

# Other work on the machine moves every figure: its load is printed before and after.
load() { printf 'machine load (1, 5, 15 min): %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"; }

list_candidates > "$work/candidates.txt"
load
for pair in "${engines[@]}"; do use "$pair"; echo "${tag}engine: $engine"; done
echo "project: $project ($(nproc) processors, $(wc -l < "$work/candidates.txt") candidate files, $bytes bytes)"
for ((i = 0; i < runs; i++)); do
    for pair in "${engines[@]}"; do
        use "$pair"
        rm -f "$cache"
        run cold
        single
        parallel
    done
    ((have_ctags)) && ctags_run
done
for pair in "${engines[@]}"; do use "$pair"; run warm; done
load
for pair in "${engines[@]}"; do use "$pair"; summary; done
use "${engines[0]}"
# Badly damaged files answer in about the time of one or two parses of their bytes.
if [[ -d $project/broken ]]; then
    for suffix in js ts py cpp; do
        file=$(find "$project/broken" -name "*.$suffix" | sort | sed -n 1p)
        [[ -n $file ]] || continue
        /usr/bin/time -f "%e %U" -o "$work/one.txt" "$engine" --dump-file "$file" > /dev/null
        read -r wall user < "$work/one.txt"
        printf 'damaged %-4s %7d bytes: --dump-file wall %.2f s, cpu %.2f s\n' "$suffix" "$(stat -c %s "$file")" "$wall" "$user"
    done
fi
