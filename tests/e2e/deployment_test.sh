#!/usr/bin/env bash
# The demo as a deployment tool drives it: installed silently with the
# switches administrators type (/qn, /D= to a folder with blanks), detected by
# its uninstall entry, uninstalled through the entry's QuietUninstallString
# from the folder actually used, and nothing else removed; a folder the
# engine refuses, in the log and in the wizard; a network folder taken as
# given.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
chosen_win='C:\Quillbox Deploy Test\Notes App'
chosen="$drive_c/Quillbox Deploy Test/Notes App"
trap 'clean_product; rm -rf "$tmp" "$drive_c/Quillbox Deploy Test"' EXIT
clean_product
rm -rf "$drive_c/Quillbox Deploy Test"
mkdir -p "$drive_c/Quillbox Deploy Test"
echo stays > "$drive_c/Quillbox Deploy Test/neighbour.txt"

# --- /qn /D="..." ---------------------------------------------------------------
log="$tmp/install.log"
check "install to the chosen folder" 0 \
  "$(run_windows "$(win_path "$setup")" /qn "/D=\"$chosen_win\"" /norestart "/l*v" "$(win_path "$log")")"
check "the program is in the chosen folder" yes "$(yes_no exists "$chosen/quillbox.exe")"
check "and its uninstaller" yes "$(yes_no same_file "$setup" "$chosen/uninstall.exe")"
check "nothing in the script's folder" no "$(yes_no exists "$install_dir")"
check "the product setting follows \$(InstallDir)" "$chosen_win" "$(reg_value "$product_key" InstallDir 32)"
check "the shortcut's target follows" yes "$(yes_no exists "$desktop_lnk")"
check "detected: DisplayVersion" "2.1.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "InstallLocation" "$chosen_win" "$(reg_value "$uninstall_key" InstallLocation 32)"
check "QuietUninstallString" "\"$chosen_win\\uninstall.exe\" /S" "$(reg_value "$uninstall_key" QuietUninstallString 32)"
check "the folder is recorded" "$chosen_win" "$(reg_value "$folder_record_key" InstallDir 32)"
text=$(log_text "$log")
check_contains "log (/l*v): the folder and where it came from" "install folder from the command line: $chosen_win" "$text"
check_contains "log: the record written" "uninstall record written:" "$text"
check_contains "log: exit code" "exit code: 0" "$text"

# --- the uninstall, as a deployment tool starts it --------------------------------
quiet=$(reg_value "$uninstall_key" QuietUninstallString 32)
log="$tmp/uninstall.log"
uninstaller=${quiet% /S}; uninstaller=${uninstaller#\"}; uninstaller=${uninstaller%\"}
check "the uninstaller hands over" 0 "$(run_windows "$uninstaller" /S "/LOG=$(win_path "$log")")"
check "the copy logs its uninstall" 0 "$(wait_for_copy_log "$log" 60; echo $?)"
text=$(log_text "$log")
cp "$log" "$artifacts/e2e-deployment-uninstall.log" 2>/dev/null
check_contains "log: the folder from the record" "install folder from the record of the last install: $chosen_win" "$text"
check_contains "uninstall log: exit code" "exit code: 0" "$text"
check "the chosen folder is gone" no "$(yes_no exists "$chosen")"
check "its neighbour stays" yes "$(yes_no exists "$drive_c/Quillbox Deploy Test/neighbour.txt")"
check "no longer detected" no "$(yes_no reg_key_exists "$uninstall_key" 32)"
check "the record is gone" no "$(yes_no reg_key_exists "$folder_record_key" 32)"
check "the product's keys are gone" no "$(yes_no reg_key_exists "$product_key" 32)"

# --- refused folders -------------------------------------------------------------
for folder in 'C:\windows' 'relative\Quillbox' 'C:\'; do
  clean_product
  log="$tmp/refused.log"
  check "/D=$folder is refused" 1603 "$(run_windows "$(win_path "$setup")" /VERYSILENT "/DIR=$folder" "/LOG=$(win_path "$log")")"
  check_contains "  and the log says why" "message (not shown, the run is silent): The install folder given on the command line cannot be used: \"$folder\"" "$(log_text "$log")"
  check "  nothing installed" no "$(yes_no exists "$install_dir")"
  check "  not detected" no "$(yes_no reg_key_exists "$uninstall_key" 32)"
done

# In the wizard the refusal is a message box; the setup then ends with 1603.
clean_product
out="$tmp/wizard-refusal"
( run_windows "$(win_path "$setup")" '/D=C:\Program Files' > "$out.tmp"; mv "$out.tmp" "$out" ) &
message=$(wine "$driver" answer Setup ok 20000 2>/dev/null | tr -d '\r')
check_contains "the wizard shows why" 'cannot be used: "C:\Program Files"' "$message"
for i in $(seq 1 200); do [ -f "$out" ] && break; sleep 0.1; done
check "and ends with 1603" 1603 "$(cat "$out" 2>/dev/null)"
wait

# A network folder passes the checks and is used as given; this machine has no
# such server, so the first copy into it fails.
clean_product
log="$tmp/unc.log"
check "a network folder: the copy into it fails" 1603 \
  "$(run_windows "$(win_path "$setup")" /S '/D=\\oxnoserver\apps\Quillbox' "/LOG=$(win_path "$log")")"
text=$(log_text "$log")
check_contains "  after the folder was accepted" 'install folder from the command line: \\oxnoserver\apps\Quillbox' "$text"
check_contains "  and used" 'File: Copying' "$(grep -F '\\oxnoserver\apps\Quillbox\*' <<<"$text")"
check "  not detected" no "$(yes_no reg_key_exists "$uninstall_key" 32)"

finish deployment
