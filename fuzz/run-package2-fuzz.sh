#!/usr/bin/env bash
# A bounded run of the second-format reader fuzzer: a fixed number of inputs
# from a fixed seed, starting from packages the native packer makes of small
# trees (stored and compressed blocks, empty files and folders, UTF-8 names).
# Any crash, leak, sanitizer report or hang fails it; the input that did it
# is kept in the log folder.
set -uo pipefail
src=${OX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
fuzzer=${OX_BUILD_NATIVE:?}/fuzz/package2_reader_fuzzer.bin
oxpack=${OX_BUILD_NATIVE}/tools/oxpack/oxpack
runs=${OX_FUZZ_RUNS:-300000}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/t1/PackageFiles/empty" "$work/t2"
printf '<s/>' >"$work/t1/PackageFiles/SetupScript.xml"
printf 'push ebp; mov ebp, esp; %.0s' $(seq 1 200) >"$work/t1/PackageFiles/code.bin"
head -c 3000 /dev/zero | tr '\0' 'r' >"$work/t1/PackageFiles/$(printf '\xe4\xb8\xad.txt')"
: >"$work/t1/zero.bin"
printf 'x' >"$work/t2/one"
"$oxpack" pack --dir "$work/t1" --out "$work/corpus/t1.pkg" --level 3 >/dev/null 2>&1
"$oxpack" pack --dir "$work/t2" --out "$work/corpus/t2.pkg" >/dev/null 2>&1
"$oxpack" pack --dir "$src/tests/fixtures/package/tree" --out "$work/corpus/tree.pkg" --level 3 >/dev/null 2>&1
echo "fuzzing with $(ls "$work/corpus" | wc -l) seeds, $runs inputs"
artifacts=${OX_BUILD_NATIVE}/fuzz/artifacts/
mkdir -p "$artifacts"
"$fuzzer" -runs="$runs" -seed=1 -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts" -print_final_stats=1 "$work/corpus" >"$work/fuzz.log" 2>&1
rc=$?
tail -25 "$work/fuzz.log"
if [ "$rc" = 0 ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "fuzzer reported a problem (status $rc); inputs kept in $artifacts"
echo "0 passed, 1 failed"
exit 1
