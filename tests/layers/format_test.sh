#!/usr/bin/env bash
# Every product and test source file is laid out as .clang-format says: the
# check an editor's format-on-save would make, run over the whole tree.
# Prints the files that differ, with clang-format's first complaints.
set -uo pipefail
root=${OX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root" || exit 2
command -v clang-format >/dev/null || { echo "format: clang-format is missing (run scripts/bootstrap.sh)"; exit 1; }
[ -f .clang-format ] || { echo "format: .clang-format is missing"; exit 1; }
checked=0; failed=()
while IFS= read -r -d '' file; do
  checked=$((checked + 1))
  if ! out=$(clang-format --dry-run -Werror "$file" 2>&1); then
    failed+=("$file")
    printf '%s\n' "$out" | head -6
  fi
done < <(find app engine actions script package support core tools tests fuzz bench examples \
           -path tests/fixtures -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
if [ "$checked" -lt 100 ]; then echo "format: only $checked files found under $root"; exit 1; fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "format: ${#failed[@]} of $checked files differ from .clang-format (clang-format -i FILE):"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "format: $checked files as .clang-format lays them out"
