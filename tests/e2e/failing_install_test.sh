#!/usr/bin/env bash
# A package whose script names a File source that is not in it: the install
# stops at that step and ends with 1603, and the log says which step failed
# and why. Also what the log switch does with its path: a relative path is
# taken from the directory the setup was started in, and a path that cannot be
# written does not stop the setup.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp" "$variant_tree"' EXIT
clean_product

# Without Rollback="true" on the list: what ran before the failure stays.
prepare_variant_tree
sed -i 's|<Action name="Insall" Rollback="true">|<Action name="Insall">|' "$variant_tree/PackageFiles/SetupScript.xml"
check "the variant has no rollback" 0 "$(grep -c 'Rollback="true">' "$variant_tree/PackageFiles/SetupScript.xml")"
rm "$variant_tree/PackageFiles/ProgramData/Quillbox/settings.ini"
pack_variant "$tmp/broken-setup.exe"

mkdir -p "$tmp/start here"
code=$(cd "$tmp/start here" && run_windows "$(win_path "$tmp/broken-setup.exe")" /LOG=broken.log /S)
check "a missing File source fails the install with 1603" 1603 "$code"
log="$tmp/start here/broken.log"
check "a relative log path is taken from the start directory" yes "$(yes_no exists "$log")"
text=$(log_text "$log")
cp "$log" "$artifacts/e2e-failing-install.log" 2>/dev/null
check_contains "log: the failing step" "5/18 File: Copying C:\\" "$text"
check_contains "log: its result" "5/18 File done: 0x00000002 (Windows error 2)" "$text"
check_contains "log: the result in the system's words" \
  "5/18 File done: 0x00000002 (Windows error 2): $(printf 'File not found.')" "$text"
check_contains "log: the missing source by its path" \
  '5/18 File failed copying: the source file is missing "C:\' "$text"
check_contains "log: ... which is the package's settings.ini" 'PackageFiles\ProgramData\Quillbox\settings.ini"' "$text"
check_contains "log: the list stops" 'list "Insall" ended: 0xE0603007' "$text"
check "log: no step after it" "" "$(grep ' 6/18 ' <<<"$text")"
check_contains "log: the outcome" "main list did not succeed" "$text"
check_contains "log: exit code" "exit code: 1603" "$text"
check "no uninstall entry for a failed install" no "$(yes_no reg_key_exists "$uninstall_key" 32)"
check "no folder record for a failed install" no "$(yes_no reg_key_exists "$folder_record_key" 32)"
check "the steps before the failure stay done" yes "$(yes_no exists "$install_dir/quillbox.exe")"

# The demo as shipped (Rollback="true"): the same failure undoes the steps before it.
clean_product
prepare_variant_tree
check "the demo's install list asks for a rollback" 1 "$(grep -c '<Action name="Insall" Rollback="true">' "$variant_tree/PackageFiles/SetupScript.xml")"
rm "$variant_tree/PackageFiles/ProgramData/Quillbox/settings.ini"
pack_variant "$tmp/rollback-setup.exe"
code=$(run_windows "$(win_path "$tmp/rollback-setup.exe")" /S "/LOG=$(win_path "$tmp/rollback.log")")
check "rollback: the failure still ends with 1603" 1603 "$code"
text=$(log_text "$tmp/rollback.log")
cp "$tmp/rollback.log" "$artifacts/e2e-rollback.log" 2>/dev/null
check_contains "rollback log: the undo of a copied file" "  undo 3/18 File: delete $install_dir_win\\quillbox.exe: done" "$text"
check_contains "rollback log: its end" "rollback: done, the installation was undone" "$text"
check_contains "rollback log: no finishing list" "the finishing list does not run: the install was undone" "$text"
check_contains "rollback log: the outcome" "rolled back: yes, complete" "$text"
check "rollback: nothing of the install is left" no "$(yes_no exists "$install_dir")"

