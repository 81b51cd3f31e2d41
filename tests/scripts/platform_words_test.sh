#!/usr/bin/env bash
# Texts and comments speak of this platform: no "this Mac", no unified title
# bar, no sizes in points (Qt widgets here are sized in pixels), and no
# message that says the engine requires macOS.
set -euo pipefail
cd "$(dirname "$0")/../.."
found=$(grep -rnIE 'this Mac\b|unified title|\b[0-9]+[- ]points?\b|requires macOS|on macOS' \
  app engine docs scripts README.md || true)
if [ -n "$found" ]; then
  echo "platform_words_test: texts that speak of another platform:" >&2
  echo "$found" >&2
  exit 1
fi
echo "platform_words_test: passed"
