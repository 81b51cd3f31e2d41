#!/usr/bin/env bash
# Set up, check the code style and the include graph, build, and run every test.
# JOBS=N limits the build and the tests to N parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if ! command -v clang-format >/dev/null 2>&1; then
  echo "test: installing clang-format"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang-format >/dev/null
fi
scripts/format.sh
scripts/include_graph.sh
scripts/build.sh
cd build
ctest --output-on-failure -j "${JOBS:-$(nproc)}"
