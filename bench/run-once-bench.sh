#!/usr/bin/env bash
# Every payload byte written once: the engine (File steps writing straight
# from the package) against a program of ours that writes each file with one
# WriteFile (the floor), and against NSIS 3 installers of the same files
# (stored, and LZMA solid). Paired and interleaved: every round runs each
# installer once, in a rotating order, into the same cleaned destination of
# the same prefix; medians count. Peak private bytes and working set for
# 200 MB and 1.5 GB payloads. Measured, not asserted: nothing fails on a time.
#   bench/run-once-bench.sh BUILD_WIN BUILD_NATIVE
# OX_BENCH_ROUNDS (default 5); OX_BENCH_QUICK=1 leaves out 500 MB and 1.5 GB;
# OX_BENCH_LZMA=0 leaves out the LZMA installers (slow to build);
# OX_BENCH_LARGE_LZMA=1 adds them (and format 2) to the 500 MB case too;
# OX_BENCH_CASES="name ..." runs only those cases; OX_BENCH_LARGEST=0 skips
# the search for the largest payload (packs of 2 GB and more).
# Writes its section of bench/results.md (between its markers).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/bench-common.sh"
bench_start bench/run-once-bench.sh "$here/build/bench-once" "$@"
results="${OX_BENCH_RESULTS:-$here/bench/results.md}"
floor="$build_win/bench/bench_floor.exe"
bench_need "$floor"
rounds=${OX_BENCH_ROUNDS:-5}
quick=${OX_BENCH_QUICK:-0}
lzma=${OX_BENCH_LZMA:-1}
bench_need_makensis

clean_dest() { rm -rf "$dest_dir"; mkdir -p "$(dirname "$dest_dir")"; }
verify_dest() {  # count size
  verify_total "$1" "$(calc "printf \"%.0f\", $1 * $2")"
}
verify_total() {  # count bytes
  [ "$(dest_totals)" = "$1 $2" ]
}
# oxpack with a second format: the engine's stored installers ask for the
# first one, and its default (compressed) format runs against NSIS's LZMA.
if "$oxpack" --help 2>&1 | grep -q -- '--format 1|2'; then
  stored_format=(--format 1); has_format2=1
else
  stored_format=(); has_format2=0
fi

# nsis_build TREE OUT COMPRESSION: one section that writes the payload folder
# into the install folder, silent.
nsis_build() {
  local tree=$1 out=$2 how=$3 nsi="$2.nsi"
  {
    echo 'Unicode true'
    echo 'Name "bench"'
    echo "OutFile \"$out\""
    if [ "$how" = stored ]; then echo 'SetCompress off'; else echo 'SetCompressor /SOLID lzma'; fi
    echo 'SilentInstall silent'
    echo 'RequestExecutionLevel admin'
    echo "InstallDir \"$dest_win\""
    echo 'Section'
    echo '  SetOutPath "$INSTDIR"'
    echo "  File /r \"$tree/PackageFiles/payload/*\""
    echo 'SectionEnd'
  } > "$nsi"
  makensis -V1 "$nsi" > "$out.makensis.log" 2>&1
}

# One run under the watcher: sets r_ms r_ws r_priv r_code.
run_watched() {  # out-file command...
  local out=$1; shift
  wine "$memwatch" "$@" > "$out" 2>/dev/null
  r_ms=$(field "$out" watch_elapsed_ms); r_code=$(field "$out" watch_exit_code)
  r_ws=$(field "$out" watch_peak_working_set_bytes); r_priv=$(field "$out" watch_peak_private_bytes)
}

