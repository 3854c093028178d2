#!/usr/bin/env bash
# make bench: what an install costs under the 64-bit Wine prefix, against the
# platform's own floor measured in the same run. Benchmarks are measured, not
# asserted: nothing here fails on a time.
#   bench/run-bench.sh BUILD_WIN BUILD_NATIVE
# Every figure is a line "name value unit"; the run's lines go to
# bench/results.md with the machine they were measured on.
# OX_BENCH_QUICK=1 skips the payloads of 500 MB and more (a short check of the
# scripts themselves).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/bench-common.sh"
bench_start bench/run-bench.sh "$here/build/bench" "$@"
results="${OX_BENCH_RESULTS:-$here/bench/results.md}"
baseline="$build_win/bench/bench_baseline.exe"
quick=${OX_BENCH_QUICK:-0}
bench_need "$baseline"
free_disk_gb() { df -Pk "$work" | awk 'NR == 2 {printf "%.1f", $4 / 1048576}'; }

work1_dir="$WINEPREFIX/drive_c/oxbench/work1"
# The run's own work directory, named by its log (other runs share the prefix,
# so a count of work directories would mislead).
work_dir_of() {
  local dir; dir=$(tr -d '\r' < "$1" 2>/dev/null | grep -m1 -F 'work directory:' | sed -E 's/.*work directory: [A-Za-z]:\\//')
  [ -n "$dir" ] && echo "$WINEPREFIX/drive_c/$(echo "$dir" | sed 's#\\#/#g')"
}
clean_targets() { rm -rf "$dest_dir" "$WINEPREFIX/drive_c/oxbench/work" "$work1_dir"; }

# The installed tree must hold every byte, or a fast run means nothing.
verify_dest() {  # count size
  [ "$(dest_totals)" = "$1 $(calc "printf \"%.0f\", $1 * $2")" ]
}

# engine_run NAME SETUP TAG: one silent install under the watcher; sets the
# globals e_ms e_code e_ws e_priv e_virt e_log e_err.
engine_run() {
  local name=$1 setup=$2 tag=$3
  e_log="$work/$name.$tag.log"; local out="$work/$name.$tag.engine"
  rm -f "$e_log"
  wine "$memwatch" "$(winpath "$setup")" /S "/LOG=$(winpath "$e_log")" > "$out" 2> "$out.err"
  e_ms=$(field "$out" watch_elapsed_ms); e_code=$(field "$out" watch_exit_code)
  e_ws=$(field "$out" watch_peak_working_set_bytes); e_priv=$(field "$out" watch_peak_private_bytes)
  e_virt=$(field "$out" watch_peak_virtual_bytes); e_err=$(field "$out" watch_start_error)
}

# baseline_run TREE: the WriteFile/CopyFileW floor of a whole install, timed from
# outside like the engine, so both pay a process start; sets b_ms.
baseline_run() {
  local tree=$1 out="$work/baseline.out"
  wine "$memwatch" "$baseline" "$(winpath "$tree/PackageFiles/payload")" 'C:\oxbench\work' "$dest_win" > "$out" 2>/dev/null
  if [ "$(field "$out" watch_exit_code)" = 0 ]; then b_ms=$(field "$out" watch_elapsed_ms); else b_ms=""; fi
  b_parts="write_$(field "$out" write_ms)ms,copy_$(field "$out" copy_ms)ms,remove_$(field "$out" remove_ms)ms"
}

# pack_case NAME COUNT SIZE: a generated package tree and its installer.
pack_case() {
  local name=$1 count=$2 size=$3 tree="$work/$1" setup="$work/$1-setup.exe"
  rm -rf "$tree" "$setup"; mkdir -p "$tree"
  python3 "$here/bench/make_tree.py" "$tree" "$count" "$size" "$dest_win"
  local t0 t1
  t0=$(now)
  if ! "$oxpack" build --stub "$stub" --dir "$tree" --out "$setup" >/dev/null 2>"$work/$name.pack.err"; then
    say "${name}_failed pack: $(head -c 200 "$work/$name.pack.err" | tr '\n' ' ')"; return 1
  fi
  t1=$(now)
  say "${name}_pack_s $(calc "printf \"%.2f\", $t1 - $t0") s"
  say "${name}_setup_size $(stat -c %s "$setup") bytes"
}

