#!/usr/bin/env bash
# Installs what building Corvalt needs on a Debian 12 machine, skipping what is
# already present: the compiler and build tools, Qt 5.15, GoogleTest, Python 3
# (the main job's summary and the script tests), Node.js with npm, and the
# pinned tree-sitter packages (installed with scripts off).
# qtbase5-dev also brings Qt Widgets and the offscreen platform the app's tests use.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config qtbase5-dev libgtest-dev ccache python3)
# A Node.js that did not come from Debian may already provide npm.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for package in "${packages[@]}"; do
  # Compared whole rather than piped into grep -q, which under pipefail may
  # stop reading early and fail the query with SIGPIPE.
  [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

stamp=third_party/node_modules/.corvalt-lock
if [ ! -f "$stamp" ] || ! cmp -s third_party/package-lock.json "$stamp"; then
  echo "setup: installing tree-sitter packages"
  (cd third_party && npm ci --ignore-scripts --legacy-peer-deps --no-audit --no-fund --loglevel=error)
  cp third_party/package-lock.json "$stamp"
fi
