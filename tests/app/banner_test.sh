#!/usr/bin/env bash
# The banner picture in the setup window under Xvfb: where it is drawn and how
# large (read back from the screen at 96 and 144 DPI), an animated GIF that
# plays and ends, one that loops, a damaged picture and a name that leads out
# of the package; and where the window opens. Screenshots in banner-screens/.
set -uo pipefail
bin="$OX_BUILD_WIN/tests/app"
driver="$bin/dialog_driver.exe"
shots="${OX_TEST_LOG_DIR:-$OX_SOURCE_DIR/build/test-logs}/$OX_FLAVOUR/banner-screens"
mkdir -p "$shots"
title="Dialog Test Setup"
key='HKCU\Software\OxTests\DialogTest'
desktop='HKCU\Control Panel\Desktop'
pass=0; fail=0

drive() { wine "$driver" "$@" 2>/dev/null | tr -d '\r'; }
check() {  # name expected actual
  if [ "$2" = "$3" ]; then pass=$((pass + 1)); return; fi
  fail=$((fail + 1))
  echo "FAIL: $1: expected [$2], got [$3]"
}
check_near() {  # name expected actual tolerance
  local d=$(( $2 - $3 )); [ $d -lt 0 ] && d=$(( -d ))
  if [ $d -le "$4" ]; then pass=$((pass + 1)); return; fi
  fail=$((fail + 1))
  echo "FAIL: $1: expected $2 (within $4), got $3"
}
shot() { import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || true; }
# Starts an installer of this folder with a log; the whole exit code lands in
# $tmp/NAME, the log in $tmp/NAME.log.
start_setup() {  # name installer
  local out="$tmp/$1"
  rm -f "$out" "$out.log"
  ( wine "$driver" run "$(winepath -w "$bin/$2" 2>/dev/null)" "/LOG=$(winepath -w "$out.log" 2>/dev/null)" \
      2>/dev/null | tr -d '\r' > "$out.tmp"; mv "$out.tmp" "$out" ) &
}
exit_code_of() {  # name
  local i
  for i in $(seq 1 300); do
    [ -f "$tmp/$1" ] && { cat "$tmp/$1"; return; }
    sleep 0.1
  done
  echo "still-running"
}
logged() { grep -c "$2" "$tmp/$1.log" 2>/dev/null | tr -d '\r'; }
cancel_setup() {  # name
  drive click "$title" 1003 >/dev/null
  check "$1: cancelled" 1602 "$(exit_code_of "$1")"
}
set_dpi() { wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
saved_dpi=$(wine reg query "$desktop" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}')
restore_dpi() {
  if [ -n "$saved_dpi" ]; then wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$saved_dpi" /f >/dev/null 2>&1
  else wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1; fi
}
stop_leftovers() {
  local exe
  for exe in banner-png-setup.exe banner-gif-once-setup.exe banner-gif-loop-setup.exe banner-damaged-setup.exe \
             banner-outside-setup.exe; do
    wine taskkill /f /im "$exe" >/dev/null 2>&1
  done
}
tmp=$(mktemp -d)
trap 'stop_leftovers; restore_dpi; wine reg delete "$key" /f >/dev/null 2>&1; rm -rf "$tmp"' EXIT
stop_leftovers

# --- a PNG at the usual place, at 96 and 144 DPI ------------------------------------
# The picture is 400 x 100 of one colour: scaled to the banner area's height
# with its 4:1 kept, centred, the rest in the dialog's colour.
areas=()
for dpi in 96 144; do
  set_dpi $dpi
  start_setup png-$dpi banner-png-setup.exe
  drive wait "$title" 20000 >/dev/null; check "png $dpi: the dialog appears" 0 $?
  check "png $dpi: the banner is shown" "visible=1 enabled=1" "$(drive state "$title" 1000)"
  sleep 0.3
  shot png-$dpi-dpi
  found=$(drive picture "$title" 1000 C81E50)
  if [[ "$found" =~ ^area=([0-9]+)x([0-9]+)\ found=([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    aw=${BASH_REMATCH[1]} ah=${BASH_REMATCH[2]} w=${BASH_REMATCH[3]} h=${BASH_REMATCH[4]}
    x=${BASH_REMATCH[5]} y=${BASH_REMATCH[6]}
    areas+=("$aw $ah")
    check "png $dpi: the picture fills the area's height" "$ah 0" "$h $y"
    check_near "png $dpi: the picture keeps its 4:1" $(( h * 4 )) "$w" 2
    check_near "png $dpi: the picture is centred across" $(( (aw - w) / 2 )) "$x" 1
    check "png $dpi: the letterbox is the dialog's colour" "$(drive face "$title")" "$(drive pixel "$title" 1000 1 $(( ah / 2 )))"
  else
    check "png $dpi: the banner's pixels are on the screen" "area=..x.. found=..x..+..+.." "$found"
  fi
  check "png $dpi: the log names the DPI" 1 "$(logged png-$dpi "shown in .* at $dpi DPI")"
  # Centred where it fits; where the fonts make it larger than the desktop,
  # its corner at the work area's so that its caption can still be reached.
  place=$(drive place "$title")
  if [[ "$place" =~ ^dx=(-?[0-9]+)\ dy=(-?[0-9]+)\ inside=([01])\ fits=([01])([01])\ left=(-?[0-9]+)\ top=(-?[0-9]+)$ ]]; then
    if [ "${BASH_REMATCH[4]}" = 1 ]; then check_near "png $dpi: centred across the work area" 0 "${BASH_REMATCH[1]}" 3
    else check "png $dpi: wider than the work area, at its left edge" 0 "${BASH_REMATCH[6]}"; fi
    if [ "${BASH_REMATCH[5]}" = 1 ]; then check_near "png $dpi: centred down the work area" 0 "${BASH_REMATCH[2]}" 3
    else check "png $dpi: higher than the work area, at its top edge" 0 "${BASH_REMATCH[7]}"; fi
    [ "${BASH_REMATCH[4]}${BASH_REMATCH[5]}" = 11 ] && check "png $dpi: wholly inside the work area" 1 "${BASH_REMATCH[3]}"
  else
    check "png $dpi: the window's place" "dx=.. dy=.. inside=. fits=.. left=.. top=.." "$place"
  fi
  cancel_setup png-$dpi
done
restore_dpi
# The area is made in dialog units, so it grows with the font at the higher
# DPI (by about half, less where Wine keeps the window within the desktop).
if [ ${#areas[@]} = 2 ]; then
  read -r w96 h96 <<<"${areas[0]}"; read -r w144 h144 <<<"${areas[1]}"
  check "at 144 DPI the banner area is drawn larger (${w96}x$h96 -> ${w144}x$h144)" "1 1" \
    "$(( w144 * 100 >= w96 * 135 )) $(( h144 * 100 >= h96 * 135 ))"
fi

# --- an animated GIF named by Banner, played once -------------------------------------
# Red, green, blue, 0.4 s each; the last frame stays and the end is announced.
start_setup gif-once banner-gif-once-setup.exe
drive wait "$title" 20000 >/dev/null; check "gif once: the dialog appears" 0 $?
seen=$(drive colours "$title" 1000 2500)
check "gif once: the frames play in order and the last stays" "FF0000 00FF00 0000FF" "$seen"
shot gif-once-ended
check "gif once: the end message arrived" 1 "$(logged gif-once "banner: the animation has ended")"
check "gif once: three frames, one play" 1 "$(logged gif-once "3 frame(s), 1 play(s)")"
cancel_setup gif-once

# --- the same GIF looping for ever: it goes round and never ends ----------------------
start_setup gif-loop banner-gif-loop-setup.exe
drive wait "$title" 20000 >/dev/null; check "gif loop: the dialog appears" 0 $?
seen=$(drive colours "$title" 1000 3000)
case "$seen" in
  *"0000FF FF0000"*) check "gif loop: after blue comes red again" yes yes ;;
  *) check "gif loop: after blue comes red again" "...0000FF FF0000..." "$seen" ;;
esac
shot gif-loop
check "gif loop: no end message" 0 "$(logged gif-loop "the animation has ended")"
cancel_setup gif-loop

# --- a damaged picture: no banner, and the setup goes on ---------------------------
wine reg delete "$key" /f >/dev/null 2>&1
start_setup damaged banner-damaged-setup.exe
drive wait "$title" 20000 >/dev/null; check "damaged: the dialog appears" 0 $?
check "damaged: the banner stays hidden" "visible=0 enabled=1" "$(drive state "$title" 1000)"
check "damaged: the log says why" 1 "$(logged damaged "banner: .*Logo_Long.png could not be read")"
shot damaged
drive click "$title" 1002 >/dev/null
for i in $(seq 1 200); do [ "$(drive state "$title" 1005)" = "visible=1 enabled=1" ] && break; sleep 0.1; done
drive click "$title" 1005 >/dev/null
check "damaged: the install ends as usual" 0 "$(exit_code_of damaged)"
check "damaged: the finish list ran" "yes" "$(wine reg query "$key" /v Finished 2>/dev/null | tr -d '\r' | awk '/Finished/ {print $3}')"

# --- a Banner name that leads out of the package ------------------------------------
start_setup outside banner-outside-setup.exe
drive wait "$title" 20000 >/dev/null; check "outside: the dialog appears" 0 $?
check "outside: the banner stays hidden" "visible=0 enabled=1" "$(drive state "$title" 1000)"
check "outside: the log says why" 1 "$(logged outside "not inside the package")"
cancel_setup outside

echo "banner: $pass passed, $fail failed"
[ $fail = 0 ]