# install_case NAME COUNT SIZE REPS: packs, then REPS rounds of the baseline
# and a silent install (alternating, the best of each counts, the warm cache
# serving both alike); prints the ratio, the split, the growth units and the
# memory. Sets c_ms (the engine's best) for the growth lines.
install_case() {
  local name=$1 count=$2 size=$3 reps=$4 tree="$work/$1" setup="$work/$1-setup.exe"
  c_ms=""
  pack_case "$name" "$count" "$size" || return 1
  local engine_times=() base_times=() base_parts="" best_log="" best_ms="" ws=0 priv=0 virt=0 rep left
  for rep in $(seq 1 "$reps"); do
    clean_targets
    baseline_run "$tree"
    if [ -n "$b_ms" ]; then
      base_times+=("$b_ms")
      [ "$(min_of "${base_times[@]}")" = "$b_ms" ] && base_parts=$b_parts
    fi
    clean_targets
    engine_run "$name" "$setup" "r$rep"
    left=$(work_dir_of "$e_log")
    if [ "$e_code" != 0 ]; then
      say "${name}_failed engine exit code ${e_code:-none} (start error ${e_err:-none})"; return 1
    fi
    if ! verify_dest "$count" "$size"; then say "${name}_failed the installed tree is incomplete"; return 1; fi
    if [ -z "$left" ]; then say "${name}_failed the log names no work directory"; return 1; fi
    if [ -e "$left" ]; then say "${name}_failed the work directory was left behind"; rm -rf "$left"; return 1; fi
    engine_times+=("$e_ms")
    if [ -z "$best_ms" ] || awk -v a="$e_ms" -v b="$best_ms" 'BEGIN {exit !(a < b)}'; then best_ms=$e_ms; best_log=$e_log; fi
    [ "${e_ws:-0}" -gt "$ws" ] && ws=$e_ws
    [ "${e_priv:-0}" -gt "$priv" ] && priv=$e_priv
    [ "${e_virt:-0}" -gt "$virt" ] && virt=$e_virt
  done
  clean_targets
  local base_ms; base_ms=$(min_of "${base_times[@]}")
  c_ms=$best_ms
  local mb; mb=$(calc "printf \"%.3f\", $count * $size / 1048576")
  say "${name}_payload $mb MB(${count}_files)"
  say "${name}_engine_ms $best_ms ms(best_of_$reps:$(echo "${engine_times[*]}" | tr ' ' ','))"
  say "${name}_baseline_ms ${base_ms:-n/a} ms(best_of_$reps:$(echo "${base_times[*]}" | tr ' ' ','))"
  say "${name}_baseline_split ${base_parts:-n/a} ms(best_run,inside_the_process)"
  say "${name}_speed_ratio $(ratio "$base_ms" "$best_ms") ratio(baseline_time/engine_time,target>=0.8)"
  say "${name}_engine_ms_per_file $(calc "printf \"%.3f\", $best_ms / $count") ms"
  say "${name}_engine_ms_per_mb $(calc "printf \"%.2f\", $best_ms / $mb") ms"
  say "${name}_engine_mb_per_s $(calc "printf \"%.1f\", $mb / ($best_ms / 1000)") MB/s"
  say "${name}_baseline_mb_per_s $(calc "printf \"%.1f\", $mb / (${base_ms:-0} / 1000 + 1e-9)") MB/s"
  local prep list_end end
  prep=$(log_time "$best_log" "preparation:"); list_end=$(log_time "$best_log" 'list "Insall" ended')
  end=$(log_time "$best_log" "exit code:")
  if [ -n "$prep" ] && [ -n "$list_end" ] && [ -n "$end" ]; then
    # The log opens once the process runs and closes before it ends: the rest
    # of the watched time is the process's own start and exit.
    say "${name}_split_preparation_s $prep s(resource_copy,listing,extraction,script)"
    say "${name}_split_main_list_s $(calc "printf \"%.3f\", $list_end - $prep") s"
    say "${name}_split_cleanup_s $(calc "printf \"%.3f\", $end - $list_end") s(finish_list,work_directory_removal)"
    say "${name}_split_process_start_exit_s $(calc "printf \"%.3f\", $best_ms / 1000 - $end") s"
    split_prep=$prep
  else
    say "${name}_split n/a no_timestamps_in_the_log"
    split_prep=""
  fi
  say "${name}_engine_peak_working_set $(mib "$ws") MB($(ratio "$ws" "$(calc "printf \"%.0f\", $count * $size")")x_payload)"
  say "${name}_engine_peak_private $(mib "$priv") MB($(ratio "$priv" "$(calc "printf \"%.0f\", $count * $size")")x_payload)"
  say "${name}_engine_peak_virtual $(mib "$virt") MB(includes_wine_reservations)"
}

