#!/usr/bin/env bash
# The main job: set up, build, then index a project folder (the sample project
# by default) and analyse its files.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="$(realpath "${1:-$here/examples/sample}")"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" >/dev/null
engine="$here/build/bin/corvalt-engine"
cache="$(mktemp -d)/index.json"
echo "== index of $target"
"$engine" --root "$target" --build-index --cache "$cache"
find "$target" -type f -not -path '*/node_modules/*' -not -path '*/.git/*' | sort | head -n 50 |
while read -r file; do
  echo "== $file"
  "$engine" --root "$target" --path "$file" --cache "$cache"
done
