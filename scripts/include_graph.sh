#!/usr/bin/env bash
# Lists the engine folders that include each other's headers, as "a <-> b",
# and fails when a pair is not one that docs/ARCHITECTURE.md names as intended
# (written there as `a <-> b`). With --all it lists every folder-to-folder
# include edge instead and checks nothing.
#
# An include counts however it is spelled: "index/X.h", "../index/X.h",
# "./index/X.h", "../../engine/index/X.h" or <index/X.h>. CORVALT_SOURCE_ROOT
# names another tree to check (the tests use it).
set -euo pipefail
cd "${CORVALT_SOURCE_ROOT:-$(dirname "$0")/..}"
map=docs/ARCHITECTURE.md
# Each include is resolved as the compiler finds it: a quoted name first
# beside the including file, then (like an angle-bracket name) below engine/,
# the one include folder; where neither exists, a name that starts with a dot
# beside the file and any other below engine/. Only the engine's own folders count: <sys/stat.h> is no
# folder of the engine, and an include of its own folder is no edge.
edges=$(python3 - <<'PY'
import os
import re

engine = os.path.abspath("engine")
folders = {name for name in os.listdir(engine) if os.path.isdir(os.path.join(engine, name))}
include = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')


def folder_of(path):
    relative = os.path.relpath(path, engine)
    first = relative.split(os.sep)[0]
    return first if first in folders and relative != first else None


edges = set()
for here, _, names in os.walk(engine):
    for name in names:
        if not name.endswith((".cpp", ".h")):
            continue
        source = os.path.join(here, name)
        own = folder_of(source)
        if own is None:
            continue
        with open(source, encoding="utf-8", errors="replace") as handle:
            for line in handle:
                match = include.match(line)
                if not match:
                    continue
                spelled = match.group(2).strip()
                places = ([os.path.normpath(os.path.join(here, spelled))] if match.group(1) == '"'
                          else []) + [os.path.normpath(os.path.join(engine, spelled))]
                found = next((p for p in places if os.path.isfile(p)), None)
                if found is None:
                    # Not there (yet): a name that starts with a dot is taken
                    # beside the file, any other below engine/.
                    found = places[0] if spelled.startswith(".") else places[-1]
                target = folder_of(found) if found else None
                if target and target != own:
                    edges.add((own, target))
for own, target in sorted(edges):
    print(own, target)
PY
)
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
