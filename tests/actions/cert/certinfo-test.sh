#!/usr/bin/env bash
# `oxpack certinfo` on every certificate fixture: the first line it prints is
# the manifest's answer, the second the CertType word that would remove it,
# and its exit status says whether the certificate parsed. Natively, or under
# Wine in the flavour the runner chose.
set -uo pipefail
src=${OX_SOURCE_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)}
fixtures=$src/tests/fixtures/cert
flavour=${OX_FLAVOUR:-native}
if [ "$flavour" = native ]; then
  run() { "$OX_BUILD_NATIVE/tools/oxpack/oxpack" certinfo "$@"; }
else
  run() { wine "$OX_BUILD_WIN/tools/oxpack/oxpack.exe" certinfo "$@"; }
fi
# One count per certificate or case: it passes when all its checks do.
pass=0; fail=0; case_ok=1
check() {   # what expected actual
  [ "$2" = "$3" ] && return 0
  case_ok=0; echo "FAIL $1: expected '$2', got '$3'"
}
done_case() { if [ $case_ok = 1 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi; case_ok=1; }
word_for() {   # the manifest answer -> the CertType word
  case "$1" in
    "keytype 0x1") echo RSA ;; "keytype 0x2") echo SM2 ;; "keytype 0x1"??) echo ECC ;; error*) echo RSA ;;
  esac
}

for manifest in "$fixtures/manifest.txt" "$fixtures/ca/manifest.txt"; do
  dir=$(dirname "$manifest")
  while read -r file answer; do
    out=$(cd "$dir" && run "$file" | tr -d '\r'); rc=$?
    check "$file answer" "$answer" "$(sed -n 1p <<<"$out")"
    check "$file certtype" "certtype $(word_for "$answer")" "$(sed -n 2p <<<"$out")"
    expected_rc=1; [ "${answer%% *}" = keytype ] && expected_rc=0
    check "$file exit status" "$expected_rc" "$rc"
    done_case
  done < "$manifest"
done

# A path with a blank, given as one word.
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cp "$fixtures/ec_secp256k1.der" "$tmp/with blank.der"
out=$(cd "$tmp" && run "with blank.der" | tr -d '\r' | head -1)
check "path with a blank" "keytype 0x113" "$out"; done_case
# An empty file is no certificate; a missing file and a missing argument are
# usage errors (status 2), not parse results.
: > "$tmp/empty.der"
out=$(cd "$tmp" && run empty.der | tr -d '\r' | head -1); rc=$?
check "empty file" "error 0xE0600007" "$out"; check "empty file status" 1 "$rc"; done_case
(cd "$tmp" && run missing.der >/dev/null 2>&1); check "missing file status" 2 "$?"; done_case
if [ "$flavour" = native ]; then
  "$OX_BUILD_NATIVE/tools/oxpack/oxpack" certinfo >/dev/null 2>&1; check "no file argument" 2 "$?"
else
  wine "$OX_BUILD_WIN/tools/oxpack/oxpack.exe" certinfo >/dev/null 2>&1; check "no file argument" 2 "$?"
fi
done_case
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
