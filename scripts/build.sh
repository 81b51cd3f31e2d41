#!/usr/bin/env bash
# Configures and builds everything into build/ (programs in build/bin/).
# JOBS=N limits the build to N parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case "$jobs" in
  ''|*[!0-9]*|0) echo "build: JOBS must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
