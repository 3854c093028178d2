#!/usr/bin/env bash
# File steps that write straight from the package install what copying from
# the work directory installs. One script with every kind of copy is packed
# twice: as it is, and with one extra step that copies into the work
# directory, which keeps every entry on disk as before. Both installs must
# give the same files, bytes and attributes. Then a held file replaced from the
# package (3010, new content after a restart), and sources spelt unusually.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
stop="$tmp/stop"
root="$drive_c/$pf32_dir/OxDirect"
root_win="C:\\$pf32_dir\\OxDirect"
reg_key='HKLM\SOFTWARE\OxDirectTest'
forget_products() {
  local n
  for n in 0 1 2; do
    wine reg delete "HKLM\\SOFTWARE\\OxSetupNew\\Products\\{0D1C7A55-2E4B-4F61-9B3A-7C5E1D2F3A4$n}" /f /reg:32 >/dev/null 2>&1
  done
}
cleanup() {
  touch "$stop"
  rm -rf "$tmp" "$root"
  forget_products
  wine reg delete "$reg_key" /f /reg:32 >/dev/null 2>&1
  wine reg delete "$cert_key" /f >/dev/null 2>&1
}
trap cleanup EXIT
forget_products
rm -rf "$root"
wine reg delete "$reg_key" /f /reg:32 >/dev/null 2>&1

# The payload: a tree (a subfolder, an empty folder, a name without a dot, a
# blank in a name), a file copied twice, a tree and one file of it, versioned
# DLLs, files other steps read, and a file copied once.
tree="$tmp/tree"; pf="$tree/PackageFiles"
mkdir -p "$pf/App/sub" "$pf/App/empty" "$pf/Twice" "$pf/Both" "$pf/Ver" "$pf/Refs" "$pf/Single"
printf 'readme\r\n' > "$pf/App/readme.txt"
printf 'license text\n' > "$pf/App/LICENSE"
printf 'blank\n' > "$pf/App/name with blank.txt"
head -c 300000 /dev/urandom > "$pf/App/sub/deep.bin"
printf 'one\n' > "$pf/Twice/one.txt"
printf 'b\n' > "$pf/Both/b.txt"; printf 'c\n' > "$pf/Both/c.txt"
cp "$e2e_bin/core-3.0/quillbox-core.dll" "$pf/Ver/new.dll"
cp "$e2e_bin/core-2.0/quillbox-core.dll" "$pf/Ver/old.dll"
printf 'run\n' > "$pf/Refs/run.txt"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OxDirectTest]\r\n"Imported"="yes"\r\n' > "$pf/Refs/defaults.reg"
cp "$staged_tree/PackageFiles/Certificates/fernleaf-demo-root.cer" "$pf/Refs/root.cer"
head -c 2100000 /dev/urandom > "$pf/Single/alone.bin"

descriptions='<ActionDescString>
    <File><en_us>Copying $[src] to $[dest]</en_us></File>
    <StartProcess><en_us>Starting $[src]</en_us></StartProcess>
    <RunRegFile><en_us>Importing $[src]</en_us></RunRegFile>
    <RegCertFile><en_us>Importing $[src] into $[store]</en_us></RegCertFile>
  </ActionDescString>'
