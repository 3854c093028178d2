#!/usr/bin/env bash
# An upgrade is a plain install over the old version: Quillbox 2.0 installed,
# then 2.1 over it. The shared DLL is copied with CmpVer: the package's newer
# one replaces 2.0, but a newer one that something else installed (3.0) stays.
# /UPGRADE itself runs no list.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp" "$variant_tree"' EXIT
clean_product
payload="$staged_tree/PackageFiles"

# Quillbox 2.0: the same tree with the older version and the older DLL.
prepare_variant_tree
sed -i 's|<Version>2.1.0.0</Version>|<Version>2.0.0.0</Version>|; s|Quillbox 2.1|Quillbox 2.0|g' \
  "$variant_tree/PackageFiles/SetupScript.xml"
cp "$e2e_bin/core-2.0/quillbox-core.dll" "$variant_tree/PackageFiles/System/quillbox-core.dll"
printf 'Quillbox 2.0\r\n' > "$variant_tree/PackageFiles/ProgramFiles(x86)/Quillbox/readme.txt"
# 2.0 shipped before the second package format: a first-format installer,
# upgraded by the second-format 2.1.
pack_variant "$tmp/quillbox-2.0-setup.exe" 1252

check "2.0 installs" 0 "$(run_windows "$(win_path "$tmp/quillbox-2.0-setup.exe")" /S)"
check "2.0 is registered" "2.0.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "2.0's DLL" yes "$(yes_no same_file "$e2e_bin/core-2.0/quillbox-core.dll" "$system_dll")"

check "2.1 installs over 2.0" 0 "$(run_windows "$(win_path "$setup")" /S "/LOG=$(win_path "$tmp/upgrade.log")")"
check "2.1 is registered" "2.1.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "the display name is the product's" "Quillbox" "$(reg_value "$uninstall_key" DisplayName 32)"
check "the newer DLL of the package replaced 2.0's" yes "$(yes_no same_file "$payload/System/quillbox-core.dll" "$system_dll")"
check "program files replaced" yes "$(yes_no same_file "$payload/ProgramFiles(x86)/Quillbox/readme.txt" "$install_dir/readme.txt")"
check "the uninstaller is 2.1's" yes "$(yes_no same_file "$setup" "$install_dir/uninstall.exe")"
# The new agent takes a moment to show as a process of its own name, and the
# old one a moment to go: what counts is the state things settle in.
agents=0
for _ in $(seq 1 50); do agents=$(agent_pids | wc -l); [ "$agents" = 1 ] && break; sleep 0.1; done
check "one agent runs" 1 "$agents"

# Another product put a newer quillbox-core.dll into the system folder.
cp "$e2e_bin/core-3.0/quillbox-core.dll" "$system_dll"
check "2.1 installs again" 0 "$(run_windows "$(win_path "$setup")" /S "/LOG=$(win_path "$tmp/again.log")")"
check "CmpVer keeps the newer installed DLL" yes "$(yes_no same_file "$e2e_bin/core-3.0/quillbox-core.dll" "$system_dll")"
check_contains "... and the step succeeds" "6/18 File done: 0x00000000 success" "$(log_text "$tmp/again.log")"

# /UPGRADE shows the dialog in its removal face (silent or not) and runs no list.
start_out="$tmp/upgrade-mode"
( run_windows "$(win_path "$setup")" /UPGRADE /S > "$start_out.tmp"; mv "$start_out.tmp" "$start_out" ) &
title="Quillbox 2.1 Removal"
wine "$driver" wait "$title" 20000 >/dev/null 2>&1; check "/UPGRADE /S shows the dialog" 0 $?
wine "$driver" click "$title" 1004 >/dev/null 2>&1
for _ in $(seq 1 200); do
  [ "$(wine "$driver" state "$title" 1005 2>/dev/null | tr -d '\r')" = "visible=1 enabled=1" ] && break
  sleep 0.1
done
check "/UPGRADE: the run fails" "Quillbox could not be removed." "$(wine "$driver" text "$title" 1001 2>/dev/null | tr -d '\r')"
wine "$driver" click "$title" 1005 >/dev/null 2>&1
for _ in $(seq 1 300); do [ -f "$start_out" ] && break; sleep 0.1; done
check "/UPGRADE exit code" 1603 "$(cat "$start_out" 2>/dev/null)"
check "/UPGRADE changed nothing" "2.1.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "... the product stays" yes "$(yes_no exists "$install_dir/quillbox.exe")"

finish upgrade
