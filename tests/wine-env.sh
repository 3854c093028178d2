# Sourced by the test runner and the demo: the shared Xvfb display and the two
# Wine prefixes the build keeps under its own folder (never ~/.wine).
#   ox_wine_setup <wine-root>   makes both prefixes on first use, starts Xvfb
#   ox_use_prefix <flavour>     exports WINEPREFIX/WINEARCH for win64 or win32
#   ox_start_wineserver         keeps one server up for the prefix in use
#
# Nothing a program does in these prefixes may reach the Linux machine: Wine's
# Z: drive (the whole file system) points at the build folder instead, the
# profile folders Wine links to the Linux home are real folders, and the one
# Linux path the tests need (/dev/full) sits on a drive of its own, Y:, a
# folder of links to devices. Linux scratch folders (mktemp) go below the build
# folder too (TMPDIR), so that they are reachable through Z:.

export WINEDEBUG=${WINEDEBUG:--all}
# winemenubuilder would write .desktop files into the Linux home for every
# shortcut a test saves; mscoree/mshtml keep wineboot from asking for Mono/Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
OX_DISPLAY_NUM=${OX_DISPLAY_NUM:-77}

ox_start_xvfb() {
  if [ -n "${OX_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return 0; fi
  export DISPLAY=":$OX_DISPLAY_NUM"
  if xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then return 0; fi
  rm -f "/tmp/.X${OX_DISPLAY_NUM}-lock" "/tmp/.X11-unix/X${OX_DISPLAY_NUM}"
  setsid Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp </dev/null >/tmp/ox-xvfb-$OX_DISPLAY_NUM.log 2>&1 &
  OX_XVFB_PID=$!
  local i
  for i in $(seq 1 50); do
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "wine-env: Xvfb did not start on $DISPLAY" >&2
  return 1
}

ox_use_prefix() {
  case "$1" in
    win64) export WINEARCH=win64 ;;
    win32) export WINEARCH=win32 ;;
    *) echo "wine-env: unknown flavour $1" >&2; return 1 ;;
  esac
  export WINEPREFIX="$OX_WINE_ROOT/$1"
  export OX_FLAVOUR=$1
}

# Cuts every way out of the prefix that Wine makes by default; run on each
# setup, so that a prefix made before this existed is mended too, and at once
# after wineboot made a new one, before anything else runs in it.
ox_sandbox_prefix() {
  local dosdevices="$WINEPREFIX/dosdevices" entry link
  mkdir -p "$dosdevices"
  for entry in "$dosdevices"/*; do
    [ -L "$entry" ] || continue
    case "${entry##*/}" in
      c:) ;;                                    # the prefix's own drive_c
      *:|*::) rm -f "$entry" ;;                 # every other drive and raw device
    esac
  done
  ln -sfn "$OX_SANDBOX_DIR" "$dosdevices/z:"
  mkdir -p "$OX_WINE_ROOT/devices"
  ln -sfn /dev/full "$OX_WINE_ROOT/devices/full"
  ln -sfn "$OX_WINE_ROOT/devices" "$dosdevices/y:"
  # Documents, Desktop, Downloads, Music, Pictures, Videos, Templates: links to
  # the Linux home. A real folder with a file in it is kept by a later wineboot
  # (it only replaces an empty folder by a link).
  while IFS= read -r -d '' link; do
    rm -f "$link"
    mkdir -p "$link"
    : > "$link/.ox-sandbox"
  done < <(find "$WINEPREFIX/drive_c" -type l -print0 2>/dev/null)
}

ox_make_prefix() {
  local flavour=$1
  ox_use_prefix "$flavour"
  if [ -f "$WINEPREFIX/.ox-ready" ]; then
    ox_sandbox_prefix
    return 0
  fi
  echo "wine-env: making the $flavour prefix (once)" >&2
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  ox_sandbox_prefix
  # A crash under a display would otherwise open a dialog and hang the run; the
  # virtual desktop draws captions and ends dialogs at once; the font link shows
  # Chinese texts.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 800x600 /f >/dev/null 2>&1
  local view
  for view in 32 64; do
    [ "$flavour" = win32 ] && [ $view = 64 ] && continue
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
      /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f /reg:$view >/dev/null 2>&1
  done
  local fontdir=/usr/share/fonts/truetype/wqy
  [ -f "$fontdir/wqy-microhei.ttc" ] && cp "$fontdir/wqy-microhei.ttc" "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
  wineserver -w
  touch "$WINEPREFIX/.ox-ready"
}

ox_wine_setup() {
  export OX_WINE_ROOT=$1
  mkdir -p "$OX_WINE_ROOT"
  OX_WINE_ROOT=$(cd "$OX_WINE_ROOT" && pwd -P)
  # The build folder: the one that holds the prefixes, unless told otherwise.
  export OX_SANDBOX_DIR=${OX_SANDBOX_DIR:-$(dirname "$OX_WINE_ROOT")}
  export TMPDIR="$OX_SANDBOX_DIR/tmp"
  mkdir -p "$TMPDIR"
  ox_start_xvfb
  (
    flock 9
    ox_make_prefix win64
    ox_make_prefix win32
  ) 9>"$OX_WINE_ROOT/.lock"
}

ox_start_wineserver() {
  # Persistent for a while after the last client: one warm server for the whole
  # run, and it goes away by itself when nobody uses the prefix.
  wineserver -p"${OX_WINESERVER_LINGER:-60}"
}

ox_stop_wineserver() {
  wineserver -k 2>/dev/null || true
}
