#!/usr/bin/env bash
# The main job: set up, build, then index a project folder (the sample project
# by default) and print what a person reads: the index figures, the entry
# points, files and symbols per language, routes and the client calls that
# reach them, the most-called functions and methods and the files with the
# most symbols, product code first and the share of tests as a figure.
#
#   scripts/run.sh [--json] [--no-app] [folder]
#
# --json prints the same summary as one JSON object. Without --no-app the
# desktop app opens on the folder at the end when a display is available. The
# index is kept in the engine's default cache, which the app then reuses; a
# first build reports its progress on standard error. CORVALT_PREBUILT=1 skips
# the set-up and build steps and uses the programs already in build/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
json=0
app=1
folder=""
for arg in "$@"; do
  case "$arg" in
    --json) json=1 ;;
    --no-app) app=0 ;;
    # The comment block at the top of this file, whole.
    -h|--help) awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "$0"; exit 0 ;;
    *) folder="$arg" ;;
  esac
done
target="${folder:-$here/examples/sample}"
if [ ! -d "$target" ]; then
  echo "run: $target is not a folder" >&2
  exit 2
fi
target="$(realpath "$target")"
# CORVALT_PREBUILT=1 uses the programs already in build/ as they are (the
# script tests run the main job many times on one build).
if [ "${CORVALT_PREBUILT:-0}" != 1 ]; then
  "$here/scripts/setup.sh"
  "$here/scripts/build.sh" >/dev/null
fi
engine="$here/build/bin/corvalt-engine"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Progress lines go to standard error, so that a first build of a large
# project does not sit silent for minutes; a warm build prints none.
"$engine" --root "$target" --build-index --progress > "$work/index.json"
if [ "$json" = 1 ]; then
  python3 "$here/scripts/summarize.py" --json "$engine" "$target" "$work/index.json"
  exit 0
fi
python3 "$here/scripts/summarize.py" "$engine" "$target" "$work/index.json"
echo
echo "Further:"
echo "  $engine --root $target --path FILE   # the JSON of one file with its project relations"
echo "  $engine --root $target --search NAME # find a symbol"
echo "  $here/build/bin/corvalt $target      # the desktop app"

if [ "$app" = 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  "$here/build/bin/corvalt" "$target" &
fi
