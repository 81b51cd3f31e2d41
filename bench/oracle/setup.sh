#!/usr/bin/env bash
# Installs the resolvers that bench/oracle_edges.py asks: a pinned TypeScript
# compiler into bench/oracle/node_modules (ignored by git), and, with --apt,
# Debian's jedi, Go toolchain and clang. Bench only: nothing else needs them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" = "--apt" ]; then
    apt-get install -y python3-jedi golang-go clang
fi
cd "$here"
npm install --no-audit --no-fund --no-save --prefix "$here" typescript@5.4.5
# The Go resolver uses the standard library only; its binary goes beside node_modules.
(cd "$here/go_calls" && go build -o "$here/bin/go_calls" .)
