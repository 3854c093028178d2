#!/usr/bin/env bash
# The test prefix cannot reach the Linux machine: every drive and every folder
# of the profile leads into the build folder, seen from Linux (the prefix's
# links) and from Windows (what Wine makes of each drive and known folder).
set -u
sandbox=$(cd "$OX_SANDBOX_DIR" && pwd -P)
pass=0; fail=0
check() { if [ "$2" = "$3" ]; then pass=$((pass + 1)); else fail=$((fail + 1)); printf 'FAIL: %s\n  expected: [%s]\n  got:      [%s]\n' "$1" "$2" "$3"; fi; }
inside() {   # path: "inside" when it resolves below the build folder
  local real
  real=$(realpath -m -- "$1" 2>/dev/null) || { echo "unresolved"; return; }
  case "$real/" in "$sandbox"/*) echo inside ;; *) echo "outside: $real" ;; esac
}

# Linux side: the drive links, and every link the prefix holds.
for entry in "$WINEPREFIX"/dosdevices/*; do
  name=${entry##*/}
  case "$name" in *:) check "drive $name" inside "$(inside "$entry")" ;; esac
done
check "Z: is the build folder" "$sandbox" "$(realpath -- "$WINEPREFIX/dosdevices/z:")"
while IFS= read -r -d '' link; do
  target=$(realpath -m -- "$link")
  if [ -c "$target" ]; then continue; fi           # a device, such as /dev/full
  check "link ${link#"$WINEPREFIX"/}" inside "$(inside "$link")"
done < <(find "$WINEPREFIX/drive_c" "$OX_WINE_ROOT/devices" -type l -print0 2>/dev/null)

# Windows side: each drive letter Wine knows, and each known folder of the
# profile (as SHGetFolderPath answers it, through the shell's variables).
for letter in {A..Z}; do
  unix=$(winepath -u "$letter:\\" 2>/dev/null | tr -d '\r')
  [ -n "$unix" ] && [ -e "$unix" ] || continue
  check "drive $letter: from Windows" inside "$(inside "$unix")"
done
profile=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
for folder in Desktop Documents Downloads Music Pictures Videos 'AppData\Roaming\Microsoft\Windows\Templates'; do
  unix=$(winepath -u "$profile\\$folder" 2>/dev/null | tr -d '\r')
  check "$folder is a real folder" yes "$([ -d "$unix" ] && [ ! -L "$unix" ] && echo yes || echo no)"
  check "$folder stays in the build folder" inside "$(inside "$unix")"
done
# A file written to Z:\ lands in the build folder.
probe="sandbox-probe-$$"
wine cmd /c "echo x> Z:\\$probe" >/dev/null 2>&1
check "Z:\\ writes into the build folder" yes "$([ -f "$sandbox/$probe" ] && echo yes || echo no)"
rm -f "$sandbox/$probe"
echo "sandbox: $pass passed, $fail failed"
[ "$fail" = 0 ]
