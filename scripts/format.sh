#!/usr/bin/env bash
# Formats every C and C++ source of the tree with the repository's .clang-format, or with --check
# only reports the files whose formatting differs (exit 1), as CI runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Formatting differs between clang-format releases; the tree is formatted with Debian 12's, 14.
tool=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    "$tool" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    printf 'not formatted (run scripts/format.sh):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "formatting: ${#files[@]} files checked"
else
  "$tool" -i "${files[@]}"
fi
