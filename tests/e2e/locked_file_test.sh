#!/usr/bin/env bash
# Installing over files that a program holds open without sharing: the new
# files wait for the next restart and the install ends with 3010. Both ways of
# copying meet one: readme.txt comes with the tree copy of the program folder,
# quillbox-core.dll with a single File copy. After a simulated restart
# (wineboot -r carries out the pending renames) the new content is in place.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
stop="$tmp/stop"
trap 'touch "$stop"; clean_product; rm -rf "$tmp" "$variant_tree"' EXIT
clean_product
payload="$staged_tree/PackageFiles"

check "2.1 installs" 0 "$(run_windows "$(win_path "$setup")" /S)"

# Quillbox 2.2: a new readme and a newer DLL, so that CmpVer lets it replace.
prepare_variant_tree
sed -i 's|<Version>2.1.0.0</Version>|<Version>2.2.0.0</Version>|' "$variant_tree/PackageFiles/SetupScript.xml"
new_readme="$variant_tree/PackageFiles/ProgramFiles(x86)/Quillbox/readme.txt"
printf 'Quillbox 2.2\r\n' > "$new_readme"
cp "$e2e_bin/core-3.0/quillbox-core.dll" "$variant_tree/PackageFiles/System/quillbox-core.dll"
pack_variant "$tmp/quillbox-2.2-setup.exe"

wine "$e2e_bin/file_holder.exe" "$(win_path "$tmp")\\stop" "$install_dir_win\\readme.txt" \
  "C:\\windows\\$sys32_dir\\quillbox-core.dll" >/dev/null 2>&1 &
holder=$!
for _ in $(seq 1 100); do [ -f "$stop.ready" ] && break; sleep 0.1; done
check "the files are held" yes "$(yes_no exists "$stop.ready")"

log="$tmp/install.log"
check "install over held files ends with 3010" 3010 \
  "$(run_windows "$(win_path "$tmp/quillbox-2.2-setup.exe")" /S "/LOG=$(win_path "$log")")"
text=$(log_text "$log")
cp "$log" "$artifacts/e2e-locked-install.log" 2>/dev/null
check_contains "log: the tree copy waits for the restart" "3/18 File done: 0x00000000 success, left a file for the next restart" "$text"
check_contains "log: the single copy waits for the restart" "6/18 File done: 0x00000000 success, left a file for the next restart" "$text"
check_contains "log: a copy in between left nothing" "4/18 File done: 0x00000000 success - " "$text"
check_contains "log: files left" "files left for the next restart: yes" "$text"
check_contains "log: exit code" "exit code: 3010" "$text"
check "the rest of the install happened" "2.2.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "a file nobody holds is new at once" yes "$(yes_no same_file "$variant_tree/PackageFiles/ProgramFiles(x86)/Quillbox/templates/notes.txt" "$install_dir/templates/notes.txt")"
check "the held readme keeps its old content for now" yes "$(yes_no same_file "$payload/ProgramFiles(x86)/Quillbox/readme.txt" "$install_dir/readme.txt")"
check "the held DLL keeps its old content for now" yes "$(yes_no same_file "$payload/System/quillbox-core.dll" "$system_dll")"

touch "$stop"
wait "$holder"
wineboot -r >/dev/null 2>&1
check "after the restart: the new readme" yes "$(yes_no same_file "$new_readme" "$install_dir/readme.txt")"
check "after the restart: the new DLL" yes "$(yes_no same_file "$e2e_bin/core-3.0/quillbox-core.dll" "$system_dll")"
check "no discarded copies left in the program folder" "" "$(ls "$install_dir" | grep -i discard)"

finish locked
