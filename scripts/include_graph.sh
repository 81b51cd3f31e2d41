#!/usr/bin/env bash
# Lists the engine folders that include each other's headers, as "a <-> b",
# or every folder-to-folder include edge with --all.
set -euo pipefail
cd "$(dirname "$0")/../engine"
edges=$(grep -rHo --include='*.cpp' --include='*.h' '^#include "[a-z]*/' . |
  sed -E 's#^\./([a-z]+)/[^:]*:\#include "([a-z]+)/#\1 \2#' | awk '$1 != $2' | sort -u)
if [ "${1:-}" = "--all" ]; then
  echo "$edges" | awk '{print $1 " -> " $2}'
  exit 0
fi
echo "$edges" | awk '{seen[$1 " " $2] = 1} END {for (e in seen) {split(e, p, " "); if (p[1] < p[2] && ((p[2] " " p[1]) in seen)) print p[1] " <-> " p[2]}}' | sort
