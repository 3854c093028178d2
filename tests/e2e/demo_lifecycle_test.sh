#!/usr/bin/env bash
# The demo product's life as an administrator meets it: a silent install with
# a log, the machine's state exactly as the script says, then the uninstall
# through the installed uninstall.exe /S, which leaves nothing of the product
# but the imported certificate.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp"' EXIT
clean_product
zone_before=$(zone_flags)

# --- the silent install -----------------------------------------------------
install_log="$tmp/install.log"
check "silent install exit code" 0 "$(run_windows "$(win_path "$setup")" /S "/LOG=$(win_path "$install_log")")"
payload="$staged_tree/PackageFiles"

for f in quillbox.exe quillbox-agent.exe readme.txt templates/letter.txt templates/notes.txt; do
  check "program file $f as packed" yes "$(yes_no same_file "$payload/ProgramFiles(x86)/Quillbox/$f" "$install_dir/$f")"
done
check "uninstall.exe is the setup program itself" yes "$(yes_no same_file "$setup" "$install_dir/uninstall.exe")"
check "nothing else in the install folder" 6 "$(find "$install_dir" -type f | wc -l)"
check "shared DLL in the system folder" yes "$(yes_no same_file "$payload/System/quillbox-core.dll" "$system_dll")"
check "data file" yes "$(yes_no same_file "$payload/ProgramData/Quillbox/settings.ini" "$data_dir/settings.ini")"
if [ "$OX_FLAVOUR" = win64 ]; then
  check "64-bit component in Program Files" yes \
    "$(yes_no same_file "$payload/ProgramFiles/Quillbox/quillbox-shell64.exe" "$shell64_dir/quillbox-shell64.exe")"
else
  check "no 64-bit component on 32-bit Windows" no "$(yes_no exists "$install_dir/quillbox-shell64.exe")"
fi
check "desktop shortcut" yes "$(yes_no exists "$desktop_lnk")"
check "Start-menu shortcuts" "Quillbox.lnk Uninstall Quillbox.lnk" "$(ls "$menu_dir" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
check "scheduled task" yes "$(yes_no exists "$task_job")"
check "certificate in the machine's ROOT store" yes "$(yes_no reg_key_exists "$cert_key")"
check "agent started without waiting for it" yes "$(yes_no agent_running)"

