#!/usr/bin/env bash
# Checks (default) or applies (--fix) the code style of every C and C++ source in
# the repository. Fixtures and the sample project are inputs, not code: their own
# .clang-format turns formatting off there.
set -euo pipefail
cd "$(dirname "$0")/.."
# The style is checked with clang-format 14 (Debian 12's); other major versions
# lay out some constructs differently, so their verdict can differ.
expected=14
installed=$(clang-format --version | sed -nE 's/.*version ([0-9]+)\..*/\1/p')
if [ "$installed" != "$expected" ]; then
  echo "format: clang-format $expected is expected; the installed one is ${installed:-of unknown version}," \
    "so its verdict may differ from the project's" >&2
fi
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' ':!third_party/**')
[ "${#files[@]}" -gt 0 ] || exit 0
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format -i
else
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format --dry-run --Werror
  echo "format: ${#files[@]} sources follow .clang-format"
fi
