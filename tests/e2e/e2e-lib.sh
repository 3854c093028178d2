# Sourced by the end-to-end tests: the demo product's installer driven from
# Linux in the Wine prefix the runner chose, its state read from outside
# (the prefix's files, `wine reg query`), and a clean slate before and after.
set -u

e2e_bin="$OX_BUILD_WIN/tests/e2e"
demo_dir="$OX_BUILD_WIN/examples/demo"
setup="$demo_dir/demo-setup.exe"
staged_tree="$demo_dir/package"
stub="$OX_BUILD_WIN/app/OxSetupNew.exe"
packer="$OX_BUILD_NATIVE/tools/oxpack/oxpack"
driver="$OX_BUILD_WIN/tests/app/dialog_driver.exe"
artifacts="${OX_TEST_LOG_DIR:-$OX_SOURCE_DIR/build/test-logs}/$OX_FLAVOUR"
mkdir -p "$artifacts"

drive_c="$WINEPREFIX/drive_c"
if [ "$OX_FLAVOUR" = win64 ]; then
  pf32_dir="Program Files (x86)"; sys32_dir=syswow64
else
  pf32_dir="Program Files"; sys32_dir=system32
fi
install_dir="$drive_c/$pf32_dir/Quillbox"
install_dir_win="C:\\$pf32_dir\\Quillbox"
shell64_dir="$drive_c/Program Files/Quillbox"
system_dll="$drive_c/windows/$sys32_dir/quillbox-core.dll"
data_dir="$drive_c/ProgramData/Quillbox"
desktop_lnk="$drive_c/users/Public/Desktop/Quillbox.lnk"
menu_dir="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillbox"
task_job="$drive_c/windows/tasks/Quillbox Sync.job"
product_code='{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}'
uninstall_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
# Where the engine records the folder an install used (32-bit view).
folder_record_key="HKLM\\SOFTWARE\\OxSetupNew\\Products\\$product_code"
product_key='HKLM\SOFTWARE\Quillbox'
cert_key='HKLM\Software\Microsoft\SystemCertificates\ROOT\Certificates\8B2E4EC01C150E88CEF593BF33BCB143E807DC18'
zone_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Zones\2'

pass=0; fail=0
check() {  # name expected actual
  if [ "$2" = "$3" ]; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    printf 'FAIL: %s\n  expected: [%s]\n  got:      [%s]\n' "$1" "$2" "$3"
  fi
}
check_contains() {  # name needle haystack
  if grep -qF -- "$2" <<<"$3"; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    printf 'FAIL: %s\n  [%s] not found in:\n%s\n' "$1" "$2" "$3"
  fi
}
finish() {  # label
  echo "$1: $pass passed, $fail failed"
  [ "$fail" = 0 ]
}

yes_no() { if "$@"; then echo yes; else echo no; fi; }
exists() { [ -e "$1" ]; }
same_file() { cmp -s "$1" "$2"; }

# The whole exit code of a Windows program (wine itself hands back 8 bits).
run_windows() { wine "$driver" run "$@" 2>/dev/null | tr -d '\r' | tail -1; }
win_path() { winepath -w "$1" 2>/dev/null; }

# One registry value as `reg query` prints its data; empty when absent.
reg_value() {  # key name [view]
  wine reg query "$1" /v "$2" ${3:+/reg:$3} 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print; exit }'
}
reg_key_exists() { wine reg query "$1" ${2:+/reg:$2} >/dev/null 2>&1; }
zone_flags() { reg_value "$zone_key" Flags; }

log_text() { tr -d '\r' < "$1" 2>/dev/null | sed '1s/^\xEF\xBB\xBF//'; }

# The demo agents of this prefix only: other prefixes on the machine (other
# runs, other checkouts) have agents of their own, which are not ours to count
# or end. A process Wine starts carries its prefix in its environment.
agent_pids() {
  local dir
  for dir in /proc/[0-9]*; do
    tr '\0' ' ' < "$dir/cmdline" 2>/dev/null | grep -qE 'Quillbox.quillbox-agent\.exe' || continue
    tr '\0' '\n' < "$dir/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${dir#/proc/}"
  done
  return 0
}
agent_running() { [ -n "$(agent_pids)" ]; }

# Every trace of the product, whatever state an earlier run left.
clean_product() {
  local pid
  for pid in $(agent_pids); do kill "$pid" 2>/dev/null; done
  rm -rf "$install_dir" "$data_dir" "$menu_dir" "$desktop_lnk" "$system_dll" "$task_job"
  [ "$OX_FLAVOUR" = win64 ] && rm -rf "$shell64_dir"
  local view
  for view in 32 64; do
    wine reg delete "$uninstall_key" /f /reg:$view >/dev/null 2>&1
    wine reg delete "$folder_record_key" /f /reg:$view >/dev/null 2>&1
    wine reg delete "$product_key" /f /reg:$view >/dev/null 2>&1
  done
  wine reg delete "$cert_key" /f >/dev/null 2>&1
  return 0
}

# An installer from the staged demo tree with changes: a directory is packed
# with the engine as the stub. make_variant OUT [sed-expression-for-the-script]
# (the tree to change is in $variant_tree until the next call).
variant_tree=""
prepare_variant_tree() {
  variant_tree=$(mktemp -d)
  cp -r "$staged_tree/." "$variant_tree/"
}
pack_variant() {  # out.exe [codepage: a first-format installer with names in it]
  # Variants are broken on purpose: the packer's check would refuse them.
  "$packer" build --stub "$stub" --dir "$variant_tree" --out "$1" ${2:+--format 1 --codepage "$2"} --no-check >/dev/null
}

# An uninstall through the installed uninstall.exe hands over to a copy and
# returns at once; the copy appends to the same log and ends it with its own
# exit code, after the hand-over's.
wait_for_copy_log() {  # log [seconds]
  local i
  for i in $(seq 1 $(( ${2:-60} * 10 ))); do
    if log_text "$1" | sed -n '/run mode: 4/,$p' | grep -q '^\[.*\] exit code:'; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# The copy's command interpreter deletes the copy once it has ended.
wait_gone() {  # linux-path [seconds]
  local i
  for i in $(seq 1 $(( ${2:-20} * 10 ))); do
    [ -e "$1" ] || return 0
    sleep 0.1
  done
  return 1
}
