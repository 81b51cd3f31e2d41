#!/usr/bin/env bash
# Lists the engine folders that include each other's headers, as "a <-> b",
# and fails when a pair is not one that docs/ARCHITECTURE.md names as intended
# (written there as `a <-> b`). With --all it lists every folder-to-folder
# include edge instead and checks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
map=docs/ARCHITECTURE.md
edges=$(cd engine && grep -rHo --include='*.cpp' --include='*.h' '^#include "[a-z]*/' . |
  sed -E 's#^\./([a-z]+)/[^:]*:\#include "([a-z]+)/#\1 \2#' | awk '$1 != $2' | sort -u)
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
