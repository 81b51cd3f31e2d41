#!/usr/bin/env bash
# Prints CPU seconds (median of three runs) and peak memory of --dump-file on
# the text-scan growth generators at 4 to 512 KB, beside an ordinary file of the
# same language and size built from the repository's own fixtures.
# Usage: bench/scan_growth_bench.sh [engine]
set -euo pipefail
ENGINE=${1:-build/bin/corvalt-engine}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fill() { # piece bytes file
    python3 -c 'import sys; p=sys.argv[1].encode().decode("unicode_escape"); n=int(sys.argv[2]); open(sys.argv[3],"w").write((p*(n//len(p)+1))[:n])' "$1" "$2" "$3"
}
ordinary() { # fixture bytes file: a real source repeated to the size
    python3 -c 'import sys; t=open(sys.argv[1]).read(); n=int(sys.argv[2]); open(sys.argv[3],"w").write((t*(n//len(t)+1))[:n])' "$1" "$2" "$3"
}
measure() { # file -> "cpu_median peak_kb"
    local runs=()
    local peak=0
    for _ in 1 2 3; do
        local line
        line=$( { /usr/bin/time -f "%U %S %M" "$ENGINE" --dump-file "$1" >/dev/null; } 2>&1 | tail -1)
        runs+=("$(echo "$line" | awk '{printf "%.2f", $1 + $2}')")
        peak=$(echo "$line" | awk -v p="$peak" '{print ($3 > p) ? $3 : p}')
    done
    echo "$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p) $peak"
}

GENERATORS=(
    "js|\`\\n|tests/fixtures/script/app/index.js"
    "jsx|\`\\n|tests/fixtures/script/app/index.js"
    "ts|\`\\n|tests/fixtures/script/app/index.js"
    "tsx|\`\\n|tests/fixtures/script/app/index.js"
    "js|x()\\n.|tests/fixtures/script/app/index.js"
    "sh|<|tests/fixtures/shell/scripts/build.sh"
    "sh|cat <<A\\nA\\n|tests/fixtures/shell/scripts/build.sh"
    "html|<script>a(</script>|tests/fixtures/html/site/index.html"
)
printf '%-6s %-22s %6s %10s %10s %12s\n' ext generator KB cpu_s peak_MB ordinary_cpu
for entry in "${GENERATORS[@]}"; do
    IFS='|' read -r ext piece fixture <<<"$entry"
    for kb in 4 16 48 128 512; do
        dir="$WORK/g_${ext}_${kb}_$RANDOM"
        mkdir -p "$dir" "$dir.o"
        fill "$piece" $((kb * 1024)) "$dir/input.$ext"
        read -r cpu peak <<<"$(measure "$dir/input.$ext")"
        ocpu=-
        if [ -f "$ROOT/$fixture" ]; then
            ordinary "$ROOT/$fixture" $((kb * 1024)) "$dir.o/input.$ext"
            read -r ocpu _ <<<"$(measure "$dir.o/input.$ext")"
        fi
        printf '%-6s %-22s %6s %10s %10s %12s\n' "$ext" "$piece" "$kb" "$cpu" $((peak / 1024)) "$ocpu"
    done
done
