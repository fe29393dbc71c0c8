#!/usr/bin/env bash
# Formats the project's own C and C++ sources with clang-format and the root .clang-format.
# The libVLC declarations in include/ mirror libVLC's own headers and are left as they are.
# Usage: scripts/format.sh [--check]   (--check lists the files that would change)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
command -v clang-format >/dev/null || { echo "clang-format is not installed (apt install clang-format)." >&2; exit 1; }
mapfile -t files < <(git ls-files -- 'src/*' 'modules/*' 'tests/*' 'bench/*' | grep -E '\.(c|cpp|h)$')
if [ "${1:-}" = "--check" ]; then
  status=0
  for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || { echo "$file"; status=1; }
  done
  exit $status
fi
clang-format -i "${files[@]}"
