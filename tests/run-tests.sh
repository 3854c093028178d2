#!/usr/bin/env bash
# Runs the registered tests: every Windows test binary once in each Wine flavour
# it names (one process per binary, a warm wineserver per prefix), every native
# test binary once, and the script tests. Ends with "N passed, N failed".
#
#   tests/run-tests.sh --win BUILD_WIN --native BUILD_NATIVE [--only NAME...] [--flavour win64|win32]
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_win=""; build_native=""; only=(); flavours=(win64 win32); keep_server=0
while [ $# -gt 0 ]; do
  case "$1" in
    --win) build_win=$2; shift 2 ;;
    --native) build_native=$2; shift 2 ;;
    --only) shift; while [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; do only+=("$1"); shift; done ;;
    --flavour) flavours=("$2"); shift 2 ;;
    --keep-server) keep_server=1; shift ;;
    *) echo "run-tests: unknown argument $1" >&2; exit 2 ;;
  esac
done

wine_root=${OX_WINE_ROOT:-$here/build/wine}
log_dir=${OX_TEST_LOG_DIR:-$here/build/test-logs}
mkdir -p "$log_dir"
# shellcheck source=wine-env.sh
. "$here/tests/wine-env.sh"
export LC_ALL=en_US.UTF-8

total_pass=0; total_fail=0; failed_runs=()

selected() {
  [ ${#only[@]} = 0 ] && return 0
  local n
  for n in "${only[@]}"; do [ "$n" = "$1" ] && return 0; done
  return 1
}

# Reads a GoogleTest log: sets run_pass and run_fail.
count_gtest() {
  local log=$1 rc=$2
  run_pass=$(tr -d '\r' < "$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' | tail -1)
  run_fail=$(tr -d '\r' < "$log" | sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' | tail -1)
  run_pass=${run_pass:-0}; run_fail=${run_fail:-0}
  if [ "$rc" != 0 ] && [ "$run_fail" = 0 ]; then run_fail=1; fi       # crash, timeout
  if [ "$rc" = 0 ] && [ "$run_pass" = 0 ] && [ "$run_fail" = 0 ]; then
    grep -q 'tests\{0,1\} ran' <(tr -d '\r' < "$log") || run_fail=1      # printed no summary
  fi
  return 0
}

count_script() {
  local log=$1 rc=$2 last
  last=$(tr -d '\r' < "$log" | grep -E '^([A-Za-z]+: )?[0-9]+ passed, [0-9]+ failed' | tail -1)
  if [ -n "$last" ]; then
    run_pass=$(sed -E 's/^([A-Za-z]+: )?([0-9]+) passed.*/\2/' <<<"$last")
    run_fail=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$last")
    [ "$rc" != 0 ] && [ "$run_fail" = 0 ] && run_fail=1
  elif [ "$rc" = 0 ]; then run_pass=1; run_fail=0
  else run_pass=0; run_fail=1
  fi
}

record() {
  local label=$1 log=$2
  total_pass=$((total_pass + run_pass)); total_fail=$((total_fail + run_fail))
  if [ "$run_fail" != 0 ]; then
    failed_runs+=("$label ($log)")
    printf '%-44s %4s passed, %s FAILED\n' "$label" "$run_pass" "$run_fail"
  else
    printf '%-44s %4s passed\n' "$label" "$run_pass"
  fi
}

run_entry() {   # kind name path locale timeout flavour build
  local kind=$1 name=$2 path=$3 locale=$4 timeout=$5 flavour=$6 build=$7 rc log
  log="$log_dir/$flavour/$name.log"
  mkdir -p "$log_dir/$flavour"
  local env_locale=en_US.UTF-8
  [ "$locale" != "-" ] && env_locale=$locale
  if [ "$kind" = gtest ]; then
    if [ "$flavour" = native ]; then
      ( cd "$(dirname "$path")" && LC_ALL=$env_locale timeout -k 5 "$timeout" "$path" --gtest_color=no ) >"$log" 2>&1
    else
      ( cd "$(dirname "$path")" && LC_ALL=$env_locale timeout -k 5 "$timeout" wine "$path" --gtest_color=no ) >"$log" 2>&1
    fi
    rc=$?
    count_gtest "$log" "$rc"
  else
    ( cd "$here" && OX_SOURCE_DIR=$here OX_BUILD_WIN=$build_win OX_BUILD_NATIVE=$build_native \
        LC_ALL=$env_locale timeout -k 5 "$timeout" bash "$here/$path" ) >"$log" 2>&1
    rc=$?
    count_script "$log" "$rc"
  fi
  [ "$rc" = 124 ] && echo "(ended after ${timeout}s)" >>"$log"
  record "$flavour/$name" "$log"
}

run_list() {   # list-file build flavour
  local list=$1 build=$2 flavour=$3 kind name path locale timeout fl
  [ -f "$list" ] || return 0
  while IFS=$'\t' read -r kind name path locale timeout fl; do
    [ -n "$kind" ] || continue
    selected "$name" || continue
    [[ ",$fl," == *",$flavour,"* ]] || continue
    run_entry "$kind" "$name" "$path" "$locale" "$timeout" "$flavour" "$build"
  done < "$list"
}

if [ -n "$build_native" ]; then
  run_list "$build_native/tests.list" "$build_native" native
fi

if [ -n "$build_win" ] && [ -s "$build_win/tests.list" ]; then
  ox_wine_setup "$wine_root" || { echo "run-tests: the Wine test bed could not be set up"; echo "0 passed, 1 failed"; exit 1; }
  for flavour in "${flavours[@]}"; do
    ox_use_prefix "$flavour"
    ox_start_wineserver
    run_list "$build_win/tests.list" "$build_win" "$flavour"
    [ $keep_server = 1 ] || ox_stop_wineserver
  done
fi

# The display this run started (wine-env.sh keeps its process id) goes with
# the run; one that was up before is someone else's.
if [ $keep_server = 0 ] && [ -n "${OX_XVFB_PID:-}" ]; then
  kill "$OX_XVFB_PID" 2>/dev/null || true
fi

if [ ${#failed_runs[@]} -gt 0 ]; then
  echo "Failed runs:"
  printf '  %s\n' "${failed_runs[@]}"
fi
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" = 0 ]