write_script() {  # target-folder-name extra-steps main-steps
  # Each variant is a product of its own: an install of a product code
  # goes where that product was installed before.
  local code='{0D1C7A55-2E4B-4F61-9B3A-7C5E1D2F3A40}'
  [ "$1" = Disk ] && code='{0D1C7A55-2E4B-4F61-9B3A-7C5E1D2F3A41}'
  [ "$1" = Odd ] && code='{0D1C7A55-2E4B-4F61-9B3A-7C5E1D2F3A42}'
  cat > "$pf/SetupScript.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Config name="OxDirect">
  <SetupInfo>
    <ProductCode>$code</ProductCode>
    <ProductName>OxDirect</ProductName>
    <Publisher>Tests</Publisher>
    <Version>1.0.0.0</Version>
    <InstallDir>\$(pf32)\\OxDirect\\$1</InstallDir>
  </SetupInfo>
  <CustomInfo><P>\$(srcroot)PackageFiles</P></CustomInfo>
  $descriptions
  <Action name="Insall">
    $2
    $3
  </Action>
</Config>
XML
}
main_steps='<File Src="$(P)\App\*" Dest="$(InstallDir)\App\*"/>
    <File Src="$(P)\Twice\one.txt" Dest="$(InstallDir)\t1.txt"/>
    <File Src="$(P)\Twice\one.txt" Dest="$(InstallDir)\t2.txt"/>
    <File Src="$(P)\Both\*" Dest="$(InstallDir)\Both\*"/>
    <File Src="$(P)\Both\b.txt" Dest="$(InstallDir)\b-single.txt"/>
    <File Src="$(P)\Ver\new.dll" Dest="$(InstallDir)\up.dll" CmpVer="true"/>
    <File Src="$(P)\Ver\old.dll" Dest="$(InstallDir)\keep.dll" CmpVer="true"/>
    <File Src="$(P)\Single\alone.bin" Dest="$(InstallDir)\alone.bin"/>
    <File Src="$(P)\Refs\run.txt" Dest="$(InstallDir)\run.txt"/>
    <StartProcess Src="$(sys32)\cmd.exe" CmdLine="/c copy &quot;$(P)\Refs\run.txt&quot; &quot;$(InstallDir)\from-run.txt&quot;" Wait="true"/>
    <File Src="$(P)\Refs\defaults.reg" Dest="$(InstallDir)\defaults.reg"/>
    <RunRegFile Src="$(P)\Refs\defaults.reg"/>
    <File Src="$(P)\Refs\root.cer" Dest="$(InstallDir)\root.cer"/>
    <RegCertFile Src="$(P)\Refs\root.cer" StoreName="ROOT"/>'
pack() { "$packer" build --no-check --stub "$stub" --dir "$tree" --out "$1" --codepage 1252 >/dev/null; }

write_script Direct "" "$main_steps"; pack "$tmp/direct.exe"
write_script Disk '<File Src="$(P)\Twice\one.txt" Dest="$(srcroot)copy\one.txt"/>' "$main_steps"; pack "$tmp/disk.exe"

# Installed before: an older DLL the package replaces, a newer one it keeps.
for variant in Direct Disk; do
  mkdir -p "$root/$variant"
  cp "$pf/Ver/old.dll" "$root/$variant/up.dll"
  cp "$pf/Ver/new.dll" "$root/$variant/keep.dll"
done

check "from the package: installs" 0 "$(run_windows "$(win_path "$tmp/direct.exe")" /S "/LOG=$(win_path "$tmp/direct.log")")"
wine reg delete "$reg_key" /f /reg:32 >/dev/null 2>&1
wine reg delete "$cert_key" /f >/dev/null 2>&1
check "from the work directory: installs" 0 "$(run_windows "$(win_path "$tmp/disk.exe")" /S "/LOG=$(win_path "$tmp/disk.log")")"
cp "$tmp/direct.log" "$artifacts/e2e-direct-install.log" 2>/dev/null
check_contains "log: the tree and the single copy came from the package" \
  "package: 15 entries, 6 written by File steps straight from the package, 9 into the work directory" "$(log_text "$tmp/direct.log")"
check_contains "log: the other install kept every entry on disk" \
  "package: 15 entries, 0 written by File steps straight from the package, 15 into the work directory" "$(log_text "$tmp/disk.log")"

