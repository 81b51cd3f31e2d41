#!/usr/bin/env bash
# Lists the engine folders that include each other's headers, as "a <-> b",
# and fails when a pair is not one that docs/ARCHITECTURE.md names as intended
# (written there as `a <-> b`). With --all it lists every folder-to-folder
# include edge instead and checks nothing.
#
# An include counts however it is spelled: "index/X.h", "../index/X.h" or
# <index/X.h>. CORVALT_SOURCE_ROOT names another tree to check (the tests use it).
set -euo pipefail
cd "${CORVALT_SOURCE_ROOT:-$(dirname "$0")/..}"
map=docs/ARCHITECTURE.md
# Only the engine's own folders count: <sys/stat.h> is no folder of the engine.
folders=$(cd engine && find . -mindepth 1 -maxdepth 1 -type d | sed 's#^\./##' | sort)
edges=$(cd engine && { grep -rHoE --include='*.cpp' --include='*.h' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./)*[A-Za-z_]+/' . || true; } |
  sed -E 's#^\./([A-Za-z_]+)/[^:]*:.*include[[:space:]]*["<](\.\./)*([A-Za-z_]+)/$#\1 \3#' |
  awk -v folders="$folders" 'BEGIN {n = split(folders, f, "\n"); for (i = 1; i <= n; i++) known[f[i]] = 1}
    ($1 in known) && ($2 in known) && $1 != $2' | sort -u)
if [ "${1:-}" = "--all" ]; then
  echo "$edges" | awk '{print $1 " -> " $2}'
  exit 0
fi
pairs=$(echo "$edges" | awk '{seen[$1 " " $2] = 1} END {for (e in seen) {split(e, p, " "); if (p[1] < p[2] && ((p[2] " " p[1]) in seen)) print p[1] " <-> " p[2]}}' | sort)
# The map's pairs in the same spelling: the two names in name order.
intended=$({ grep -o '`[a-z]* <-> [a-z]*`' "$map" || true; } | tr -d '`' |
  awk '{if ($1 < $3) print $1 " <-> " $3; else print $3 " <-> " $1}' | sort -u)
[ -n "$pairs" ] && echo "$pairs"
unexpected=$(comm -23 <(echo "$pairs" | sed '/^$/d') <(echo "$intended" | sed '/^$/d'))
gone=$(comm -13 <(echo "$pairs" | sed '/^$/d') <(echo "$intended" | sed '/^$/d'))
if [ -n "$gone" ]; then
  echo "include graph: named in $map but no longer including each other: $(echo "$gone" | paste -sd ';' - | sed 's/;/; /g')"
fi
if [ -n "$unexpected" ]; then
  echo "include graph: folders that include each other, not named as intended in $map:" >&2
  echo "$unexpected" | sed 's/^/  /' >&2
  exit 1
fi
echo "include graph: every pair of folders that include each other is named in $map"
