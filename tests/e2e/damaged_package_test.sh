#!/usr/bin/env bash
# A damaged download: the demo installer with one byte changed in the middle,
# and one with a changed byte in its package's index. Neither runs a step:
# exit 1603, the log names the entry and says to download it again, nothing
# is installed and the work directory is gone.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp"' EXIT
clean_product

flip() {  # in out offset
  cp "$1" "$2"
  python3 - "$2" "$3" <<'PY'
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
data[at] ^= 0x55
open(path, 'wb').write(data)
PY
}
# Where the package's blocks and index lie in the installer: its footer is
# found by its closing magic (the last in the file), and gives the index's
# offset and length within the package.
read -r blocks_middle index_last < <(python3 - "$setup" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
footer = data.rfind(bytes([0x89]) + b'OXPK\r\n\x1a') - 48
index_offset, index_length = struct.unpack('<QQ', data[footer:footer + 16])
start = footer - index_length - index_offset
print(start + index_offset // 2, footer - 1)
PY
)
# A byte in the middle of the payload, as a broken download changes it.
flip "$setup" "$tmp/middle-setup.exe" "$blocks_middle"
flip "$setup" "$tmp/index-setup.exe" "$index_last"

for case in middle index; do
  log="$tmp/$case.log"
  check "$case: the damaged installer fails" 1603 \
    "$(run_windows "$(win_path "$tmp/$case-setup.exe")" /S "/LOG=$(win_path "$log")")"
  text=$(log_text "$log")
  grep "package:" <<<"$text"
  check_contains "$case: the log says the package is damaged" "the package is damaged: download it again" "$text"
  check "$case: nothing is installed" no "$(yes_no exists "$install_dir")"
  check "$case: no uninstall entry" no "$(yes_no reg_key_exists "$uninstall_key" 32)"
  work=$(sed -n 's/.*work directory: //p' <<<"$text" | head -1)
  check "$case: the log names the work directory" yes "$(yes_no test -n "$work")"
  [ -n "$work" ] && check "$case: the work directory is removed" no \
    "$(yes_no exists "$(winepath -u "$work" 2>/dev/null)")"
done
check_contains "middle: the log names the entry" "package: \\PackageFiles\\" "$(log_text "$tmp/middle.log")"
check_contains "index: the index fails its hash" "the index does not match its SHA-256" "$(log_text "$tmp/index.log")"

# The intact installer still installs.
check "the intact installer installs" 0 "$(run_windows "$(win_path "$setup")" /S)"
finish "damaged"
