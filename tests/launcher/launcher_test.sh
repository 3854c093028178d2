#!/usr/bin/env bash
# The exit-code launcher hands the whole exit status to Linux, where `wine`
# alone keeps only its low 8 bits (3010 arrives as 194).
set -u
launch="$OX_BUILD_WIN/tests/launcher/ox_launch.exe"
pass=0; fail=0
for code in 0 1602 1603 1618 3010; do
  out=$(wine "$launch" 'C:\windows\system32\cmd.exe' /c exit "$code" 2>&1 | tr -d '\r')
  if grep -qx "exit code: $code" <<<"$out"; then
    pass=$((pass + 1))
  else
    echo "FAIL: a child ending with $code: $out"; fail=$((fail + 1))
  fi
done
# Arguments with blanks reach the child as they were quoted.
out=$(wine "$launch" 'C:\windows\system32\cmd.exe' /c "if \"a b\"==\"a b\" exit 7" 2>&1 | tr -d '\r')
if grep -qx "exit code: 7" <<<"$out"; then pass=$((pass + 1)); else echo "FAIL: quoting: $out"; fail=$((fail + 1)); fi
out=$(wine "$launch" 'C:\no\such\program.exe' 2>&1 | tr -d '\r')
if grep -q "cannot start" <<<"$out"; then pass=$((pass + 1)); else echo "FAIL: a missing program: $out"; fail=$((fail + 1)); fi
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
