# Sourced by the bounded fuzz runs: src (the source folder), work (a scratch
# folder removed at exit, with an empty corpus folder) and ox_fuzz_run.
set -uo pipefail
src=${OX_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
: "${OX_BUILD_NATIVE:?}"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"

# ox_fuzz_run FUZZER RUNS TAIL OPTION...: runs fuzz/FUZZER.bin of the native
# build over the corpus, RUNS inputs from a fixed seed, with the fuzzer's
# bounds in OPTION...; prints the last TAIL lines of its log and the suite's
# result line, and exits. Any crash, leak, sanitizer report or input past a
# bound fails the run; the input that did it is kept in the artifacts folder.
ox_fuzz_run() {
  local fuzzer=$OX_BUILD_NATIVE/fuzz/$1.bin runs=$2 lines=$3
  shift 3
  echo "fuzzing with $(ls "$work/corpus" | wc -l) seeds, $runs inputs"
  local artifacts=$OX_BUILD_NATIVE/fuzz/artifacts/
  mkdir -p "$artifacts"
  "$fuzzer" -runs="$runs" -seed=1 "$@" \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$work/corpus" >"$work/fuzz.log" 2>&1
  local rc=$?
  tail -"$lines" "$work/fuzz.log"
  if [ "$rc" = 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
  fi
  echo "fuzzer reported a problem (status $rc); inputs kept in $artifacts"
  echo "0 passed, 1 failed"
  exit 1
}
