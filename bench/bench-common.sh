# Sourced by the bench scripts: their arguments, the tools they need, the
# 64-bit Wine prefix they all measure in, and the small helpers every one of
# them prints its "name value unit" lines with.
#   here=$(cd "$(dirname "$0")/.." && pwd)
#   . "$here/bench/bench-common.sh"
#   bench_start bench/NAME.sh WORK_DIR "$@"    # sets build_win build_native work
#                                              # oxpack stub memwatch; starts Wine
#   bench_need FILE...                         # exits when a built file is missing

# bench_start SCRIPT WORK BUILD_WIN BUILD_NATIVE
bench_start() {
  local script=$1 dir=$2; shift 2
  if [ $# -lt 2 ]; then echo "usage: $script BUILD_WIN BUILD_NATIVE" >&2; exit 2; fi
  build_win=$1; build_native=$2; work=$dir
  oxpack="$build_native/tools/oxpack/oxpack"
  stub="$build_win/app/OxSetupNew.exe"
  memwatch="$build_win/bench/bench_memwatch.exe"
  bench_need "$oxpack" "$stub" "$memwatch"
  mkdir -p "$work"
  . "$here/tests/wine-env.sh"
  ox_wine_setup "$here/build/wine"
  ox_use_prefix win64
  ox_start_wineserver
  export LC_ALL=en_US.UTF-8
  # Every benchmark installs into the same folder of the prefix.
  dest_dir="$WINEPREFIX/drive_c/oxbench/dest"
  dest_win='C:\oxbench\dest'
}

bench_need() {
  local f
  for f in "$@"; do
    if [ ! -f "$f" ]; then echo "bench: $f is missing (build first)" >&2; exit 1; fi
  done
}

bench_need_makensis() {
  command -v makensis >/dev/null || { echo "bench: makensis is missing (scripts/bootstrap.sh installs nsis)" >&2; exit 1; }
}

# The files below the destination and their bytes: "count bytes".
dest_totals() {
  local files bytes
  files=$(find "$dest_dir" -type f 2>/dev/null | wc -l)
  bytes=$(find "$dest_dir" -type f -printf '%s\n' 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}')
  echo "$files $bytes"
}

lines=()
say() { echo "$*"; lines+=("$*"); }
winpath() { winepath -w "$1" 2>/dev/null; }
# A "key value" line of bench_memwatch's output.
field() { tr -d '\r' < "$1" 2>/dev/null | awk -v k="$2" '$1 == k {print $2; exit}'; }
# The engine's own split, from the install log's timestamps ("[ seconds ] text").
log_time() { tr -d '\r' < "$1" 2>/dev/null | grep -m1 -F "$2" | sed -E 's/^[^[]*\[ *([0-9]+\.[0-9]+)\].*/\1/'; }
calc() { awk "BEGIN { $1 }"; }
# ratio A B [DIGITS]: A / B, or n/a when either is missing.
ratio() { awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { if (a != "" && b != "" && b > 0) printf "%.*f", d, a / b; else print "n/a" }'; }
mib() { awk -v b="$1" 'BEGIN { if (b == "") print "n/a"; else printf "%.1f", b / 1048576 }'; }
now() { date +%s.%N; }
min_of() { printf '%s\n' "$@" | awk 'NF && ($1 < m || m == "") {m = $1} END {print m}'; }
max_of() { printf '%s\n' "$@" | awk 'NF && ($1 > m || m == "") {m = $1} END {print m}'; }
median() { printf '%s\n' "$@" | awk 'NF' | sort -g | awk '{v[NR] = $1} END {if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
size_of() { stat -c %s "$1" 2>/dev/null; }
load_now() { cut -d' ' -f1 /proc/loadavg; }

# copy_dll_corpus DIR [SOURCE]: the first OX_BENCH_DLL_BYTES (320 MB) by name
# of the Windows DLLs of Debian's wine32 (OX_BENCH_DLL_DIR), copied into DIR.
dll_source=${OX_BENCH_DLL_DIR:-/usr/lib/i386-linux-gnu/wine/i386-windows}
dll_bytes=${OX_BENCH_DLL_BYTES:-320000000}
copy_dll_corpus() {
  mkdir -p "$1"
  ls "${2:-$dll_source}"/*.dll | sort | awk -v limit="$dll_bytes" '
    { cmd = "stat -c %s \"" $0 "\""; cmd | getline s; close(cmd); if (total >= limit) exit; print; total += s }' |
    xargs -d '\n' cp -t "$1"
}