# The entry the engine writes for the script's UninstallEntry.
check "DisplayName" "Quillbox" "$(reg_value "$uninstall_key" DisplayName 32)"
check "DisplayVersion" "2.1.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "Publisher" "Fernleaf Software" "$(reg_value "$uninstall_key" Publisher 32)"
check "UninstallString" "\"$install_dir_win\\uninstall.exe\"" "$(reg_value "$uninstall_key" UninstallString 32)"
check "QuietUninstallString" "\"$install_dir_win\\uninstall.exe\" /S" "$(reg_value "$uninstall_key" QuietUninstallString 32)"
check "NoModify" "0x1" "$(reg_value "$uninstall_key" NoModify 32)"
check "NoRepair" "0x1" "$(reg_value "$uninstall_key" NoRepair 32)"
check "InstallLocation" "$install_dir_win" "$(reg_value "$uninstall_key" InstallLocation 32)"
check "DisplayIcon, as the script names it" "$install_dir_win\quillbox.exe" "$(reg_value "$uninstall_key" DisplayIcon 32)"
check "URLInfoAbout" "https://quillbox.example" "$(reg_value "$uninstall_key" URLInfoAbout 32)"
check "InstallDate" "$(date +%Y%m%d)" "$(reg_value "$uninstall_key" InstallDate 32)"
# The files the File steps copied, in KB rounded up (the folder, the data
# file, the system DLL and, on 64-bit Windows, the 64-bit component).
copied=("$install_dir"/*.* "$install_dir"/templates/* "$data_dir/settings.ini" "$system_dll")
[ "$OX_FLAVOUR" = win64 ] && copied+=("$shell64_dir/quillbox-shell64.exe")
installed_bytes=$(cat "${copied[@]}" | wc -c)
check "EstimatedSize" "$(printf '0x%x' $(( (installed_bytes + 1023) / 1024 )))" "$(reg_value "$uninstall_key" EstimatedSize 32)"
check "the install folder is recorded" "$install_dir_win" "$(reg_value "$folder_record_key" InstallDir 32)"
check "product setting, 32-bit view" "$install_dir_win" "$(reg_value "$product_key" InstallDir 32)"
check ".reg import, 32-bit view" "Paper" "$(reg_value "$product_key\\Defaults" Theme 32)"
check ".reg import, a number" "0xa" "$(reg_value "$product_key\\Defaults" AutoSaveMinutes 32)"
if [ "$OX_FLAVOUR" = win64 ]; then
  check "uninstall entry only in the 32-bit view" no "$(yes_no reg_key_exists "$uninstall_key" 64)"
  check "64-bit view value" "C:\\Program Files\\Quillbox\\quillbox-shell64.exe" "$(reg_value "$product_key" Shell64 64)"
  check "the 64-bit view has no 32-bit values" "" "$(reg_value "$product_key" InstallDir 64)"
  check "the .reg import went to the 32-bit view only" "" "$(reg_value "$product_key\\Defaults" Theme 64)"
fi
# Wine's zone manager refuses every mapping: the step fails, is excused, and
# the zone's server-verification flag is back as it was.
check "trusted-site zone flags unchanged" "$zone_before" "$(zone_flags)"

log=$(log_text "$install_log")
cp "$install_log" "$artifacts/e2e-install.log" 2>/dev/null
check_contains "log: engine version" "OxSetupNew 6.3.0.8" "$log"
check_contains "log: command line" "/S /LOG=$(win_path "$install_log")" "$log"
check_contains "log: mode" "run mode: 0 (install), silent 1" "$log"
check_contains "log: Windows and bitness" "$([ "$OX_FLAVOUR" = win64 ] && echo 64-bit || echo 32-bit)" "$log"
check_contains "log: product" 'product: code "{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}", name "Quillbox", publisher "Fernleaf Software", version 2.1.0.0' "$log"
check_contains "log: install directory" "install directory: $install_dir_win" "$log"
check_contains "log: the list" 'list "Insall": 18 element(s)' "$log"
check "log: every action done" 18 "$(grep -c '^\[.*\]   [0-9]*/18 [A-Za-z]* done:' <<<"$log")"
check_contains "log: description" "15/18 RegCertFile: Importing the certificate" "$log"
check_contains "log: excused failure" "AddTrustedSite done: 0x80004001" "$log"
check_contains "log: ... named as excused" "(excused, the run goes on)" "$(grep 'AddTrustedSite done' <<<"$log")"
check_contains "log: finish list" 'list "Install Finish" ended: 0x00000000 success' "$log"
check_contains "log: no restart" "files left for the next restart: no" "$log"
check_contains "log: exit code" "exit code: 0" "$log"
work_dir=$(sed -n 's/.*work directory: //p' <<<"$log" | head -1)
check "work directory removed" no "$(yes_no exists "$(winepath -u "$work_dir" 2>/dev/null)")"

# --- the uninstall through the installed uninstall.exe --------------------------
uninstall_log="$tmp/uninstall.log"
check "uninstall.exe /S hands over" 0 \
  "$(run_windows "$install_dir_win\\uninstall.exe" /S "/LOG=$(win_path "$uninstall_log")")"
check "the copy logs its uninstall" 0 "$(wait_for_copy_log "$uninstall_log" 60; echo $?)"
log=$(log_text "$uninstall_log")
cp "$uninstall_log" "$artifacts/e2e-uninstall.log" 2>/dev/null
check_contains "uninstall log: the copy's mode" "run mode: 4 (uninstall), silent 1, uninstall copy 1" "$log"
check_contains "uninstall log: the copy's command line" "/UNINSTALL_COPY /S /LOG=\"$(win_path "$uninstall_log")\"" "$log"
check_contains "uninstall log: the list" 'list "Uninstall": 12 element(s)' "$log"
check_contains "uninstall log: excused failure" "DelTrustedSite done: 0x80004001" "$log"
check_contains "uninstall log: exit code" "exit code: 0" "$log"
check_contains "uninstall log: the hand-over's own outcome" \
  "outcome: hand-over to the uninstall copy done, last failure 0x00000000" "$log"
check "uninstall log: no main list is said to have failed" "" "$(grep 'main list did not succeed' <<<"$log")"
copy=$(sed -n 's/.*command line: "\([^"]*Uninstallation_[0-9A-F]*\.exe\)".*/\1/p' <<<"$log" | head -1)
check "the uninstall copy ran from the temporary folder" yes "$([ -n "$copy" ] && echo yes || echo no)"
check "the copy removed itself" 0 "$(wait_gone "$(winepath -u "$copy" 2>/dev/null)" 20; echo $?)"

copy_work_dir=$(sed -n 's/.*work directory: //p' <<<"$log" | head -1)
check "the copy's work directory removed" no "$(yes_no exists "$(winepath -u "$copy_work_dir" 2>/dev/null)")"
check "nothing of the product waits for a restart" "" \
  "$(wine reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null |
     tr -d '\r' | sed 's/\\0/\n/g' | grep -i quillbox)"
check "install folder gone" no "$(yes_no exists "$install_dir")"
[ "$OX_FLAVOUR" = win64 ] && check "64-bit folder gone" no "$(yes_no exists "$shell64_dir")"
check "system DLL gone" no "$(yes_no exists "$system_dll")"
check "data folder gone (finish list)" no "$(yes_no exists "$data_dir")"
check "desktop shortcut gone" no "$(yes_no exists "$desktop_lnk")"
check "Start-menu folder gone" no "$(yes_no exists "$menu_dir")"
check "scheduled task gone" no "$(yes_no exists "$task_job")"
check "agent ended" no "$(yes_no agent_running)"
check "uninstall entry gone" no "$(yes_no reg_key_exists "$uninstall_key" 32)"
check "the folder record gone" no "$(yes_no reg_key_exists "$folder_record_key" 32)"
check "product key gone (32-bit view)" no "$(yes_no reg_key_exists "$product_key" 32)"
[ "$OX_FLAVOUR" = win64 ] && check "product key gone (64-bit view)" no "$(yes_no reg_key_exists "$product_key" 64)"
check "zone flags still as they were" "$zone_before" "$(zone_flags)"
# UnRegCert removes only key-bound certificates; an imported one has no key.
check "the imported certificate stays" yes "$(yes_no reg_key_exists "$cert_key")"

finish lifecycle