# try_payload MB: can the 32-bit engine install one file of MB megabytes?
# Says how it ends: the exit code, the start error, the log's failure line.
try_payload() {
  local mb=$1 name="largest_$1mb" bytes=$(( $1 * 1048576 )) setup="$work/largest_$1mb-setup.exe"
  local need; need=$(calc "printf \"%.1f\", $mb * 4 / 1024 + 0.5")
  local free; free=$(free_disk_gb)
  say "${name}_free_disk $free GB(need_about_$need)"
  if awk -v f="$free" -v n="$need" 'BEGIN {exit !(f < n)}'; then
    say "${name}_skipped not_enough_free_disk"; return 2
  fi
  pack_case "$name" 1 "$bytes" || { rm -rf "$work/$name"; return 1; }
  rm -rf "$work/$name"      # the tree is in the installer now
  local result=1 variant
  for variant in plain laa; do
    local exe=$setup
    if [ $variant = laa ]; then
      # The same installer with the large-address-aware bit set, to show what
      # the flag would buy; only when the plain one failed.
      [ $result = 0 ] && break
      exe="$work/$name-laa-setup.exe"
      python3 "$here/bench/pe_flags.py" set-laa "$setup" "$exe" || break
    fi
    clean_targets
    engine_run "$name" "$exe" $variant
    local how="exit_code_${e_code:-none}"
    [ -n "$e_err" ] && how="process_did_not_start_error_$e_err"
    local fail; fail=$(tr -d '\r' < "$e_log" 2>/dev/null | grep -m1 -E 'FAILED|failed' | sed -E 's/^[^]]*\] *//; s/ /_/g')
    if [ "$e_code" = 0 ] && verify_dest 1 "$bytes"; then
      [ $variant = plain ] && result=0
      say "${name}_${variant}_installs yes exit_code_0(ws_$(mib "$e_ws")MB,private_$(mib "$e_priv")MB,$(calc "printf \"%.1f\", $e_ms / 1000")s)"
    else
      say "${name}_${variant}_installs no ${how}${fail:+,log:$fail}"
    fi
    rm -f "$work/$name-laa-setup.exe"
  done
  clean_targets
  rm -f "$setup"
  return $result
}

say "machine $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //; s/ \+/_/g'),$(nproc)_cores,$(free -g | awk '/Mem:/ {print $2}')GB_RAM host"
say "wine $(wine --version 2>/dev/null) 64-bit_prefix"
say "free_disk $(free_disk_gb) GB"
# Other work on the machine slows both sides of a ratio alike, but not always
# evenly: the load is part of the record.
say "load_average_at_start $(load_now) runnable"

