#!/usr/bin/env bash
# A bounded run of the certificate parser fuzzer: a fixed number of inputs from
# a fixed seed, starting from the certificate fixtures (Debian's CA
# certificates and the ones made with openssl). Any crash, leak or sanitizer
# report fails it; the input that did it is kept in the log folder.
. "$(dirname "$0")/fuzz_run_lib.sh"
cp "$src"/tests/fixtures/cert/*.der "$src"/tests/fixtures/cert/ca/*.der "$work/corpus/"
ox_fuzz_run cert_parse_fuzzer "${OX_FUZZ_RUNS:-200000}" 25 \
  -max_len=8192 -timeout=10 -rss_limit_mb=1024
