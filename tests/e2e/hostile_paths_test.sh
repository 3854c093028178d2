#!/usr/bin/env bash
# Hostile scripts against real links of the prefix: a one-step installer per
# case, run silently; each refused step fails the run (1603) and nothing
# outside the product changes. The links are Linux symbolic links made in
# the prefix, which Wine shows as reparse points, as Windows shows a junction
# a user made in their own profile.
set -u
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
appdata_win=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
appdata=$(winepath -u "$appdata_win" 2>/dev/null)
hostile_link="$appdata/OxHostile Vendor"
product_dir="$drive_c/OxHostile Product"
outside="$drive_c/OxHostile Outside"
cleanup() {
  rm -rf "$tmp" "$product_dir" "$outside" "$drive_c/OxHostile Copy"
  rm -f "$hostile_link"
}
trap cleanup EXIT
cleanup; mkdir -p "$tmp"

# The script of one case: minimal.xml's frame around the one step.
installer_with() {  # name step-xml
  local tree="$tmp/$1"
  mkdir -p "$tree/PackageFiles"
  python3 - "$OX_SOURCE_DIR/tests/fixtures/docs/minimal.xml" "$2" > "$tree/PackageFiles/SetupScript.xml" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
text = re.sub(r'(<Action name="Insall">).*?(</Action>)', lambda m: m.group(1) + "\n    " + sys.argv[2] + "\n  " + m.group(2),
              text, count=1, flags=re.S)
text = text.replace("<ActionDescString>", "<ActionDescString>\n    <DelRegister><zh_cn>删除 $[path]</zh_cn><zh_tw>刪除 $[path]</zh_tw><en_us>Deleting $[path]</en_us></DelRegister>", 1)
sys.stdout.write(text)
PY
  # Hostile on purpose: the packer's check refuses some of them before the engine could.
  "$packer" build --stub "$stub" --dir "$tree" --out "$tmp/$1.exe" --no-check >/dev/null
}
run_case() { run_windows "$(win_path "$tmp/$1.exe")" /S "/LOG=$(win_path "$tmp/$1.log")"; }
entries() { find "$1" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }

# A link in the user's own profile to the Windows folder.
ln -sfn "$drive_c/windows" "$hostile_link"
installer_with through_link '<DelDir Src="$(userappdata)\OxHostile Vendor\system32" CheckIsEmpty="false"/>'
before=$(entries "$drive_c/windows/system32")
check "a delete through a link fails" 1603 "$(run_case through_link)"
check "system32 is untouched" "$before" "$(entries "$drive_c/windows/system32")"
rm -f "$hostile_link"

# A link inside the product's folder to a folder that is not the product's.
mkdir -p "$product_dir" "$outside"
echo mine > "$product_dir/own.txt"
echo precious > "$outside/precious.txt"
ln -sfn "$outside" "$product_dir/data"
installer_with link_inside '<DelDir Src="C:\OxHostile Product" CheckIsEmpty="false"/>'
code=$(run_case link_inside)
check "the folder it points to keeps its file" yes "$(yes_no exists "$outside/precious.txt")"
check "the product's own file went" no "$(yes_no exists "$product_dir/own.txt")"
# Wine cannot remove a link (it answers "in use"): the step does not claim a
# success with the folder still there; it fails, or leaves the link to the
# restart, which must not reach through it either.
if [ -e "$product_dir" ]; then
  check "a folder left behind is not a plain success" yes "$( [ "$code" = 1603 ] || [ "$code" = 3010 ] && echo yes || echo no)"
  if [ "$code" = 3010 ]; then
    wineboot -r >/dev/null 2>&1
    check "the restart leaves the folder it points to alone" yes "$(yes_no exists "$outside/precious.txt")"
  fi
fi

# Prefix forms of the Windows folder.
installer_with device_form '<DelDir Src="\\.\C:\windows" CheckIsEmpty="false"/>'
before=$(entries "$drive_c/windows")
check "\\\\.\\C:\\windows is refused" 1603 "$(run_case device_form)"
check "the Windows folder is untouched" "$before" "$(entries "$drive_c/windows")"

# A system class of the registry, in the view of each flavour.
installer_with system_class '<DelRegister Root="HKEY_CLASSES_ROOT" SubKey="txtfile"/>'
check "HKCR\\txtfile is refused" 1603 "$(run_case system_class)"
check "HKCR\\txtfile is still there" yes "$(yes_no reg_key_exists 'HKCR\txtfile')"

# A tree copy of a system folder.
installer_with system_copy '<File Src="$(win)\Fonts\*" Dest="C:\OxHostile Copy\*"/>'
check "a tree copy of the Windows fonts is refused" 1603 "$(run_case system_copy)"
check "it made no destination" no "$(yes_no exists "$drive_c/OxHostile Copy")"

# A direct uninstall removes its own file, and no restart operation is left
# on that path: a setup downloaded again to the same place survives the
# restart.
installer_with self_removal '<DelDir Src="C:\OxHostile Product\none" CheckIsEmpty="false"/>'
mkdir -p "$tmp/download"
cp "$tmp/self_removal.exe" "$tmp/download/setup.exe"
check "the direct uninstall succeeds" 0 "$(run_windows "$(win_path "$tmp/download/setup.exe")" /UNINSTALL /S)"
check "it removed its own file" 0 "$(wait_gone "$tmp/download/setup.exe" 20; echo $?)"
echo "downloaded again" > "$tmp/download/setup.exe"
wineboot -r >/dev/null 2>&1
check "the file put there later survives the restart" yes "$(yes_no exists "$tmp/download/setup.exe")"
check "nothing else is left beside it" 1 "$(entries "$tmp/download")"

finish hostile
