#!/usr/bin/env bash
# Installer size and silent install time of our format-2 installers against
# NSIS 3 (Debian's makensis) installers of the same files, LZMA solid and
# uncompressed, in one run and one Wine prefix (64-bit):
#   - the real-DLL corpus: the first 320 MB (by name) of the Windows DLLs that
#     Debian's wine32 installs under i386-windows;
#   - the 200 MB / 2,000-file payload of bench/make_tree.py.
# Installs are paired and interleaved, best of OX_BENCH_ROUNDS (3). Prints
# lines "name value unit" with the ratios and writes them to a file that
# make bench appends to bench/results.md. Measured, not asserted.
#   bench/package2-vs-nsis.sh BUILD_WIN BUILD_NATIVE
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/bench-common.sh"
bench_start bench/package2-vs-nsis.sh "$here/build/bench/package2" "$@"
results="${OX_BENCH_PACKAGE2_RESULTS:-$here/build/bench/results-package2.md}"
rounds=${OX_BENCH_ROUNDS:-3}
bench_need_makensis
[ -d "$dll_source" ] || { echo "bench: $dll_source is missing (Debian package wine32)" >&2; exit 1; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# The DLL tree: make_tree.py's script (a tree copy of PackageFiles/payload to
# the destination) over the corpus files.
make_dll_tree() {
  local tree=$1
  rm -rf "$tree"
  python3 "$here/bench/make_tree.py" "$tree" 0 0 "$dest_win"
  copy_dll_corpus "$tree/PackageFiles/payload"
}

# An NSIS script installing the same payload into the same destination.
make_nsi() {  # tree compression out.nsi setup.exe
  cat > "$3" <<EOF
Unicode true
$2
OutFile "$4"
RequestExecutionLevel user
SilentInstall silent
InstallDir "$dest_win"
Section
  SetOutPath "\$INSTDIR"
  File /r "$1/PackageFiles/payload/*.*"
SectionEnd
EOF
}

# run_install SETUP ARGS...: a silent install under the watcher, then the
# destination checked and removed; echoes the elapsed milliseconds, or
# nothing when the install failed or left the wrong bytes.
run_install() {
  local setup=$1; shift
  rm -rf "$dest_dir"
  local out="$work/watch.out"
  wine "$memwatch" "$(winpath "$setup")" "$@" > "$out" 2>/dev/null
  local ms code totals
  ms=$(field "$out" watch_elapsed_ms); code=$(field "$out" watch_exit_code)
  totals=$(dest_totals)
  rm -rf "$dest_dir"
  if [ "$code" = 0 ] && [ "$totals" = "$expect_files $expect_bytes" ]; then echo "$ms"; fi
}

bench_payload() {  # name tree
  local name=$1 tree=$2
  expect_files=$(find "$tree/PackageFiles/payload" -type f | wc -l)
  expect_bytes=$(find "$tree/PackageFiles/payload" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s}')
  say "${name}_payload $expect_bytes bytes(${expect_files}_files)"

  local ours="$work/$name-ox.exe" lzma="$work/$name-nsis-lzma.exe" off="$work/$name-nsis-off.exe" t0
  t0=$(now)
  "$oxpack" build --stub "$stub" --dir "$tree" --out "$ours" > "$work/$name-ox.totals" 2>/dev/null
  say "${name}_ours_pack_s $(elapsed "$t0" "$(now)") s(oxpack_build,default_level)"
  say "${name}_ours_totals $(tr ' ' '_' < "$work/$name-ox.totals") text"
  make_nsi "$tree" 'SetCompressor /SOLID lzma' "$work/$name-lzma.nsi" "$lzma"
  make_nsi "$tree" 'SetCompress off' "$work/$name-off.nsi" "$off"
  t0=$(now); makensis -V1 "$work/$name-lzma.nsi" >/dev/null 2>&1
  say "${name}_nsis_lzma_pack_s $(elapsed "$t0" "$(now)") s"
  t0=$(now); makensis -V1 "$work/$name-off.nsi" >/dev/null 2>&1
  say "${name}_nsis_off_pack_s $(elapsed "$t0" "$(now)") s"

  local s_ours s_lzma s_off
  s_ours=$(size_of "$ours"); s_lzma=$(size_of "$lzma"); s_off=$(size_of "$off")
  say "${name}_size_ours $s_ours bytes"
  say "${name}_size_nsis_lzma_solid $s_lzma bytes"
  say "${name}_size_nsis_off $s_off bytes"
  say "${name}_size_ratio_vs_lzma_solid $(ratio "$s_ours" "$s_lzma" 3) ratio(ours/nsis,goal<=1.1_on_dlls)"
  say "${name}_size_ratio_vs_off $(ratio "$s_ours" "$s_off" 3) ratio(ours/nsis)"

  local t_ours=() t_lzma=() t_off=() i
  for i in $(seq 1 "$rounds"); do
    t_ours+=("$(run_install "$ours" /S)")
    t_lzma+=("$(run_install "$lzma")")
    t_off+=("$(run_install "$off")")
  done
  local b_ours b_lzma b_off
  b_ours=$(min_of "${t_ours[@]}"); b_lzma=$(min_of "${t_lzma[@]}"); b_off=$(min_of "${t_off[@]}")
  say "${name}_install_ms_ours ${b_ours:-failed} ms(best_of_$rounds:$(IFS=,; echo "${t_ours[*]}"))"
  say "${name}_install_ms_nsis_lzma_solid ${b_lzma:-failed} ms(best_of_$rounds:$(IFS=,; echo "${t_lzma[*]}"))"
  say "${name}_install_ms_nsis_off ${b_off:-failed} ms(best_of_$rounds:$(IFS=,; echo "${t_off[*]}"))"
  say "${name}_install_ratio_vs_lzma_solid $(ratio "$b_lzma" "$b_ours" 3) ratio(nsis_time/ours,goal>=1.0_on_dlls)"
  say "${name}_install_ratio_vs_off $(ratio "$b_off" "$b_ours" 3) ratio(nsis_time/ours)"
}

say "machine $(lscpu 2>/dev/null | awk -F: '/Model name/ {gsub(/^ +/, "", $2); print $2; exit}' | tr ' ' '_'),$(nproc)_cores host"
say "wine $(wine --version 2>/dev/null) 64-bit_prefix"
say "makensis $(makensis -VERSION 2>/dev/null) nsis"
say "load_average_at_start $(load_now) runnable"
say "stub_size $(size_of "$stub") bytes"

make_dll_tree "$work/dll"
bench_payload dlls "$work/dll"
rm -rf "$work/random"
python3 "$here/bench/make_tree.py" "$work/random" 2000 100000 "$dest_win"
bench_payload random200mb "$work/random"

{
  echo "# Package format 2 against NSIS"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by bench/package2-vs-nsis.sh from the tree at commit"
  echo "$(git -C "$here" rev-parse --short HEAD 2>/dev/null). Sizes are whole installers; install times are silent"
  echo "installs into the same folder of the same 64-bit prefix, timed from outside, best of $rounds paired rounds."
  echo
  echo '```'
  printf '%s\n' "${lines[@]}"
  echo '```'
} > "$results"
echo "bench: results written to $results"
