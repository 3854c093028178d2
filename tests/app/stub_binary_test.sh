#!/usr/bin/env bash
# The import tables of the setup stub and of oxpack.exe hold only DLLs that
# Windows always takes from the system folder (its known DLLs; comctl32 comes
# through the manifest). Any other DLL must be loaded at run time from the
# system folder, so a copy beside the program can never be loaded; this
# keeps a later change from importing one again. The stub carries the
# support library's identification text, and none of the runtime's own printf.
set -u
allowed="advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32 shlwapi user32 imm32 ws2_32 setupapi psapi normaliz nsi sechost combase"
pass=0; fail=0
for program in "$OX_BUILD_WIN/app/OxSetupNew.exe" "$OX_BUILD_WIN/tools/oxpack/oxpack.exe"; do
  imports=$(i686-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//')
  if [ -z "$imports" ]; then
    echo "FAIL: no import table read from $program"; fail=$((fail + 1)); continue
  fi
  for dll in $imports; do
    if grep -qw -- "$dll" <<<"$allowed"; then
      pass=$((pass + 1))
    else
      echo "FAIL: $(basename "$program") imports $dll.dll, which Windows may load from beside it"
      fail=$((fail + 1))
    fi
  done
done
# The support library's identification text is in the stub itself.
if grep -qa "OxCommon lib version 6.4.0.10" "$OX_BUILD_WIN/app/OxSetupNew.exe"; then
  pass=$((pass + 1))
else
  echo "FAIL: the stub lacks the text \"OxCommon lib version 6.4.0.10\""; fail=$((fail + 1))
fi
# The runtime's own printf (mingw's formatter, floating point included, some
# 25 KB) stays out of the stub: support's bounded formats go through msvcrt.
map="$OX_BUILD_WIN/app/OxSetupNew.map"
if [ ! -f "$map" ]; then
  echo "FAIL: no link map at $map"; fail=$((fail + 1))
elif grep -q 'mingw_pformat' "$map"; then
  # The map's archive lines name, below each member, the object that drew it in.
  echo "FAIL: the stub links mingw's formatter; drawn in by:"
  grep -B1 '(__mingw_vsnw\?printf)' "$map" | grep -v mingwex | head -5
  fail=$((fail + 1))
else
  pass=$((pass + 1))
fi
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