# bench_case NAME COUNT SIZE ROUNDS WITH_LZMA
# bench_case NAME COUNT SIZE ROUNDS WITH_LZMA [SOURCE_DIR]: COUNT files of SIZE
# bytes made by make_tree.py, or (COUNT 0) the DLLs of SOURCE_DIR.
bench_case() {
  if [ -n "${OX_BENCH_CASES:-}" ] && ! grep -qw -- "$1" <<<"$OX_BENCH_CASES"; then return 0; fi
  local name=$1 count=$2 size=$3 reps=$4 with_lzma=$5 source_dir=${6:-} tree="$work/$1"
  rm -rf "$tree"; mkdir -p "$tree"
  local expect_files expect_bytes
  if [ "$count" = 0 ]; then
    python3 "$here/bench/make_tree.py" "$tree" 0 0 "$dest_win"
    copy_dll_corpus "$tree/PackageFiles/payload" "$source_dir"
    expect_files=$(find "$tree/PackageFiles/payload" -type f | wc -l)
    expect_bytes=$(find "$tree/PackageFiles/payload" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s}')
    count=$expect_files
  else
    python3 "$here/bench/make_tree.py" "$tree" "$count" "$size" "$dest_win"
    expect_files=$count; expect_bytes=$(calc "printf \"%.0f\", $count * $size")
  fi
  local mb; mb=$(calc "printf \"%.1f\", $expect_bytes / 1048576")
  "$oxpack" build --stub "$stub" --dir "$tree" --out "$work/$name-ox.exe" "${stored_format[@]}" >/dev/null 2>"$work/$name.pack.err" ||
    { say "${name}_failed pack"; return 1; }
  local kinds=(engine floor nsis_stored)
  if [ "$with_lzma" = 1 ] && [ "$has_format2" = 1 ]; then
    local t0 t1; t0=$(date +%s.%N)
    "$oxpack" build --stub "$stub" --dir "$tree" --out "$work/$name-ox-f2.exe" >/dev/null 2>>"$work/$name.pack.err" &&
      kinds+=(engine_f2)
    t1=$(date +%s.%N)
    say "${name}_format2_pack_s $(calc "printf \"%.1f\", $t1 - $t0") s(default_level)"
  fi
  if [ "$count" -gt 1 ]; then
    # The same engine made to copy through the work directory (one step that
    # writes into it keeps every entry on disk): the two-write path.
    sed -i 's|<Action name="Insall">|&\n    <File Src="$(srcroot)PackageFiles\\SetupScript.xml" Dest="$(srcroot)copy\\SetupScript.xml"/>|' \
      "$tree/PackageFiles/SetupScript.xml"
    if "$oxpack" build --stub "$stub" --dir "$tree" --out "$work/$name-ox-workdir.exe" "${stored_format[@]}" \
        >/dev/null 2>>"$work/$name.pack.err"; then
      kinds+=(engine_workdir)
    else
      say "${name}_engine_workdir n/a pack_failed"
    fi
    sed -i '/Dest="$(srcroot)copy/d' "$tree/PackageFiles/SetupScript.xml"
  fi
  nsis_build "$tree" "$work/$name-nsis-stored.exe" stored || { say "${name}_failed makensis stored"; return 1; }
  if [ "$with_lzma" = 1 ]; then
    nsis_build "$tree" "$work/$name-nsis-lzma.exe" lzma && kinds+=(nsis_lzma) || say "${name}_nsis_lzma n/a makensis_failed"
  fi
  say "${name}_payload $mb MB(${count}_files)"
  say "${name}_sizes ox_$(stat -c %s "$work/$name-ox.exe"),nsis_stored_$(stat -c %s "$work/$name-nsis-stored.exe")$( [ -f "$work/$name-nsis-lzma.exe" ] && echo ",nsis_lzma_$(stat -c %s "$work/$name-nsis-lzma.exe")")$( [ -f "$work/$name-ox-f2.exe" ] && echo ",ox_format2_$(stat -c %s "$work/$name-ox-f2.exe")") bytes"
  declare -A times=() wss=() privs=()
  local best_log="" best_ms="" rep i k
  for rep in $(seq 1 "$reps"); do
    # Rotate who goes first, so that a warm or cold moment of the machine
    # does not always fall on the same installer.
    local n=${#kinds[@]}
    for i in $(seq 0 $((n - 1))); do
      k=${kinds[$(( (i + rep) % n ))]}
      clean_dest
      case $k in
        engine)
          local log="$work/$name.r$rep.log"; rm -f "$log"
          run_watched "$work/$name.$k.out" "$(winpath "$work/$name-ox.exe")" /S "/LOG=$(winpath "$log")" ;;
        engine_workdir)
          run_watched "$work/$name.$k.out" "$(winpath "$work/$name-ox-workdir.exe")" /S ;;
        engine_f2)
          run_watched "$work/$name.$k.out" "$(winpath "$work/$name-ox-f2.exe")" /S ;;
        floor)
          run_watched "$work/$name.$k.out" "$(winpath "$floor")" "$(winpath "$tree/PackageFiles/payload")" "$dest_win" ;;
        nsis_stored)
          run_watched "$work/$name.$k.out" "$(winpath "$work/$name-nsis-stored.exe")" /S "/D=$dest_win" ;;
        nsis_lzma)
          run_watched "$work/$name.$k.out" "$(winpath "$work/$name-nsis-lzma.exe")" /S "/D=$dest_win" ;;
      esac
      if [ "$r_code" != 0 ] || ! verify_total "$expect_files" "$expect_bytes"; then
        say "${name}_${k}_failed round_${rep}(exit_${r_code:-none})"; continue
      fi
      times[$k]="${times[$k]:-} $r_ms"
      wss[$k]="${wss[$k]:-} ${r_ws:-0}"; privs[$k]="${privs[$k]:-} ${r_priv:-0}"
      if [ "$k" = engine ] && { [ -z "$best_ms" ] || awk -v a="$r_ms" -v b="$best_ms" 'BEGIN {exit !(a < b)}'; }; then
        best_ms=$r_ms; best_log=$log
      fi
    done
  done
  clean_dest
  local engine_ms floor_ms
  # shellcheck disable=SC2086
  engine_ms=$(median ${times[engine]:-}); floor_ms=$(median ${times[floor]:-})
  for k in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    say "${name}_${k}_ms $(median ${times[$k]:-}) ms(median_of_${reps}:$(echo ${times[$k]:-} | tr ' ' ','))"
  done
  say "${name}_engine_over_floor $(ratio "$engine_ms" "$floor_ms") ratio(engine/one-write_floor,goal<=1.25)"
  # shellcheck disable=SC2086
  [ -n "${times[engine_workdir]:-}" ] && say "${name}_engine_workdir_over_engine $(ratio "$(median ${times[engine_workdir]})" "$engine_ms") ratio(two_writes/one_write)"
  for k in nsis_stored nsis_lzma; do
    # shellcheck disable=SC2086
    [ -n "${times[$k]:-}" ] && say "${name}_${k}_over_engine $(ratio "$(median ${times[$k]})" "$engine_ms") ratio(nsis/engine_stored,goal>=1.0)"
  done
  # shellcheck disable=SC2086
  [ -n "${times[nsis_lzma]:-}" ] && [ -n "${times[engine_f2]:-}" ] &&
    say "${name}_nsis_lzma_over_engine_format2 $(ratio "$(median ${times[nsis_lzma]})" "$(median ${times[engine_f2]})") ratio(nsis_lzma/engine_format2,goal>=1.0)"
  for k in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    say "${name}_${k}_peak $(mib "$(max_of ${privs[$k]:-})") MB_private,$(mib "$(max_of ${wss[$k]:-})") MB_working_set"
  done
  local prep list_end end
  prep=$(log_time "$best_log" "preparation:"); list_end=$(log_time "$best_log" 'list "Insall" ended')
  end=$(log_time "$best_log" "exit code:")
  if [ -n "$prep" ] && [ -n "$list_end" ] && [ -n "$end" ]; then
    say "${name}_engine_split preparation_${prep}s,main_list_$(calc "printf \"%.3f\", $list_end - $prep")s,cleanup_$(calc "printf \"%.3f\", $end - $list_end")s,process_start_and_exit_$(calc "printf \"%.3f\", $best_ms / 1000 - $end")s (best_engine_run)"
  fi
  rm -rf "$tree" "$work/$name"-*.exe "$work/$name"-*.nsi "$work/$name".*.out "$work/$name".r*.log
}

