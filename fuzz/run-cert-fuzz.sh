#!/usr/bin/env bash
# A bounded run of the certificate parser fuzzer: a fixed number of inputs from
# a fixed seed, starting from the certificate fixtures (Debian's CA
# certificates and the ones made with openssl). Any crash, leak or sanitizer
# report fails it; the input that did it is kept in the log folder.
set -uo pipefail
src=${OX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
fuzzer=${OX_BUILD_NATIVE:?}/fuzz/cert_parse_fuzzer.bin
runs=${OX_FUZZ_RUNS:-200000}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
cp "$src"/tests/fixtures/cert/*.der "$src"/tests/fixtures/cert/ca/*.der "$work/corpus/"
seeds=$(ls "$work/corpus" | wc -l)
echo "fuzzing with $seeds seeds, $runs inputs"
artifacts=${OX_BUILD_NATIVE}/fuzz/artifacts/
mkdir -p "$artifacts"
"$fuzzer" -runs="$runs" -seed=1 -max_len=8192 -timeout=10 -rss_limit_mb=1024 \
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
