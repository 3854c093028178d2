#!/usr/bin/env bash
# The main job: installs the demo product (Quillbox 2.1) silently under Wine,
# shows what the installer put on the machine, and removes it again on request.
#
#   bash examples/demo/run-demo.sh BUILD_WIN BUILD_NATIVE     (what `make demo` runs)
#
#   UNINSTALL=1        also uninstall, through the installed uninstall.exe /S
#                      (`make demo UNINSTALL=1`; OX_DEMO_UNINSTALL=1 works too)
#   FLAVOUR=win32      use the 32-bit Wine prefix instead of the 64-bit one
#                      (`make demo FLAVOUR=win32`; OX_DEMO_FLAVOUR=win32 too)
# Nothing here reads the terminal, so it runs unattended in CI as well.
set -uo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build_win=${1:-$here/build/win}
build_native=${2:-$here/build/native}
flavour=${OX_DEMO_FLAVOUR:-${FLAVOUR:-win64}}
uninstall=${OX_DEMO_UNINSTALL:-${UNINSTALL:-0}}
setup="$build_win/examples/demo/demo-setup.exe"
driver="$build_win/tests/app/dialog_driver.exe"
product_code='{6E1F3A52-9C4B-4D7E-8A21-5B0C3D9F7A14}'
uninstall_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
cert_key='HKLM\Software\Microsoft\SystemCertificates\ROOT\Certificates\8B2E4EC01C150E88CEF593BF33BCB143E807DC18'

if [ ! -f "$setup" ]; then
  echo "demo: $setup is missing; build it first (make, or cmake --build $build_win --target demo_setup)" >&2
  exit 1
fi
[ -d "$build_native" ] || echo "demo: note: no native build at $build_native (only the packer lives there)" >&2

# shellcheck source=../../tests/wine-env.sh
. "$here/tests/wine-env.sh"
export LC_ALL=${LC_ALL:-en_US.UTF-8}
ox_wine_setup "${OX_WINE_ROOT:-$here/build/wine}" || { echo "demo: the Wine prefixes could not be set up" >&2; exit 1; }
ox_use_prefix "$flavour" || exit 1
ox_start_wineserver
# A display this run started is stopped when it ends, by its own process id;
# one that was there before belongs to someone else and stays.
trap '[ -n "${OX_XVFB_PID:-}" ] && kill "$OX_XVFB_PID" 2>/dev/null' EXIT
drive_c="$WINEPREFIX/drive_c"
if [ "$flavour" = win64 ]; then pf32="Program Files (x86)"; sys32=syswow64; else pf32="Program Files"; sys32=system32; fi

say() { printf '\n== %s\n' "$*"; }
meaning() {
  case "$1" in
    0) echo "success" ;;
    3010) echo "success; a file waits for the next restart" ;;
    1602) echo "cancelled" ;;
    1603) echo "failed (see the log)" ;;
    1618) echo "another setup of the product is running" ;;
    *) echo "unexpected" ;;
  esac
}
# The whole exit code: `wine prog.exe` hands back only its low 8 bits, the
# dialog test's driver reads all 32 from inside Wine.
run_windows() {
  if [ -f "$driver" ]; then
    wine "$driver" run "$@" 2>/dev/null | tr -d '\r' | tail -1
  else
    wine "$@" >/dev/null 2>&1
    local rc=$?
    case $rc in 194) echo 3010 ;; 67) echo 1603 ;; 66) echo 1602 ;; 82) echo 1618 ;; *) echo $rc ;; esac
  fi
}
show_tree() {  # label linux-path
  if [ -e "$2" ]; then
    echo "$1:"
    (cd "$2" && find . -type f | sed 's|^\./|    |' | sort)
  else
    echo "$1: (none)"
  fi
}
reg_show() {  # key view
  wine reg query "$1" /s /reg:"$2" 2>/dev/null | tr -d '\r' | sed '/^$/d; s/^/    /' || true
}

log_dir="$build_win/examples/demo/logs"
mkdir -p "$log_dir"
install_log="$log_dir/install-$flavour.log"
say "Installing Quillbox 2.1 silently in the $flavour prefix ($WINEPREFIX)"
echo "    wine $(basename "$setup") /S /LOG=$install_log"
code=$(run_windows "$(winepath -w "$setup")" /S "/LOG=$(winepath -w "$install_log")")
echo "    exit code $code: $(meaning "$code")"
echo "    install log: $install_log"
if [ "$code" != 0 ] && [ "$code" != 3010 ]; then
  echo "demo: the install did not succeed; the log says:" >&2
  tr -d '\r' < "$install_log" >&2
  exit 1
fi

