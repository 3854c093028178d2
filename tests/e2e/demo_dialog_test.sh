#!/usr/bin/env bash
# The demo installed and removed the way a user does it: the wizard in a real
# window under Xvfb, driven from another process, a picture of every face kept
# with the test logs (demo-dialog/).
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp"' EXIT
clean_product
shots="$artifacts/demo-dialog"
mkdir -p "$shots"
title="Quillbox 2.1 Setup"
removal="Quillbox 2.1 Removal"

drive() { wine "$driver" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
shot() { import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || true; }
wait_state() {  # title id state [ms]
  local i
  for i in $(seq 1 $(( ${4:-20000} / 100 ))); do
    [ "$(drive state "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
start_setup() {  # out-file args...: the whole exit code lands in the file
  local out=$1; shift
  rm -f "$out"
  ( run_windows "$@" > "$out.tmp"; mv "$out.tmp" "$out" ) &
}
exit_code_of() {
  local i
  for i in $(seq 1 300); do [ -f "$1" ] && { cat "$1"; return; }; sleep 0.1; done
  echo still-running
}

# --- install ---------------------------------------------------------------------
start_setup "$tmp/install" "$(win_path "$setup")"
drive wait "$title" 20000 >/dev/null; check "the setup dialog appears" 0 $?
check "welcome text" "Welcome. Setup will install Quillbox 2.1 on this computer." "$(drive text "$title" 1001)"
check "Install button" "Install" "$(drive text "$title" 1002)"
check "Cancel button" "Cancel" "$(drive text "$title" 1003)"
check "progress hidden before the start" "visible=0 enabled=1" "$(drive state "$title" 1008)"
check "the banner is shown" "visible=1 enabled=1" "$(drive state "$title" 1000)"
shot 1-install-welcome
drive click "$title" 1002 >/dev/null
wait_state "$title" 1005 "visible=1 enabled=1"; check "Finish appears" 0 $?
check "the bar reached 100" 100 "$(drive progress "$title")"
check "outcome" "Quillbox is installed." "$(drive text "$title" 1001)"
check "Finish button" "Finish" "$(drive text "$title" 1005)"
shot 2-install-finished
drive click "$title" 1005 >/dev/null
check "install exit code" 0 "$(exit_code_of "$tmp/install")"
check "installed" "2.1.0.0" "$(reg_value "$uninstall_key" DisplayVersion 32)"
check "the finish list ran (the data folder is there)" yes "$(yes_no exists "$data_dir/settings.ini")"

# --- the same version again: the question, answered No ------------------------------
start_setup "$tmp/again" "$(win_path "$setup")"
sleep 2; shot 3-install-again-question
check "the equal-version question" "This version of Quillbox is installed already. Install it again?" \
  "$(drive answer "$title" no 20000)"
check "No ends the setup" 1602 "$(exit_code_of "$tmp/again")"

# --- uninstall through the installed uninstall.exe -------------------------------------
check "uninstall.exe hands over to its copy" 0 "$(run_windows "$install_dir_win\\uninstall.exe")"
drive wait "$removal" 20000 >/dev/null; check "the copy shows the removal dialog" 0 $?
check "removal welcome" "Quillbox 2.1 will be removed from this computer." "$(drive text "$removal" 1001)"
check "Uninstall button" "visible=1 enabled=1" "$(drive state "$removal" 1004)"
check "no Install button" "visible=0 enabled=1" "$(drive state "$removal" 1002)"
shot 4-uninstall-welcome
drive click "$removal" 1004 >/dev/null
wait_state "$removal" 1005 "visible=1 enabled=1"; check "Finish appears after the removal" 0 $?
check "removal outcome" "Quillbox is removed." "$(drive text "$removal" 1001)"
shot 5-uninstall-finished
drive click "$removal" 1005 >/dev/null
drive gone "$removal" 10000 >/dev/null; check "the removal dialog closes" 0 $?
check "the product is gone" no "$(yes_no exists "$install_dir")"
check "the uninstall entry is gone" no "$(yes_no reg_key_exists "$uninstall_key" 32)"
for _ in $(seq 1 50); do exists "$data_dir" || break; sleep 0.1; done
check "the finish list ran (the data folder is gone)" no "$(yes_no exists "$data_dir")"

# --- an install that fails and is undone (the demo asks for a rollback) ----------------
clean_product
prepare_variant_tree
rm "$variant_tree/PackageFiles/ProgramData/Quillbox/settings.ini"
pack_variant "$tmp/broken-setup.exe"
rm -rf "$variant_tree"
start_setup "$tmp/broken" "$(win_path "$tmp/broken-setup.exe")"
drive wait "$title" 20000 >/dev/null; check "the broken setup's dialog appears" 0 $?
drive click "$title" 1002 >/dev/null
wait_state "$title" 1005 "visible=1 enabled=1"; check "Finish appears after the rollback" 0 $?
undone_text=$(drive text "$title" 1001)
check "the dialog says the installation was undone" \
  "The installation did not complete and was undone: this computer is as it was before." "$(head -n 1 <<<"$undone_text")"
check_contains "... and below it why the install failed" "settings.ini" "$undone_text"
shot 6-install-rolled-back
drive click "$title" 1005 >/dev/null
check "the undone install's exit code" 1603 "$(exit_code_of "$tmp/broken")"
check "nothing of it is left" no "$(yes_no exists "$install_dir")"

# --- Cancel while an install that is undone runs --------------------------------------
# A step that takes its time after the program files: Cancel is pressed during it.
clean_product
prepare_variant_tree
cp "$OX_BUILD_WIN/tests/app/sleeper.exe" "$variant_tree/PackageFiles/sleeper.exe"
sed -i 's|^\( *<File Src="$(Payload)\\ProgramFiles(x86)\\Quillbox\\\*".*\)$|\1\n    <StartProcess Src="$(srcroot)PackageFiles\\sleeper.exe" Param="4000"/>|' \
  "$variant_tree/PackageFiles/SetupScript.xml"
check "the variant waits after the program files" 1 "$(grep -c 'sleeper.exe' "$variant_tree/PackageFiles/SetupScript.xml")"
pack_variant "$tmp/slow-setup.exe"
rm -rf "$variant_tree"
start_setup "$tmp/slow" "$(win_path "$tmp/slow-setup.exe")"
drive wait "$title" 20000 >/dev/null; check "the slow setup's dialog appears" 0 $?
drive click "$title" 1002 >/dev/null
wait_state "$title" 1003 "visible=1 enabled=1"; check "Cancel stays usable while an undoable install runs" 0 $?
for _ in $(seq 1 100); do exists "$install_dir/readme.txt" && break; sleep 0.1; done
check "the install has begun" yes "$(yes_no exists "$install_dir/readme.txt")"
drive click "$title" 1003 >/dev/null
wait_state "$title" 1005 "visible=1 enabled=1"; check "Finish appears after the cancelled install is undone" 0 $?
check "the dialog says the cancelled installation was undone" \
  "The installation did not complete and was undone: this computer is as it was before." "$(drive text "$title" 1001)"
shot 7-install-cancelled-rolled-back
drive click "$title" 1005 >/dev/null
check "the cancelled install's exit code" 1602 "$(exit_code_of "$tmp/slow")"
check "nothing of the cancelled install is left" no "$(yes_no exists "$install_dir")"

finish dialog