# try_engine_only MB: one file of MB megabytes, installed once by the engine.
try_engine_only() {
  local mb=$1 name="largest_$1mb" tree="$work/largest" bytes=$(( $1 * 1048576 ))
  local free; free=$(df -Pk "$work" | awk 'NR == 2 {printf "%.0f", $4 / 1048576}')
  if [ "$free" -lt $(( mb * 3 / 1024 + 2 )) ]; then say "${name} skipped free_disk_${free}GB"; return 1; fi
  rm -rf "$tree"; mkdir -p "$tree"
  python3 "$here/bench/make_tree.py" "$tree" 1 "$bytes" "$dest_win"
  if ! "$oxpack" build --stub "$stub" --dir "$tree" --out "$work/$name-ox.exe" >/dev/null 2>"$work/$name.pack.err"; then
    say "${name}_installs no pack:$(head -c 120 "$work/$name.pack.err" | tr ' \n' '__')"; rm -rf "$tree"; return 1
  fi
  rm -rf "$tree"
  clean_dest
  run_watched "$work/$name.out" "$(winpath "$work/$name-ox.exe")" /S
  local ok=1
  if [ "$r_code" = 0 ] && verify_dest 1 "$bytes"; then
    say "${name}_installs yes $(calc "printf \"%.1f\", $r_ms / 1000")s,$(mib "$r_priv")MB_private,$(mib "$r_ws")MB_working_set"
    ok=0
  else
    say "${name}_installs no exit_code_${r_code:-none}"
  fi
  clean_dest
  rm -f "$work/$name-ox.exe" "$work/$name.out"
  return $ok
}

