#!/usr/bin/env bash
# DLLs planted beside the installer and in the temporary folder, under the
# name of every DLL the programs load, with Wine told to prefer a native copy
# (which gives Windows's search order): neither the install, nor the uninstall
# copy that runs from the temporary folder, nor oxpack.exe loads one.
# version.dll is left out here: Wine's own user32 imports it (Windows's does
# not), so Wine loads a native-preferred copy beside any program before the
# program's first instruction. That the programs do not import it is the
# import-table test's part. uxtheme.dll likewise: Wine's user32 probes a
# native-preferred copy beside the program while the process starts, before
# any code of the program runs (Windows takes it from the system folder).
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
names="userenv crypt32 bcrypt msasn1 dwmapi windowscodecs msimg32"
temp_dir=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
unplant() { local n; for n in $names; do rm -f "$temp_dir/$n.dll"; done; }
trap 'clean_product; unplant; rm -rf "$tmp"' EXIT
clean_product

planted="$tmp/downloads"
mkdir -p "$planted"
cp "$setup" "$planted/setup.exe"
cp "$OX_BUILD_WIN/tools/oxpack/oxpack.exe" "$planted/oxpack.exe"
for n in $names; do
  cp "$e2e_bin/planted_dll.dll" "$planted/$n.dll"
  cp "$e2e_bin/planted_dll.dll" "$temp_dir/$n.dll"
done
export OX_PLANTED_MARKER
OX_PLANTED_MARKER=$(win_path "$tmp")\\marker.txt

export WINEDLLOVERRIDES="$(tr ' ' ',' <<<"$names")=n,b"
# The marker works: a planted copy loaded by its path writes it.
wine rundll32 "$(win_path "$planted/crypt32.dll")",Nothing >/dev/null 2>&1
check "a planted copy writes its marker when loaded" yes "$(yes_no exists "$tmp/marker.txt")"
rm -f "$tmp/marker.txt"

check "install next to planted DLLs" 0 "$(run_windows "$(win_path "$planted/setup.exe")" /S)"
uninstall_log="$tmp/uninstall.log"
check "uninstall.exe /S hands over" 0 \
  "$(run_windows "$install_dir_win\\uninstall.exe" /S "/LOG=$(win_path "$uninstall_log")")"
check "the copy in the temporary folder uninstalls" 0 "$(wait_for_copy_log "$uninstall_log" 60; echo $?)"
check_contains "the copy ran from the temporary folder" "Uninstallation_" "$(log_text "$uninstall_log")"
check_contains "the copy's exit code" "exit code: 0" "$(log_text "$uninstall_log")"
listing=$(wine "$planted/oxpack.exe" list "$(win_path "$planted/setup.exe")" 2>/dev/null | tr -d '\r')
check_contains "oxpack.exe lists next to planted DLLs" "SetupScript.xml" "$listing"
check "no planted DLL was loaded" "" "$(cat "$tmp/marker.txt" 2>/dev/null)"
unset WINEDLLOVERRIDES

finish planted
