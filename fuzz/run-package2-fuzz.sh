#!/usr/bin/env bash
# A bounded run of the second-format reader fuzzer: a fixed number of inputs
# from a fixed seed, starting from packages the native packer makes of small
# trees (stored and compressed blocks, empty files and folders, UTF-8 names).
# Any crash, leak, sanitizer report or hang fails it; the input that did it
# is kept in the log folder.
. "$(dirname "$0")/fuzz_run_lib.sh"
oxpack=$OX_BUILD_NATIVE/tools/oxpack/oxpack
mkdir -p "$work/t1/PackageFiles/empty" "$work/t2"
printf '<s/>' >"$work/t1/PackageFiles/SetupScript.xml"
printf 'push ebp; mov ebp, esp; %.0s' $(seq 1 200) >"$work/t1/PackageFiles/code.bin"
head -c 3000 /dev/zero | tr '\0' 'r' >"$work/t1/PackageFiles/$(printf '\xe4\xb8\xad.txt')"
: >"$work/t1/zero.bin"
printf 'x' >"$work/t2/one"
"$oxpack" pack --dir "$work/t1" --out "$work/corpus/t1.pkg" --level 3 >/dev/null 2>&1
"$oxpack" pack --dir "$work/t2" --out "$work/corpus/t2.pkg" >/dev/null 2>&1
"$oxpack" pack --dir "$src/tests/fixtures/package/tree" --out "$work/corpus/tree.pkg" --level 3 >/dev/null 2>&1
ox_fuzz_run package2_reader_fuzzer "${OX_FUZZ_RUNS:-300000}" 25 \
  -max_len=65536 -timeout=10 -rss_limit_mb=2048