say "machine $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //; s/ \+/_/g'),$(nproc)_cores,$(free -g | awk '/Mem:/ {print $2}')GB_RAM host"
say "wine $(wine --version 2>/dev/null) 64-bit_prefix; $(makensis -VERSION 2>/dev/null | head -1 | sed 's/^/makensis_/')"
say "load_average_at_start $(load_now) runnable"
bench_case small_2000x10kb 2000 10240 "$rounds" "$lzma"
bench_case medium_2000x100kb 2000 102400 "$rounds" "$lzma"
if [ "$has_format2" = 1 ] && [ -d "$dll_source" ]; then
  # Real DLLs: the first 320 MB (by name) of the Windows DLLs of Debian's wine32.
  bench_case corpus_dlls 0 0 "$rounds" "$lzma" "$dll_source"
fi
if [ "$quick" != 1 ]; then
  bench_case large_1x500mb 1 524288000 5 "${OX_BENCH_LARGE_LZMA:-0}"
  # Memory at 1.5 GB (NSIS's own limit is 2 GB).
  bench_case huge_1x1536mb 1 1610612736 "${OX_BENCH_HUGE_ROUNDS:-3}" 0
  # The largest payload the 32-bit engine installs: one file, the engine alone.
  largest=none
  [ "${OX_BENCH_LARGEST:-1}" = 1 ] || largest=skipped
  for mb in 2048 3072 3900; do
    [ "$largest" = skipped ] && break
    if try_engine_only "$mb"; then largest=$mb; else break; fi
  done
  say "largest_payload_32bit_engine ${largest} MB(tried_2048,3072,3900;1536_above)"
fi
say "load_average_at_end $(load_now) runnable"

section=$(
  echo "<!-- once-bench: begin -->"
  echo "## Every byte written once (bench/run-once-bench.sh)"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') at commit $(git -C "$here" rev-parse --short HEAD 2>/dev/null)."
  echo "Times are whole processes timed from outside (start to exit), medians of paired, interleaved rounds."
  echo
  echo '```'
  printf '%s\n' "${lines[@]}"
  echo '```'
  echo "<!-- once-bench: end -->"
)
if [ -f "$results" ] && grep -q '<!-- once-bench: begin -->' "$results"; then
  python3 - "$results" "$section" <<'PY'
import sys
path, section = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
start = text.index("<!-- once-bench: begin -->")
end = text.index("<!-- once-bench: end -->") + len("<!-- once-bench: end -->")
open(path, "w", encoding="utf-8").write(text[:start] + section + text[end:])
PY
else
  printf '\n%s\n' "$section" >> "$results"
fi
echo "bench: results written to $results"
