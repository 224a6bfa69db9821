#!/usr/bin/env bash
# Fails when a tracked .cpp or .h file does not match .clang-format. Exits 77 (skipped) when
# clang-format or git is missing, or the tree is not a git checkout.
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 1
if ! command -v clang-format >/dev/null; then
  echo "SKIPPED: clang-format is not installed (tools/setup.sh installs it); the format was not checked"
  exit 77
fi
if ! command -v git >/dev/null || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIPPED: not a git checkout; the tracked files are unknown and the format was not checked"
  exit 77
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
  echo "no tracked .cpp or .h file"
  exit 1
fi
# In batches on four cores: the whole tree takes a few seconds.
if printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P 4 clang-format --dry-run -Werror >/dev/null 2>&1; then
  echo "${#files[@]} files match .clang-format"
  exit 0
fi
echo "these files differ from .clang-format (clang-format -i FILE fixes them):"
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "  $f"
done
exit 1