# 1. Throughput: 200 MB in 2,000 files, against the floor.
install_case throughput_200mb_2000files 2000 104858 3
tp_ms=$c_ms; tp_prep=${split_prep:-}
tree="$work/throughput_200mb_2000files"
if [ -d "$tree" ]; then
  # Extraction alone (issue of the package reader): the engine's preparation,
  # which is extraction plus the resource copy, listing and script, against
  # one plain write of the same bytes into fresh files (both timed inside).
  floors=()
  for rep in 1 2 3; do
    rm -rf "$work1_dir"
    wine "$baseline" "$(winpath "$tree/PackageFiles/payload")" 'C:\oxbench\work1' 'C:\oxbench\unused' --once \
      > "$work/once.base" 2>/dev/null
    floors+=("$(field "$work/once.base" elapsed_ms)")
  done
  floor_ms=$(min_of "${floors[@]}")
  say "extraction_floor_writefile_ms $floor_ms ms(best_of_3)"
  if [ -n "$tp_prep" ]; then
    say "extraction_engine_preparation_ms $(calc "printf \"%.1f\", $tp_prep * 1000") ms(best_engine_run)"
    say "extraction_ratio $(ratio "$floor_ms" "$(calc "printf \"%.1f\", $tp_prep * 1000")") ratio(floor/preparation,a_lower_bound_for_extraction_alone,target>=0.8)"
  fi
  # Packing against tar of the same tree, each written beside the tree.
  tars=(); packs=()
  for rep in 1 2 3; do
    rm -f "$work/tree.tar" "$work/tree.oxc"
    t0=$(now); tar cf "$work/tree.tar" -C "$tree" . ; t1=$(now); tars+=("$(calc "printf \"%.3f\", $t1 - $t0")")
    t0=$(now); "$oxpack" pack --dir "$tree" --out "$work/tree.oxc" >/dev/null 2>&1; t1=$(now)
    packs+=("$(calc "printf \"%.3f\", $t1 - $t0")")
  done
  tar_s=$(min_of "${tars[@]}"); pack_s=$(min_of "${packs[@]}")
  say "pack_tar_s $tar_s s(best_of_3)"
  say "pack_oxpack_s $pack_s s(best_of_3)"
  say "pack_vs_tar_ratio $(ratio "$tar_s" "$pack_s") ratio(tar_time/oxpack_time,target>=0.8)"
  rm -f "$work/tree.tar" "$work/tree.oxc"
fi
rm -rf "$tree" "$work/throughput_200mb_2000files-setup.exe"

# What single file-system calls cost here: the engine's per-file time read as
# a count of calls.
if [ -f "$build_win/bench/bench_calls.exe" ]; then
  while read -r line; do [ -n "$line" ] && say "$line"; done \
    < <(wine "$build_win/bench/bench_calls.exe" 'C:\oxbench\calls' 2000 2>/dev/null | tr -d '\r')
fi

# The engine's tree helpers against the plain calls, on the same tree.
if [ -f "$build_win/bench/bench_helpers.exe" ]; then
  while read -r line; do [ -n "$line" ] && say "$line"; done \
    < <(wine "$build_win/bench/bench_helpers.exe" 'C:\oxbench\helpers' 2000 2>/dev/null | tr -d '\r')
fi

# 2. Growth: the per-file cost at 2,000, 8,000 and 20,000 files of 10 KB, the
# per-MB cost at 50, 200 and 500 MB in one file. The smaller cases carry the
# fixed cost of a run (process start, script, clean-up) over fewer units, so
# averages per unit flatter the larger cases; the slopes between the sizes are
# the fair measure, and the second slope over the first is near 1 for linear
# growth and well above 1 for anything worse.
growth_lines() {
  local what=$1 unit=$2 n_a=$3 t_a=$4 n_b=$5 t_b=$6 n_c=$7 t_c=$8
  [ -n "$t_a" ] && [ -n "$t_b" ] && [ -n "$t_c" ] || { say "growth_${what} n/a a_case_failed"; return 0; }
  local first second
  first=$(calc "printf \"%.3f\", ($t_b - $t_a) / ($n_b - $n_a)")
  second=$(calc "printf \"%.3f\", ($t_c - $t_b) / ($n_c - $n_b)")
  say "growth_${what}_ms_per_${unit}_added_${n_a}_to_${n_b} $first ms"
  say "growth_${what}_ms_per_${unit}_added_${n_b}_to_${n_c} $second ms"
  say "growth_${what}_fixed_cost_ms $(calc "printf \"%.0f\", $t_a - $first * $n_a") ms(intercept)"
  say "growth_${what}_slope_ratio $(ratio "$second" "$first") ratio(second_slope/first,1=linear)"
}
small=()
for n in 2000 8000 20000; do
  reps=2; [ $n = 8000 ] && reps=1
  install_case "small_files_${n}x10kb" "$n" 10240 "$reps"; small+=("$c_ms")
  rm -rf "$work/small_files_${n}x10kb" "$work/small_files_${n}x10kb-setup.exe"
