#!/usr/bin/env bash
# Folder-of-pages benchmark (not a test): writes folders of small HTML pages
# that link each other, load one script and one stylesheet and hold an inline
# script each, as generated documentation and static sites do, then builds
# the index of each folder cold and prints the CPU time (user + system,
# helper processes included) per page, and the same for one `--index-facts`
# process fed every page. Runs of the folder sizes are interleaved; medians
# are over the runs, and the last line gives the cost per page of the largest
# folder as a multiple of that of the smallest.
#
#   bench/page_folder_bench.sh [--runs N] [--against OLD] [engine] [page count ...]
#
# Page counts default to 250 and 1500. --against OLD runs the engine OLD too,
# run by run beside the first one.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
against=
while [[ ${1:-} == --* ]]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
engine=$(realpath "${1:-build/bin/corvalt-engine}")
shift || true
counts=("$@")
((${#counts[@]})) || counts=(250 1500)

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-pages-XXXXXX")
trap 'rm -rf "$work"' EXIT

write_folder() {
    local folder=$1 count=$2
    mkdir -p "$folder"
    printf '.page { color: #222; }\n.nav { margin: 0; }\n' > "$folder/site.css"
    printf 'function show(id) { return document.getElementById(id); }\nfunction load() { return fetch("/api/items"); }\n' > "$folder/app.js"
    awk -v folder="$folder" -v count="$count" 'BEGIN {
        for (i = 0; i < count; i++) {
            path = sprintf("%s/page%d.html", folder, i)
            printf "<!doctype html>\n<html><head><title>Page %d</title>\n", i > path
            printf "<link rel=\"stylesheet\" href=\"site.css\">\n<script src=\"app.js\"></script></head>\n" > path
            printf "<body><div id=\"main%d\" class=\"page nav\">\n", i > path
            printf "<a href=\"page%d.html\">next</a> <a href=\"page%d.html\">previous</a>\n", (i + 1) % count, (i + count - 1) % count > path
            printf "<button onclick=\"show(%d)\">show</button></div>\n", i > path
            printf "<script>function local%d() { return show(%d); }</script>\n</body></html>\n", i, i > path
            close(path)
        }
    }'
}

for count in "${counts[@]}"; do
    write_folder "$work/pages$count" "$count"
done
# Timestamps a moment old, as those of a project that was not just written.
sleep 1

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# CPU milliseconds per page of one cold build and of one helper process.
measure() {
    local tag=$1 binary=$2 count=$3 folder="$work/pages$count" user system
    rm -f "$work/cache-$tag"
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$binary" --root "$folder" --build-index \
        --cache "$work/cache-$tag" > /dev/null
    read -r user system < "$work/time.txt"
    echo "$user $system $count" | awk '{ printf "%.3f\n", ($1 + $2) * 1000 / $3 }' >> "$work/$tag-build-$count"
    find "$folder" -name '*.html' | sort > "$work/list.txt"
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$binary" --index-facts < "$work/list.txt" > /dev/null
    read -r user system < "$work/time.txt"
    echo "$user $system $count" | awk '{ printf "%.3f\n", ($1 + $2) * 1000 / $3 }' >> "$work/$tag-facts-$count"
}

tags=(new)
[[ -n $against ]] && tags+=(old)
for ((run = 1; run <= runs; run++)); do
    for count in "${counts[@]}"; do
        measure new "$engine" "$count"
        [[ -n $against ]] && measure old "$against" "$count"
    done
done

for tag in "${tags[@]}"; do
    first=
    last=
    for count in "${counts[@]}"; do
        build=$(median < "$work/$tag-build-$count")
        facts=$(median < "$work/$tag-facts-$count")
        printf '%s %5d pages: build %8.3f ms CPU per page, one helper %8.3f ms CPU per page (runs: %s)\n' \
            "$tag" "$count" "$build" "$facts" "$(paste -sd' ' "$work/$tag-build-$count")"
        [[ -z $first ]] && first=$build
        last=$build
    done
    awk -v a="$first" -v b="$last" -v tag="$tag" \
        'BEGIN { printf "%s largest / smallest folder, build CPU per page: %.2f\n", tag, b / a }'
done
