#!/usr/bin/env bash
# The main job never fails by chance: on a generated project of 5,000 files it
# runs 20 times on the build at hand and must end with status 0 every time.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/bench/generate_project.sh" "$work/project" 5000 >/dev/null
export CORVALT_PREBUILT=1 XDG_CACHE_HOME="$work/cache"
for run in $(seq 1 20); do
  status=0
  bash "$here/scripts/run.sh" --no-app "$work/project" > "$work/out" 2> "$work/err" || status=$?
  if [ "$status" != 0 ]; then
    echo "run_repeat_test: run $run of 20 ended with status $status" >&2
    tail -n 5 "$work/out" "$work/err" >&2
    exit 1
  fi
done
grep -F "5,000 files" "$work/out" >/dev/null || { echo "run_repeat_test: no figures printed" >&2; exit 1; }
echo "run_repeat_test: 20 runs, all with status 0"