done
small_b=${small[2]}
growth_lines files file 2000 "${small[0]}" 8000 "${small[1]}" 20000 "${small[2]}"
if [ "$quick" != 1 ]; then
  large=()
  for mb in 50 200 500; do
    install_case "large_file_${mb}mb" 1 $((mb * 1048576)) 3; large+=("$c_ms")
    rm -rf "$work/large_file_${mb}mb" "$work/large_file_${mb}mb-setup.exe"
  done
  growth_lines large_file mb 50 "${large[0]}" 200 "${large[1]}" 500 "${large[2]}"
fi
if [ -n "$tp_ms" ] && [ -n "$small_b" ]; then
  say "growth_per_mb_20000x10kb_vs_2000x100kb $(ratio "$(calc "print $small_b / 195.3125")" "$(calc "print $tp_ms / 200")") ratio(cost_of_small_files)"
fi

# 3. Memory against the payload (the 500 MB figure is the large-file case
# above), and the largest payload a 32-bit engine installs here.
install_case memory_100mb 1 104857600 1
rm -rf "$work/memory_100mb" "$work/memory_100mb-setup.exe"
say "stub_large_address_aware $(python3 "$here/bench/pe_flags.py" laa "$stub") flag(1=set)"
if [ "$quick" != 1 ]; then
  # Every size is tried, also past the first failure: the larger tries show
  # how the failure looks, and what the large-address bit changes.
  largest=none
  for mb in 500 1024 1536; do
    try_payload "$mb" && largest="${mb}"
  done
  say "largest_payload_32bit_engine $largest MB(tried_500,1024,1536)"
fi

# 4. Script: a generated script of about 1 MB with 10,000 references.
if [ -f "$build_win/bench/bench_script.exe" ]; then
  while read -r line; do [ -n "$line" ] && say "$line"; done \
    < <(wine "$build_win/bench/bench_script.exe" 2>/dev/null | tr -d '\r')
else
  say "script n/a bench_script_not_built"
fi

# 5. Size of the stub, and what makes it up.
say "stub_size $(stat -c %s "$stub") bytes(target<=307200)"
map="$build_win/app/OxSetupNew.map"
if [ -f "$map" ]; then
  while read -r line; do say "$line"; done < <(python3 "$here/bench/map_summary.py" "$map" 15)
fi
say "load_average_at_end $(load_now) runnable"
# The prefix's wineserver is shared with everyone else's runs: it stays up.

{
  echo "# Benchmark results"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),"
  echo "$(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB RAM, $(uname -sr), $(df -PT "$work" | awk 'NR == 2 {print $2}') disk,"
  echo "$(wine --version 2>/dev/null), 64-bit prefix; the stub as built by the Release configuration from"
  echo "the tree at commit $(git -C "$here" rev-parse --short HEAD 2>/dev/null)$(git -C "$here" diff --quiet HEAD -- . ':(exclude)bench/results.md' 2>/dev/null || echo ' with uncommitted changes'); the stub itself was built $(date -u -r "$stub" '+%Y-%m-%d %H:%M UTC')."
  echo "Each line: name value unit. Speed ratios are the floor's time over the engine's (higher is better);"
  echo "growth lines are slopes (the cost of the units added between two sizes); their ratio is 1 for linear growth."
  echo "The payload is written and read through the page cache (the machine has the RAM for it), so the"
  echo "times are those of the file-system calls, not of the disk."
  echo
  echo '```'
  printf '%s\n' "${lines[@]}"
  echo '```'
} > "$results"
echo "bench: results written to $results"

# Format 2 against NSIS: sizes and install times, appended to the results.
OX_BENCH_PACKAGE2_RESULTS="$work/package2.md" bash "$here/bench/package2-vs-nsis.sh" "$build_win" "$build_native" &&
  { echo; sed 's/^# /## /' "$work/package2.md"; } >> "$results"
