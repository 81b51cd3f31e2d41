#!/usr/bin/env bash
# Times --dump-file on large generated files of each language at 250 KB, 1 MB
# and 2 MB: the clean file and, for the syntax-tree languages, the same file
# with one missing parenthesis in the middle. Every figure is the median CPU
# time (user + system) of three runs, which a busy machine disturbs less than
# wall time; the analysis runs on one thread, so on an idle machine the two
# agree. Beside each size: the clean time per MB, broken/clean, ctags on the
# clean file (when installed) and the engine's ratio to it; after each
# language, the time per MB at the largest size over that at the smallest.
#
#   bench/large_file_bench.sh [--baseline OLD_ENGINE] [engine] [languages...]
#   e.g. bench/large_file_bench.sh --baseline /tmp/old-engine build/bin/corvalt-engine js rs
#
# With --baseline the old engine runs on the same files, interleaved with the
# new one, and its clean and broken medians are printed in two more columns.
# BENCH_RUNS sets the number of runs per figure (default 3), BENCH_SIZES the
# sizes in bytes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
baseline=
if [[ ${1:-} == --baseline ]]; then
    baseline=$2
    shift 2
fi
engine=${1:-$here/../build/bin/corvalt-engine}
shift || true
languages=("$@")
((${#languages[@]})) || languages=(js ts py cpp java cs go rs php swift rb kt)
sizes=(${BENCH_SIZES:-256000 1048576 2097152})
runs=${BENCH_RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of one run of the command; output is dropped.
# Read from the kernel's figures for the finished child to the microsecond:
# GNU time prints hundredths, a tenth of a 250 KB file's time.
cpu_time() {
    python3 - "$work/status" "$@" << 'PY'
import resource, subprocess, sys
def children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
# Children reaped before this one (a launcher's, say) count in the figures too.
before = children()
status = subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
with open(sys.argv[1], "w") as out:
    out.write(f"{status}\n")
print(f"{children() - before:.3f}", end="")
PY
}

median() {
    printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"
}

# Medians of the engine (and the baseline) on one file, runs interleaved so
# that a change in the machine's load touches both alike. Prints "new old".
engine_medians() {
    local file=$1 new=() old=()
    for ((r = 0; r < runs; r++)); do
        # Each engine goes first in every other pair, so that whatever the run
        # before leaves behind (freed memory, caches) favours neither.
        if [[ -n $baseline ]] && ((r % 2)); then
            old+=("$(cpu_time "$baseline" --dump-file "$file")")
            new+=("$(cpu_time "$engine" --dump-file "$file")")
        else
            new+=("$(cpu_time "$engine" --dump-file "$file")")
            [[ -n $baseline ]] && old+=("$(cpu_time "$baseline" --dump-file "$file")")
        fi
    done
    if [[ -n $baseline ]]; then
        echo "$(median "${new[@]}") $(median "${old[@]}")"
    else
        echo "$(median "${new[@]}") -"
    fi
}

# ctags's own parser of some languages (Kotlin) takes minutes on the larger
# files; a run cut off after this many seconds is shown as ">N".
ctags_limit=${CTAGS_LIMIT:-60}

ctags_median() {
    local times=()
    for ((r = 0; r < runs; r++)); do
        times+=("$(cpu_time timeout "$ctags_limit" "$ctags_bin" -f /dev/null "$1")")
        if [[ $(cat "$work/status") == 124 ]]; then
            echo ">$ctags_limit"
            return
        fi
    done
    median "${times[@]}"
}

has_tree() {
    case $1 in rb | kt) return 1 ;; *) return 0 ;; esac
}

divide() { # a b [format]: a / b, or - when b is zero
    awk -v a="$1" -v b="$2" -v f="${3:-%.2f}" 'BEGIN { if (b + 0 == 0) print "-"; else printf f "\n", a / b }'
}

ctags_bin=$(command -v ctags || true)
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
header=(lang size clean_s broken_s s/MB brk/cln ctags_s x-ctags)
[[ -n $baseline ]] && header+=(old_cln old_brk)
printf '%-6s %-6s %8s %8s %8s %8s %8s %8s %8s %8s\n' "${header[@]}"
for lang in "${languages[@]}"; do
    first_per_mb=
    last_per_mb=
    first_broken_per_mb=
    last_broken_per_mb=
    for size in "${sizes[@]}"; do
        clean="$work/clean_$size.$lang"
        broken="$work/broken_$size.$lang"
        python3 "$here/generate_large_file.py" "$lang" "$size" "$clean"
        bytes=$(stat -c %s "$clean")
        read -r clean_s old_clean <<< "$(engine_medians "$clean")"
        broken_s=-
        old_broken=-
        ratio_broken=-
        if has_tree "$lang"; then
            python3 "$here/generate_large_file.py" "$lang" "$size" "$broken" --broken
            read -r broken_s old_broken <<< "$(engine_medians "$broken")"
            ratio_broken=$(divide "$broken_s" "$clean_s")
            broken_per_mb=$(awk -v s="$broken_s" -v b="$bytes" 'BEGIN { printf "%.3f", s * 1048576 / b }')
            [[ -z $first_broken_per_mb ]] && first_broken_per_mb=$broken_per_mb
            last_broken_per_mb=$broken_per_mb
        fi
        per_mb=$(awk -v s="$clean_s" -v b="$bytes" 'BEGIN { printf "%.3f", s * 1048576 / b }')
        [[ -z $first_per_mb ]] && first_per_mb=$per_mb
        last_per_mb=$per_mb
        tags_s=-
        x_ctags=-
        if [[ -n $ctags_bin ]]; then
            tags_s=$(ctags_median "$clean")
            x_ctags=-
            [[ $tags_s == '>'* ]] || x_ctags=$(divide "$clean_s" "$tags_s" %.1f)
        fi
        row=("$lang" "$((bytes / 1024))K" "$clean_s" "$broken_s" "$per_mb" "$ratio_broken"
            "$tags_s" "$x_ctags")
        [[ -n $baseline ]] && row+=("$old_clean" "$old_broken")
        printf '%-6s %-6s %8s %8s %8s %8s %8s %8s %8s %8s\n' "${row[@]}"
        rm -f "$clean" "$broken"
    done
    growth="s/MB ${sizes[-1]} B / ${sizes[0]} B: clean $(divide "$last_per_mb" "$first_per_mb")"
    if [[ -n $first_broken_per_mb ]]; then
        growth+=", broken $(divide "$last_broken_per_mb" "$first_broken_per_mb")"
    fi
    echo "$lang  $growth"
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
