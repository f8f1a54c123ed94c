#!/usr/bin/env bash
# Fails if a C or C++ file of the repository differs from what .clang-format
# makes of it, and names the files. Fix them with:
#   clang-format-14 -i $(git ls-files '*.c' '*.h' '*.cpp' '*.hpp' '*.inc')
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp' '*.inc')
if ! clang-format-14 --dry-run --Werror "${files[@]}"; then
  echo "format check: the files above differ from .clang-format"
  exit 1
fi
echo "format check: ${#files[@]} files as .clang-format has them"
