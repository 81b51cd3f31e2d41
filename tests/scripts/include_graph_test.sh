#!/usr/bin/env bash
# The include graph check on a small tree of two engine folders that include
# each other only through spellings other than "folder/X.h": a relative
# "../folder/X.h", "./folder/X.h" (found below engine/), one that climbs out of
# engine/ and back in, and an angle-bracket <folder/X.h>. Each spelling alone
# must make the check fail while the map does not name the pair, and naming it
# must make it pass. Includes of a folder's own files, and of files outside
# engine/, are no pair.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/include_graph.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "include_graph_test: $*" >&2; exit 1; }

make_tree() {
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/engine/alpha" "$tree/engine/beta" "$tree/docs"
  printf '#include "beta/B.h"\n' > "$tree/engine/alpha/A.cpp"
  printf '#include <sys/stat.h>\n#include "alpha/A.h"\n' > "$tree/engine/alpha/A.h"
  printf '%s\n' "$1" > "$tree/engine/beta/B.cpp"
  printf '# Map\n%s\n' "$2" > "$tree/docs/ARCHITECTURE.md"
}

for spelling in '#include "../alpha/A.h"' '#include <alpha/A.h>' '#  include "alpha/A.h"' \
    '#include "./alpha/A.h"' '#include "../../engine/alpha/A.h"' '#include "../beta/../alpha/A.h"'; do
  make_tree "$spelling" "No pair is intended."
  if CORVALT_SOURCE_ROOT="$tree" bash "$script" >/dev/null 2>&1; then
    fail "the pair made by $spelling was not found"
  fi
  make_tree "$spelling" 'The pair `alpha <-> beta` is intended.'
  CORVALT_SOURCE_ROOT="$tree" bash "$script" >/dev/null || fail "the named pair failed with $spelling"
done
# A folder's own header, however spelled, and a header outside engine/ are no pair.
for spelling in '#include "../beta/B.h"' '#include "./B.h"' '#include "../../docs/alpha/A.h"'; do
  make_tree "$spelling" "No pair is intended."
  CORVALT_SOURCE_ROOT="$tree" bash "$script" >/dev/null || fail "$spelling counted as a pair"
done
# A system header spelled like a folder is no engine folder.
make_tree '#include <sys/types.h>' "No pair is intended."
CORVALT_SOURCE_ROOT="$tree" bash "$script" >/dev/null || fail "a system header counted as a folder"
echo "include_graph_test: passed"