say "What the installer put on the machine"
show_tree "C:\\$pf32\\Quillbox" "$drive_c/$pf32/Quillbox"
[ "$flavour" = win64 ] && show_tree "C:\\Program Files\\Quillbox (64-bit component)" "$drive_c/Program Files/Quillbox"
echo "system folder: $([ -f "$drive_c/windows/$sys32/quillbox-core.dll" ] && echo "C:\\windows\\$sys32\\quillbox-core.dll" || echo "(no quillbox-core.dll)")"
show_tree "C:\\ProgramData\\Quillbox" "$drive_c/ProgramData/Quillbox"
echo "shortcuts:"
for lnk in "users/Public/Desktop/Quillbox.lnk" "ProgramData/Microsoft/Windows/Start Menu/Programs/Quillbox/Quillbox.lnk" \
           "ProgramData/Microsoft/Windows/Start Menu/Programs/Quillbox/Uninstall Quillbox.lnk"; do
  [ -f "$drive_c/$lnk" ] && echo "    C:\\${lnk//\//\\}"
done
echo "scheduled task: $(ls "$drive_c/windows/tasks/Quillbox Sync.job" >/dev/null 2>&1 && echo "C:\\windows\\tasks\\Quillbox Sync.job" || echo "(none)")"
echo "certificate in the machine's ROOT store: $(wine reg query "$cert_key" >/dev/null 2>&1 && echo "Fernleaf Software Demo Root" || echo "(none)")"
# Only this prefix's processes: another run on the machine may have its own agent.
agent_in_prefix() {
  local dir
  for dir in /proc/[0-9]*; do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null || continue
    tr '\0' ' ' < "$dir/cmdline" 2>/dev/null | grep -qE 'Quillbox.quillbox-agent\.exe' && return 0
  done
  return 1
}
echo "agent running: $(agent_in_prefix && echo yes || echo no)"
echo "uninstall entry (32-bit view, written by the engine for the script's UninstallEntry):"
reg_show "$uninstall_key" 32
echo "install folder record (32-bit view; the uninstall reads it back):"
reg_show "HKLM\\SOFTWARE\\OxSetupNew\\Products\\$product_code" 32
echo "product settings (32-bit view):"
reg_show 'HKLM\SOFTWARE\Quillbox' 32
if [ "$flavour" = win64 ]; then
  echo "product settings (64-bit view):"
  reg_show 'HKLM\SOFTWARE\Quillbox' 64
fi

if [ "$uninstall" = 1 ]; then
  uninstall_log="$log_dir/uninstall-$flavour.log"
  say "Uninstalling through the installed uninstall.exe /S"
  echo "    wine \"C:\\$pf32\\Quillbox\\uninstall.exe\" /S /LOG=$uninstall_log"
  code=$(run_windows "C:\\$pf32\\Quillbox\\uninstall.exe" /S "/LOG=$(winepath -w "$uninstall_log")")
  echo "    exit code $code: that is only the hand-over to the uninstall copy in the temporary folder"
  # The copy runs on by itself and appends to the same log; its last line is
  # the uninstall's own exit code, after the hand-over's.
  for _ in $(seq 1 300); do
    tr -d '\r' < "$uninstall_log" 2>/dev/null | sed -n '/run mode: 4/,$p' | grep -q 'exit code:' && break
    sleep 0.1
  done
  echo "    the copy's result: $(tr -d '\r' < "$uninstall_log" 2>/dev/null | sed -n 's/.*exit code: //p' | tail -1)"
  echo "    uninstall log: $uninstall_log"
  say "What is left"
  show_tree "C:\\$pf32\\Quillbox" "$drive_c/$pf32/Quillbox"
  echo "uninstall entry: $(wine reg query "$uninstall_key" /reg:32 >/dev/null 2>&1 && echo "still there" || echo "(gone)")"
  echo "install folder record: $(wine reg query "HKLM\\SOFTWARE\\OxSetupNew\\Products\\$product_code" /reg:32 >/dev/null 2>&1 && echo "still there" || echo "(gone)")"
  echo "certificate: $(wine reg query "$cert_key" >/dev/null 2>&1 && echo "stays in ROOT (an imported certificate has no key binding, so UnRegCert leaves it)" || echo "(gone)")"
else
  say "To remove it again"
  flavour_word=""
  [ "$flavour" != win64 ] && flavour_word=" FLAVOUR=$flavour"
  echo "    make demo UNINSTALL=1$flavour_word        (or: OX_DEMO_UNINSTALL=1${flavour_word:+ OX_DEMO_FLAVOUR=$flavour} bash examples/demo/run-demo.sh ...)"
fi

say "To run the wizard dialog yourself"
echo "    On a desktop session (a real X display):"
echo "      WINEPREFIX=$WINEPREFIX wine $setup"
echo "    Here under the test display (invisible; take a picture with ImageMagick):"
echo "      DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX wine $setup &"
echo "      sleep 2; import -display $DISPLAY -window root /tmp/quillbox-setup.png"
echo "    The dialog's end-to-end test drives it and keeps a picture of every face: tests/e2e/demo_dialog_test.sh"
