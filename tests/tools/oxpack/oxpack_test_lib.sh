# Small helpers shared by the oxpack script tests: counted checks and a
# scratch folder removed at exit.
passed=0; failed=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/oxpack-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# check "what" command... : passes when the command succeeds.
check() { local what=$1; shift; if "$@"; then pass; else fail "$what"; fi; }
finish() { echo "$passed passed, $failed failed"; [ "$failed" = 0 ]; }

# The worked example of the container format, as a folder.
make_worked_example() {
  mkdir -p "$1/Top/Sub"
  printf abc >"$1/Top/a.txt"
  printf de >"$1/Top/Sub/b.txt"
}