# The same with the path as a separate argument, in front of the silent switch.
code=$(run_windows "$(win_path "$tmp/broken-setup.exe")" /LOG "$(win_path "$tmp/second.log")" /S)
check "/LOG path: the same failure" 1603 "$code"
check_contains "/LOG path: the log is written" "exit code: 1603" "$(log_text "$tmp/second.log")"

# A reference to a name nothing defines stops the setup before anything runs.
prepare_variant_tree
sed -i 's|<InstallDir>$(pf32)\\Quillbox</InstallDir>|<InstallDir>$( pf32 )\\Quillbox</InstallDir>|' \
  "$variant_tree/PackageFiles/SetupScript.xml"
check "the script names an undefined variable" 1 "$(grep -c '\$( pf32 )' "$variant_tree/PackageFiles/SetupScript.xml")"
pack_variant "$tmp/undefined-setup.exe"
check "an undefined variable fails the setup with 1603" 1603 \
  "$(run_windows "$(win_path "$tmp/undefined-setup.exe")" /S "/LOG=$(win_path "$tmp/undefined.log")")"
check_contains "log: the preparation says why" "preparation: FAILED, 0xE0600003 OX_E_INVALID_DATA" \
  "$(log_text "$tmp/undefined.log")"
check "log: no list ran" "" "$(log_text "$tmp/undefined.log" | grep 'list "')"
check_contains "log: the undefined name" \
  'preparation failed expanding the script'"'"'s variables: nothing defines "$( pf32 )"' "$(log_text "$tmp/undefined.log")"

# A script that does not parse: the log says where, as the parser says it.
prepare_variant_tree
sed -i 's|<Action name="Uninstall Finish">|<Action name="Uninstall Finish"|' "$variant_tree/PackageFiles/SetupScript.xml"
# The parser stops at the next element, one line down, as it reads it.
stop_line=$(( $(grep -n '<Action name="Uninstall Finish"' "$variant_tree/PackageFiles/SetupScript.xml" | cut -d: -f1) + 1 ))
pack_variant "$tmp/unparsed-setup.exe"
check "a script that does not parse fails with 1603" 1603 \
  "$(run_windows "$(win_path "$tmp/unparsed-setup.exe")" /S "/LOG=$(win_path "$tmp/unparsed.log")")"
text=$(log_text "$tmp/unparsed.log")
check_contains "log: the parse failure" "preparation: FAILED, 0xE0609000 OX_E_XML_PARSE" "$text"
check_contains "log: file, line, column and the parser's text" \
  "PackageFiles\\SetupScript.xml\": line $stop_line, column 5: Error reading Attributes." "$text"
check_contains "oxpack check finds it at the same place" \
  "PackageFiles/SetupScript.xml:$stop_line:5: error: the XML is not well-formed: Error reading Attributes." \
  "$("$packer" check "$variant_tree" 2>&1)"

# A script without its finishing list: nothing is left to finish, so the run
# ends with its install list's result.
clean_product
prepare_variant_tree
sed -i '/<Action name="Install Finish">/,/<\/Action>/d' "$variant_tree/PackageFiles/SetupScript.xml"
check "the script has no Install Finish" 0 "$(grep -c 'Install Finish' "$variant_tree/PackageFiles/SetupScript.xml")"
pack_variant "$tmp/no-finish-setup.exe"
check "a missing finishing list leaves the run's result alone" 0 \
  "$(run_windows "$(win_path "$tmp/no-finish-setup.exe")" /S "/LOG=$(win_path "$tmp/no-finish.log")")"
text=$(log_text "$tmp/no-finish.log")
check_contains "log: the main list succeeded" 'list "Insall" ended: 0x00000000 success' "$text"
check_contains "log: the finishing list is missing" 'list "Install Finish" ended: 0xE0600008 OX_E_NOT_FOUND' "$text"

clean_product
check "a log path that cannot be written does not stop the setup" 0 \
  "$(run_windows "$(win_path "$setup")" /S '/LOG=Z:\no\such\folder\setup.log')"
check "... and the product is installed" "2.1.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"

finish failing
