#!/usr/bin/env bash
# The main job: set up, build, then index a project folder (the sample project
# by default), analyse its files and print what a person reads: the index
# figures, one line per file, and how to go further.
#
#   scripts/run.sh [--json] [--no-app] [folder]
#
# --json prints the engine's raw JSON instead (the index figures, then one
# object per file). Without --no-app the desktop app opens on the folder at the
# end when a display is available.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
json=0
app=1
folder=""
for arg in "$@"; do
  case "$arg" in
    --json) json=1 ;;
    --no-app) app=0 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) folder="$arg" ;;
  esac
done
target="$(realpath "${folder:-$here/examples/sample}")"
"$here/scripts/setup.sh"
if ! command -v python3 >/dev/null 2>&1; then
  echo "run: installing python3"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3 >/dev/null
fi
"$here/scripts/build.sh" >/dev/null
engine="$here/build/bin/corvalt-engine"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cache="$work/index.cache"

"$engine" --root "$target" --build-index --cache "$cache" > "$work/index.json"
find "$target" -type f -not -path '*/node_modules/*' -not -path '*/.git/*' | sort | head -n 50 > "$work/files"
while read -r file; do
  "$engine" --root "$target" --path "$file" --cache "$cache"
done < "$work/files" > "$work/files.json"

if [ "$json" = 1 ]; then
  echo "== index of $target"
  cat "$work/index.json"
  paste -d '\n' <(sed 's/^/== /' "$work/files") "$work/files.json"
  exit 0
fi

python3 "$here/scripts/summarize.py" "$target" "$work/index.json" "$work/files.json"
echo
echo "Further:"
echo "  $engine --root $target --path FILE   # the JSON of one file"
echo "  $here/build/bin/corvalt $target      # the desktop app"

if [ "$app" = 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  "$here/build/bin/corvalt" "$target" &
fi
