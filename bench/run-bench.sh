#!/usr/bin/env bash
# make bench: what an install costs under the 64-bit Wine prefix, against the
# platform's own floor measured in the same run. Benchmarks are measured, not
# asserted: nothing here fails on a time.
#   bench/run-bench.sh BUILD_WIN BUILD_NATIVE
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_win=$1; build_native=$2
work="$here/build/bench"
results="$here/bench/results.md"
oxpack="$build_native/tools/oxpack/oxpack"
stub="$build_win/app/OxSetupNew.exe"
memwatch="$build_win/bench/bench_memwatch.exe"
baseline="$build_win/bench/bench_baseline.exe"
mkdir -p "$work"
. "$here/tests/wine-env.sh"
ox_wine_setup "$here/build/wine"
ox_use_prefix win64
ox_start_wineserver
export LC_ALL=en_US.UTF-8

lines=()
say() { echo "$*"; lines+=("$*"); }
winpath() { echo "Z:$(echo "$1" | sed 's#/#\\#g')"; }
field() { tr -d '\r' < "$1" | awk -v k="$2" '$1 == k {print $2}'; }
# The engine's own split, from the install log's timestamps.
log_time() { tr -d '\r' < "$1" | grep -m1 "$2" | sed -E 's/^\[ *([0-9]+\.[0-9]+)\].*/\1/'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
free_disk() { df -Pk "$work" | awk 'NR == 2 {printf "%.1f", $4 / 1048576}'; }

dest_dir="$WINEPREFIX/drive_c/oxbench/dest"
dest_win='C:\oxbench\dest'

# install NAME COUNT SIZE: packs, installs silently, measures; then the baseline.
install_case() {
  local name=$1 count=$2 size=$3 tree="$work/$1" setup="$work/$1-setup.exe" log="$work/$1.log"
  rm -rf "$tree" "$dest_dir"; mkdir -p "$tree"
  python3 "$here/bench/make_tree.py" "$tree" "$count" "$size" "$dest_win"
  local t0 t1
  t0=$(date +%s.%N)
  if ! "$oxpack" build --stub "$stub" --dir "$tree" --out "$setup" >/dev/null 2>"$work/$name.pack.err"; then
    say "${name}_failed pack $(head -c 200 "$work/$name.pack.err" | tr '\n' ' ')"; return 1
  fi
  t1=$(date +%s.%N)
  say "${name}_pack_s $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", b - a}') s"
  wine "$memwatch" "$(winpath "$setup")" /S "/LOG=$(winpath "$log")" > "$work/$name.engine" 2>/dev/null
  local engine_ms code ws priv
  engine_ms=$(field "$work/$name.engine" elapsed_ms); code=$(field "$work/$name.engine" exit_code)
  ws=$(field "$work/$name.engine" peak_working_set_bytes); priv=$(field "$work/$name.engine" peak_private_bytes)
  say "${name}_engine_exit_code $code code"
  say "${name}_engine_ms $engine_ms ms"
  say "${name}_engine_peak_working_set $(awk -v b="$ws" 'BEGIN {printf "%.1f", b / 1048576}') MB"
  say "${name}_engine_peak_private $(awk -v b="$priv" 'BEGIN {printf "%.1f", b / 1048576}') MB"
  local prep list_end end
  prep=$(log_time "$log" "preparation:"); list_end=$(log_time "$log" 'list "Insall" ended'); end=$(log_time "$log" "exit code:")
  if [ -n "$prep" ] && [ -n "$list_end" ] && [ -n "$end" ]; then
    say "${name}_split_preparation_s $prep s"
    say "${name}_split_main_list_s $(awk -v a="$prep" -v b="$list_end" 'BEGIN {printf "%.3f", b - a}') s"
    say "${name}_split_cleanup_s $(awk -v a="$list_end" -v b="$end" 'BEGIN {printf "%.3f", b - a}') s"
  fi
  rm -rf "$dest_dir"
  wine "$baseline" "$(winpath "$tree/PackageFiles/payload")" 'C:\oxbench\work' "$dest_win" > "$work/$name.base" 2>/dev/null
  local base_ms; base_ms=$(field "$work/$name.base" elapsed_ms)
  say "${name}_baseline_ms $base_ms ms"
  say "${name}_speed_ratio $(ratio "$base_ms" "$engine_ms") ratio(target>=0.8)"
  local mb; mb=$(awk -v c="$count" -v s="$size" 'BEGIN {printf "%.3f", c * s / 1048576}')
  say "${name}_engine_ms_per_file $(awk -v t="$engine_ms" -v c="$count" 'BEGIN {printf "%.3f", t / c}') ms"
  say "${name}_engine_ms_per_mb $(awk -v t="$engine_ms" -v m="$mb" 'BEGIN {printf "%.2f", t / m}') ms"
  rm -rf "$dest_dir"
}

