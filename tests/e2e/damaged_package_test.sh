#!/usr/bin/env bash
# A damaged download: the demo installer with one byte changed in the middle,
# and one with a changed byte in its package's index. Neither runs a step:
# exit 1603, the log names the entry and says to download it again, nothing
# is installed and the work directory is gone.
. "$OX_SOURCE_DIR/tests/e2e/e2e-lib.sh"
tmp=$(mktemp -d)
trap 'clean_product; rm -rf "$tmp"' EXIT
clean_product

# The package is the bulk of the installer: its middle lies in the payload.
size=$(stat -c %s "$setup")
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
flip "$setup" "$tmp/middle-setup.exe" $((size / 2))
# The index lies just before the package's 56-byte footer; the package is
# the last resource data, so find the footer by its magic from the end.
index_at=$(python3 - "$setup" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
magic = bytes([0x89]) + b'OXPK\r\n\x1a'
end = data.rfind(magic)
print(end - 48 - 1)
PY
)
flip "$setup" "$tmp/index-setup.exe" "$index_at"

for case in middle index; do
  log="$tmp/$case.log"
  check "$case: the damaged installer fails" 1603 \
    "$(run_windows "$(win_path "$tmp/$case-setup.exe")" /S "/LOG=$(win_path "$log")")"
  text=$(log_text "$log")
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
finish "damaged package"
