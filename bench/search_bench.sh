#!/usr/bin/env bash
# Warm index request benchmark (not a test): generates two projects in a
# temporary folder, a dense one (about 40 definitions and 150 call sites per
# file, imports between files; generate_dense_project.sh) and one of many
# small script modules (generate_project.sh), builds each index cold once,
# then times warm file requests (--path) of a few files and warm searches of
# a few queries against a `find` walk of the same tree, with
# warm_requests_bench.sh: medians, multiples of the walk, and the peak memory
# of the file requests.
#
#   bench/search_bench.sh [engine] [dense file count] [small file count] [runs]
#
# Defaults: 12000 dense files, 20000 small files, 5 runs per request. A count
# of 0 leaves that project out. The cold build of the dense project takes
# minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=$(realpath "${1:-build/bin/corvalt-engine}")
dense=${2:-12000}
small=${3:-20000}
runs=${4:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/corvalt-search-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "engine: $engine"
echo "load: $(uptime | sed 's/.*load average: //')"

if ((dense > 0)); then
    project="$work/dense"
    bench/generate_dense_project.sh "$project" "$dense"
    # The generator's slots: a script with routes (every tenth), a script that
    # fetches them, a Python module, a C++ header and its source, a TypeScript
    # service; the last three near the end of the project.
    last=$(((dense - 1) / 20 * 20))
    middle=$((last / 40 * 20))
    folder() { printf 'pkg%03d' $(($1 / 100)); }
    paths=("$project/$(folder 0)/mod0.js"
        "$project/$(folder $((middle + 1)))/mod$((middle + 1)).js"
        "$project/$(folder $((middle + 10)))/mod$((middle + 10)).py")
    if ((last >= 20)); then
        paths+=("$project/$(folder $((last - 5)))/unit$((last - 5)).h"
            "$project/$(folder $((last - 4)))/unit$((last - 5)).cpp"
            "$project/$(folder $((last - 3)))/service$((last - 3)).ts")
    fi
    args=()
    for file in "${paths[@]}"; do args+=(--path "$file"); done
    # An exact name, a prefix, initials, a fuzzy subsequence, a kind filter
    # and a query without hits.
    for query in "buildInvoice40_9" "loadOrder" "lo" "cmptRfnd" "Service|class" "zzqqxx"; do
        args+=(--search "$query")
    done
    echo
    echo "dense project: $dense files"
    bench/warm_requests_bench.sh "$engine" "$project" "$work/dense.cache" "$runs" "${args[@]}"
    rm -rf "$project" "$work/dense.cache"
fi

if ((small > 0)); then
    project="$work/small"
    bench/generate_project.sh "$project" "$small"
    args=()
    for i in 0 $((small / 2)) $((small - 1)); do
        args+=(--path "$project/pkg$((i / 50))/module$i.js")
    done
    for query in "compute4321" "widget" "wr" "hlpr12" "comp|function,class" "zzqqxx"; do
        args+=(--search "$query")
    done
    echo
    echo "small files: $small files"
    bench/warm_requests_bench.sh "$engine" "$project" "$work/small.cache" "$runs" "${args[@]}"
fi
