#!/usr/bin/env bash
# Every C++ source and header of the tree is laid out as .clang-format says.
#   clang_format_test.sh SOURCE_DIR
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "SKIP: clang-format is not installed"; exit 77; }

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' >"$list"
else
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 >"$list"
fi
count=$(tr -cd '\0' <"$list" | wc -c)
[ "$count" -gt 0 ] || { echo "FAIL: no sources found"; exit 1; }
if xargs -0 clang-format --dry-run -Werror <"$list"; then
  echo "PASS: $count files laid out as .clang-format says"
else
  echo "FAIL: the files above differ from .clang-format's layout"
  exit 1
fi
