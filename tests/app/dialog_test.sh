#!/usr/bin/env bash
# The setup dialog in a real window under Xvfb, driven from another process as
# a user would drive it. Every face is kept as a screenshot in the test logs.
set -uo pipefail
bin="$OX_BUILD_WIN/tests/app"
setup="$bin/dialog-test-setup.exe"
driver="$bin/dialog_driver.exe"
shots="${OX_TEST_LOG_DIR:-$OX_SOURCE_DIR/build/test-logs}/$OX_FLAVOUR/dialog-screens"
mkdir -p "$shots"
title="Dialog Test Setup"
removal="Dialog Test Removal"
key='HKCU\Software\OxTests\DialogTest'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OxDialogTest-4D2C'
pass=0; fail=0

drive() { wine "$driver" "$@" 2>/dev/null | tr -d '\r'; }
check() {  # name expected actual
  if [ "$2" = "$3" ]; then pass=$((pass + 1)); return; fi
  fail=$((fail + 1))
  echo "FAIL: $1: expected [$2], got [$3]"
  echo "  windows then:"; drive list | sed 's/^/    /'
}
shot() { import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || true; }
wait_for() {  # title id "visible=1 enabled=1" ms
  local i
  for i in $(seq 1 $(( ${4:-15000} / 100 ))); do
    [ "$(drive state "$1" "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
# Starts the installer in the background; its whole exit code lands in $1.
start_setup() {
  local out=$1; shift
  rm -f "$out"
  ( wine "$driver" run "$setup" "$@" 2>/dev/null | tr -d '\r' > "$out.tmp"; mv "$out.tmp" "$out" ) &
}
exit_code_of() {  # file [seconds]
  local i
  for i in $(seq 1 $(( ${2:-30} * 10 ))); do
    [ -f "$1" ] && { cat "$1"; return; }
    sleep 0.1
  done
  echo "still-running"
}
clean() {
  wine reg delete "$key" /f >/dev/null 2>&1
  wine reg delete "$uninstall_key" /f /reg:32 >/dev/null 2>&1
}
stop_leftovers() {
  wine taskkill /f /im dialog-test-setup.exe >/dev/null 2>&1
  wine taskkill /f /im uninstall-copy-of-setup.exe >/dev/null 2>&1
}
tmp=$(mktemp -d); trap 'stop_leftovers; rm -rf "$tmp"; clean' EXIT
stop_leftovers
clean

# --- install face, a run, the outcome, Finish --------------------------------
export OX_SLEEPER_MS=3000
start_setup "$tmp/install"
drive wait "$title" 20000 >/dev/null; check "install dialog appears" 0 $?
check "welcome text" "Welcome. Dialog Test will be installed." "$(drive text "$title" 1001)"
check "install button" "visible=1 enabled=1" "$(drive state "$title" 1002)"
check "install button text" "Install" "$(drive text "$title" 1002)"
check "uninstall button hidden" "visible=0 enabled=1" "$(drive state "$title" 1004)"
check "cancel shown" "visible=1 enabled=1" "$(drive state "$title" 1003)"
check "finish hidden" "visible=0 enabled=1" "$(drive state "$title" 1005)"
check "progress hidden" "visible=0 enabled=1" "$(drive state "$title" 1008)"
check "banner hidden" "visible=0 enabled=1" "$(drive state "$title" 1000)"
shot install-welcome
drive click "$title" 1002 >/dev/null
wait_for "$title" 1008 "visible=1 enabled=1" 10000
check "busy text" "Installing Dialog Test..." "$(drive text "$title" 1001)"
check "cancel disabled during the run" "visible=1 enabled=0" "$(drive state "$title" 1003)"
shot install-running
drive close "$title" >/dev/null; sleep 0.5
check "close box refused during the run" 0 "$(drive wait "$title" 100 >/dev/null; echo $?)"
wait_for "$title" 1005 "visible=1 enabled=1" 20000; check "finish appears" 0 $?
check "progress at 100" 100 "$(drive progress "$title")"
check "outcome text" "Dialog Test is installed." "$(drive text "$title" 1001)"
check "start button hidden" "visible=0 enabled=0" "$(drive state "$title" 1002)"
check "main list ran" "three" "$(wine reg query "$key" /v Step3 2>/dev/null | tr -d '\r' | awk '/Step3/ {print $3}')"
shot install-finished
drive click "$title" 1005 >/dev/null
check "install exit code" 0 "$(exit_code_of "$tmp/install")"
check "finish list ran" "yes" "$(wine reg query "$key" /v Finished 2>/dev/null | tr -d '\r' | awk '/Finished/ {print $3}')"
unset OX_SLEEPER_MS

# --- Cancel before the start ----------------------------------------------------
start_setup "$tmp/cancel"
drive wait "$title" 20000 >/dev/null
drive click "$title" 1003 >/dev/null
check "cancel exit code" 1602 "$(exit_code_of "$tmp/cancel")"

# --- Return presses the focused button, Escape nothing ------------------------------
start_setup "$tmp/return-cancel"
drive wait "$title" 20000 >/dev/null
drive focus "$title" 1003 >/dev/null; sleep 0.2
drive key "$title" return >/dev/null
check "return on the focused Cancel cancels" 1602 "$(exit_code_of "$tmp/return-cancel")"
clean
start_setup "$tmp/return"
drive wait "$title" 20000 >/dev/null
# Keys arrive in order: the Escape comes first, and had it cancelled (as a
# dialog's Escape does by default) nothing would install after the Return.
drive focus "$title" 1002 >/dev/null; sleep 0.2
drive key "$title" escape >/dev/null
drive key "$title" return >/dev/null
wait_for "$title" 1005 "visible=1 enabled=1" 20000; check "escape is swallowed, return starts the install" 0 $?
drive close "$title" >/dev/null
check "close box after the run gives the list's result" 0 "$(exit_code_of "$tmp/return")"

# --- Tab order, and the keyboard at the end of a run -------------------------------
clean
start_setup "$tmp/keys"
drive wait "$title" 20000 >/dev/null
drive focus "$title" 1002 >/dev/null; sleep 0.2
check "the focus on Install" 1002 "$(drive focused "$title")"
drive key "$title" tab >/dev/null; sleep 0.2
check "Tab goes from Install to Cancel" 1003 "$(drive focused "$title")"
drive key "$title" tab >/dev/null; sleep 0.2
check "Tab passes the hidden buttons, back to Install" 1002 "$(drive focused "$title")"
drive key "$title" return >/dev/null
wait_for "$title" 1005 "visible=1 enabled=1" 20000; check "Return on Install starts the install" 0 $?
sleep 0.3
check "at the end Finish has the focus" 1005 "$(drive focused "$title")"
check "at the end Finish is the default button" 1005 "$(drive default "$title")"
drive key "$title" tab >/dev/null; sleep 0.2
check "Tab stays on Finish, the only button left" 1005 "$(drive focused "$title")"
shot keyboard-finished
drive key "$title" return >/dev/null
check "Return on Finish finishes" 0 "$(exit_code_of "$tmp/keys")"
check "... and the finish list ran" "yes" "$(wine reg query "$key" /v Finished 2>/dev/null | tr -d '\r' | awk '/Finished/ {print $3}')"

# --- the version questions ---------------------------------------------------
for answer in no yes; do
  for installed in 1.2.3.4 1.2.3.5; do
    wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d "$installed" /f /reg:32 >/dev/null 2>&1
    start_setup "$tmp/q"
    expected="This version is installed already. Install it again?"
    [ "$installed" = 1.2.3.5 ] && expected="A newer version is installed. Install this older one?"
    check "question for installed $installed" "$expected" "$(drive answer "$title" "$answer" 20000)"
    if [ "$answer" = no ]; then
      check "No to the question ($installed)" 1602 "$(exit_code_of "$tmp/q")"
    else
      drive wait "$title" 10000 >/dev/null; check "Yes shows the dialog ($installed)" 0 $?
      drive click "$title" 1003 >/dev/null
      exit_code_of "$tmp/q" >/dev/null
    fi
  done
done
wine reg add "$uninstall_key" /v DisplayVersion /t REG_SZ /d 1.2.3.3 /f /reg:32 >/dev/null 2>&1
start_setup "$tmp/lower"
drive wait "$title" 20000 >/dev/null; check "an older installed version asks nothing" 0 $?
check "no question: the welcome text" "Welcome. Dialog Test will be installed." "$(drive text "$title" 1001)"
drive click "$title" 1003 >/dev/null; exit_code_of "$tmp/lower" >/dev/null
wine reg delete "$uninstall_key" /f /reg:32 >/dev/null 2>&1

# --- a second instance ---------------------------------------------------------------
start_setup "$tmp/first"
drive wait "$title" 20000 >/dev/null
start_setup "$tmp/second"
check "second instance message" "Another setup of Dialog Test is running." "$(drive answer "$title" ok 20000)"
check "second instance exit code" 1618 "$(exit_code_of "$tmp/second")"
start_setup "$tmp/second-silent" /S
check "a silent second instance ends with 1618" 1618 "$(exit_code_of "$tmp/second-silent")"
check "... and shows no message box" 1 "$(drive answer "$title" ok 500 >/dev/null; echo $?)"
drive click "$title" 1003 >/dev/null; exit_code_of "$tmp/first" >/dev/null

# --- uninstall face ----------------------------------------------------------------------
# A direct uninstall removes its own file once its list has run: use a copy.
copy="$tmp/uninstall-copy-of-setup.exe"
cp "$setup" "$copy"
start_copy() {
  local out=$1; shift
  rm -f "$out"
  ( wine "$driver" run "$(winepath -w "$copy" 2>/dev/null)" "$@" 2>/dev/null | tr -d '\r' > "$out.tmp"; mv "$out.tmp" "$out" ) &
}
start_copy "$tmp/uninstall" /UNINSTALL
drive wait "$removal" 20000 >/dev/null; check "uninstall dialog appears" 0 $?
check "uninstall welcome" "Dialog Test will be removed." "$(drive text "$removal" 1001)"
check "uninstall button shown" "visible=1 enabled=1" "$(drive state "$removal" 1004)"
check "install button hidden" "visible=0 enabled=1" "$(drive state "$removal" 1002)"
shot uninstall-welcome
drive click "$removal" 1004 >/dev/null
wait_for "$removal" 1005 "visible=1 enabled=1" 20000
check "uninstall outcome" "Dialog Test is removed." "$(drive text "$removal" 1001)"
shot uninstall-finished
drive click "$removal" 1005 >/dev/null
check "uninstall exit code" 0 "$(exit_code_of "$tmp/uninstall")"
gone=0
for i in $(seq 1 100); do [ -f "$copy" ] || { gone=1; break; }; sleep 0.1; done
check "a direct uninstall removes its own file after the run" 1 "$gone"
cp "$setup" "$copy"
start_copy "$tmp/uninstall-cancel" /UNINSTALL
drive wait "$removal" 20000 >/dev/null
drive click "$removal" 1003 >/dev/null
check "uninstall cancelled before the start" 1602 "$(exit_code_of "$tmp/uninstall-cancel")"
sleep 1
check "... keeps its file" 1 "$([ -f "$copy" ] && echo 1 || echo 0)"

# --- /REPAIR /S still shows the dialog --------------------------------------------
start_setup "$tmp/repair" /REPAIR /S
drive wait "$removal" 20000 >/dev/null; check "/REPAIR /S shows the dialog" 0 $?
drive click "$removal" 1003 >/dev/null; exit_code_of "$tmp/repair" >/dev/null

# --- silent: a window of no size and no taskbar button ---------------------------------
clean
export OX_SLEEPER_MS=3000
start_setup "$tmp/silent" /S
frame=""
for i in $(seq 1 100); do
  frame=$(drive frame OxSetupNew 2>/dev/null) && [ -n "$frame" ] && break
  sleep 0.1
done
check "silent window" "width=0 height=0 toolwindow=1 appwindow=0 visible=1" "$frame"
check "silent exit code" 0 "$(exit_code_of "$tmp/silent" 60)"
check "silent run ran the finish list" "yes" "$(wine reg query "$key" /v Finished 2>/dev/null | tr -d '\r' | awk '/Finished/ {print $3}')"
unset OX_SLEEPER_MS

# A silent run whose invisible window cannot be made (no display at all):
# 1603, and the log says which call failed with which error.
clean
log_win="$(winepath -w "$tmp")\\nowindow.log"
code=$(DISPLAY=:9999 wine "$driver" run "$(winepath -w "$setup")" /S "/LOG=$log_win" 2>/dev/null | tr -d '\r' | tail -1)
check "no window: exit code" 1603 "$code"
log=$(tr -d '\r' < "$tmp/nowindow.log" 2>/dev/null)
check "no window: the log names the call" yes \
  "$(grep -q 'the setup window could not be made: DialogBoxParamW failed with [1-9]' <<<"$log" && echo yes || echo no)"
check "no window: the last failure is no success" no \
  "$(grep -q 'last failure 0x00000000' <<<"$log" && echo yes || echo no)"

# --- failure faces: what failed and why, under the failure sentence ---------------
clean
setup="$bin/dialog-missing-setup.exe"
start_setup "$tmp/missing" "/LOG=$(winepath -w "$tmp/missing.log" 2>/dev/null)"
wait_for "$title" 1002 "visible=1 enabled=1" 20000
drive click "$title" 1002 >/dev/null
wait_for "$title" 1005 "visible=1 enabled=1" 20000
shot failure-missing-source
face=$(drive text "$title" 1001)
check "failure face: the sentence first" "Dialog Test could not be installed." "$(head -n 1 <<<"$face")"
check "failure face: the failing step" yes "$(grep -q '^Copying C:.*PackageFiles\\missing.dll$' <<<"$face" && echo yes)"
check "failure face: the reason in the system's words" yes \
  "$(grep -q '^copying: the source file is missing ".*missing.dll": File not found.$' <<<"$face" && echo yes)"
check "failure face: the log's path" yes "$(grep -q 'missing.log$' <<<"$face" && echo yes)"
drive click "$title" 1005 >/dev/null
check "failed install exit code" 1603 "$(exit_code_of "$tmp/missing")"

setup="$bin/dialog-unparsed-setup.exe"
start_setup "$tmp/unparsed"
for i in $(seq 1 100); do drive list | grep -q ' \[Setup\] ' && break; sleep 0.2; done
shot failure-unparsed
said=$(drive answer Setup ok 20000)
check "a script that does not parse: the user is told" "The setup could not start." "$(head -n 1 <<<"$said")"
check "... where the parser stopped and why" yes \
  "$(grep -q '^While parsing the script ".*SetupScript.xml": line [0-9]*, column [0-9]*: Error reading Attributes.$' <<<"$said" && echo yes)"
check "... and the setup ends" 1603 "$(exit_code_of "$tmp/unparsed")"
setup="$bin/dialog-test-setup.exe"

echo "dialog: $pass passed, $fail failed"
[ $fail = 0 ]