check "the same files, the same bytes" "" "$(diff -r "$root/Direct" "$root/Disk")"
listing() { (cd "$root/$1" && find . | LC_ALL=C sort); }
check "the same names, folders included" "$(listing Disk)" "$(listing Direct)"
check "the empty folder of the tree is made" yes "$(yes_no test -d "$root/Direct/App/empty")"
attributes() {  # the attributes of every file, paths made relative
  wine cmd /c attrib /s "$root_win\\$1\\*" 2>/dev/null | tr -d '\r' | sed "s|$(printf '%s' "$root_win\\$1" | sed 's|\\|\\\\|g')||" | LC_ALL=C sort
}
check "the same attributes" "$(attributes Disk)" "$(attributes Direct)"
check "a tree file from the package" yes "$(yes_no same_file "$pf/App/sub/deep.bin" "$root/Direct/App/sub/deep.bin")"
check "a single file from the package" yes "$(yes_no same_file "$pf/Single/alone.bin" "$root/Direct/alone.bin")"
check "a source copied twice" yes "$(yes_no same_file "$pf/Twice/one.txt" "$root/Direct/t2.txt")"
check "a tree and one file of it" yes "$(yes_no same_file "$pf/Both/b.txt" "$root/Direct/b-single.txt")"
check "CmpVer: an older DLL is replaced" yes "$(yes_no same_file "$pf/Ver/new.dll" "$root/Direct/up.dll")"
check "CmpVer: a newer DLL stays" yes "$(yes_no same_file "$pf/Ver/new.dll" "$root/Direct/keep.dll")"
check "a program read a package file" yes "$(yes_no same_file "$pf/Refs/run.txt" "$root/Direct/from-run.txt")"
check "a registry file was imported" yes "$(reg_value "$reg_key" Imported 32)"
check "a certificate was imported" yes "$(yes_no reg_key_exists "$cert_key")"

# A held file is replaced from the package at the next restart.
head -c 1500000 /dev/urandom > "$pf/Single/alone.bin"
write_script Direct "" '<File Src="$(P)\Single\alone.bin" Dest="$(InstallDir)\alone.bin"/>'
pack "$tmp/held.exe"
wine "$e2e_bin/file_holder.exe" "$(win_path "$tmp")\\stop" "$root_win\\Direct\\alone.bin" >/dev/null 2>&1 &
holder=$!
for _ in $(seq 1 100); do [ -f "$stop.ready" ] && break; sleep 0.1; done
check "the file is held" yes "$(yes_no exists "$stop.ready")"
check "replacing a held file from the package ends with 3010" 3010 \
  "$(run_windows "$(win_path "$tmp/held.exe")" /S "/LOG=$(win_path "$tmp/held.log")")"
check_contains "log: written from the package" "1 written by File steps straight from the package" "$(log_text "$tmp/held.log")"
check "the held file keeps its old content for now" yes "$(yes_no same_file "$root/Disk/alone.bin" "$root/Direct/alone.bin")"
touch "$stop"; wait "$holder"
wineboot -r >/dev/null 2>&1
check "after the restart: the new content" yes "$(yes_no same_file "$pf/Single/alone.bin" "$root/Direct/alone.bin")"
check "no discarded copies left" "" "$(ls "$root/Direct" | grep -i discard)"

# Sources spelt unusually reach the same entry; in doubt, from the disk.
mkdir -p "$pf/Odd/sub"; printf 'odd\n' > "$pf/Odd/odd.txt"
write_script Odd "" '<File Src="$(P)\Odd\.\odd.txt" Dest="$(InstallDir)\1.txt"/>
    <File Src="$(srcroot)\PackageFiles\Odd\odd.txt" Dest="$(InstallDir)\2.txt"/>
    <File Src="$(srcroot)PACKAGEFILES\odd\ODD.TXT" Dest="$(InstallDir)\3.txt"/>
    <File Src="$(P)\Odd\sub\..\odd.txt" Dest="$(InstallDir)\4.txt"/>
    <File Src="$(P)/Odd//odd.txt" Dest="$(InstallDir)\5.txt"/>'
pack "$tmp/odd.exe"
check "unusual spellings install" 0 "$(run_windows "$(win_path "$tmp/odd.exe")" /S "/LOG=$(win_path "$tmp/odd.log")")"
for n in 1 2 3 4 5; do
  check "spelling $n gives the file" yes "$(yes_no same_file "$pf/Odd/odd.txt" "$root/Odd/$n.txt")"
done
check_contains "log: in doubt, every entry on disk" "0 written by File steps straight from the package" "$(log_text "$tmp/odd.log")"

finish direct
