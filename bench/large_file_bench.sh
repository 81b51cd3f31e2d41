#!/usr/bin/env bash
# Times --dump-file on large generated files of each language (clean, and for
# the syntax-tree languages with one missing parenthesis in the middle) at
# 250 KB, 1 MB and 2 MB. Prints the median of three runs, the time per MB,
# and the ratio to ctags on the same file when ctags is installed.
#
#   bench/large_file_bench.sh [engine] [languages...]
#   e.g. bench/large_file_bench.sh build/bin/corvalt-engine js rs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
engine=${1:-$here/../build/bin/corvalt-engine}
shift || true
languages=("$@")
((${#languages[@]})) || languages=(js ts py cpp java cs go rs php swift rb kt)
sizes=(256000 1048576 2097152)
runs=3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall time in seconds of running the command $runs times.
median_time() {
    local times=() start end
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s.%N)
        "$@" > /dev/null 2>&1 || true
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

has_tree() {
    case $1 in rb | kt) return 1 ;; *) return 0 ;; esac
}

ctags_bin=$(command -v ctags || true)
printf '%-6s %-7s %-7s %9s %9s %9s\n' lang size variant seconds s/MB x-ctags
for lang in "${languages[@]}"; do
    for size in "${sizes[@]}"; do
        variants=(clean)
        has_tree "$lang" && variants+=(broken)
        for variant in "${variants[@]}"; do
            file="$work/large_$size.$lang"
            flag=()
            [[ $variant == broken ]] && flag=(--broken)
            python3 "$here/generate_large_file.py" "$lang" "$size" "$file" "${flag[@]}"
            bytes=$(stat -c %s "$file")
            seconds=$(median_time "$engine" --dump-file "$file")
            per_mb=$(echo "$seconds * 1048576 / $bytes" | bc -l)
            ratio=-
            if [[ -n $ctags_bin ]]; then
                tag_seconds=$(median_time "$ctags_bin" -f /dev/null "$file")
                ratio=$(printf '%.1f' "$(echo "$seconds / $tag_seconds" | bc -l)")
            fi
            printf '%-6s %-7s %-7s %9.3f %9.3f %9s\n' "$lang" "$((bytes / 1024))K" "$variant" \
                "$seconds" "$per_mb" "$ratio"
            rm -f "$file"
        done
    done
done