if [ ! -x "$oxpack" ] || [ ! -f "$stub" ]; then
  echo "bench: the packer or the stub is missing (build first)"; exit 1
fi

say "machine $(nproc)cores_$(free -g | awk '/Mem:/ {print $2}')GB host"
say "free_disk $(free_disk) GB"

# 1. throughput: 200 MB in 2,000 files
install_case throughput_200mb_2000files 2000 104858
# extraction alone against one plain write of the same bytes
tree="$work/throughput_200mb_2000files"
wine "$baseline" "$(winpath "$tree/PackageFiles/payload")" 'C:\oxbench\work1' 'C:\oxbench\unused' --once > "$work/once.base" 2>/dev/null
say "extraction_floor_writefile_ms $(field "$work/once.base" elapsed_ms) ms"
# packing against tar of the same tree
t0=$(date +%s.%N); tar cf "$work/tree.tar" -C "$tree" . ; t1=$(date +%s.%N)
tar_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}')
t0=$(date +%s.%N); "$oxpack" pack --dir "$tree" --out "$work/tree.oxc" >/dev/null 2>&1; t1=$(date +%s.%N)
pack_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}')
say "pack_vs_tar_ratio $(ratio "$tar_s" "$pack_s") ratio(target>=0.8)"
rm -f "$work/tree.tar" "$work/tree.oxc"
rm -rf "$work/throughput_200mb_2000files"

# 2. growth: many small files, one large file
install_case small_files_20000x10kb 20000 10240
rm -rf "$work/small_files_20000x10kb"
install_case large_file_500mb 1 524288000
rm -rf "$work/large_file_500mb"

# 3. memory against payload, and the largest payload a 32-bit engine installs
install_case memory_100mb 1 104857600
rm -rf "$work/memory_100mb"
laa=$(i686-w64-mingw32-objdump -f "$stub" 2>/dev/null | grep -c 'LARGE_ADDRESS_AWARE\|large address')
chars=$(python3 -c "import pefile,sys; p=pefile.PE(sys.argv[1], fast_load=True); print(hex(p.FILE_HEADER.Characteristics), 1 if p.FILE_HEADER.Characteristics & 0x20 else 0)" "$stub" 2>/dev/null)
say "stub_large_address_aware ${chars##* } flag"
for mb in 500 1024 1536; do
  need=$((mb * 4 / 1024 + 1))
  say "free_disk_before_${mb}mb $(free_disk) GB(need~${need})"
  install_case "largest_${mb}mb" 1 $((mb * 1048576)) || true
  rm -rf "$work/largest_${mb}mb" "$work/largest_${mb}mb-setup.exe"
done

# 4. script: 1 MB with 10,000 references
if [ -f "$build_win/bench/bench_script.exe" ]; then
  while read -r line; do [ -n "$line" ] && say "$line"; done < <(wine "$build_win/bench/bench_script.exe" 2>/dev/null | tr -d '\r')
fi

# 5. size of the stub, and what makes it up
say "stub_size $(stat -c %s "$stub") bytes(target<=307200)"
map="$build_win/app/OxSetupNew.map"
if [ -f "$map" ]; then
  python3 "$here/bench/map_summary.py" "$map" 12 | while read -r line; do say "$line"; done
fi
wineserver -k 2>/dev/null || true

{
  echo "# Benchmark results"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB, $(uname -sr), wine $(wine --version 2>/dev/null), 64-bit prefix."
  echo "Each line: name value unit. Ratios are the baseline's time over the engine's (higher is better)."
  echo
  echo '```'
  printf '%s\n' "${lines[@]}"
  echo '```'
} > "$results"
echo "bench: results written to bench/results.md"
