#!/usr/bin/env bash
# Developer loop: builds only the named test targets (and what they need) in a
# build folder of your own, then runs just those tests.
#   scripts/dev-test.sh <your-name> <test-target>... [--flavour win64|win32]
# Build folders: build/dev-<name>/{win,native}; the Wine prefixes are shared.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
name=$1; shift
targets=(); extra=()
while [ $# -gt 0 ]; do
  case "$1" in --flavour) extra+=(--flavour "$2"); shift 2 ;; *) targets+=("$1"); shift ;; esac
done
bash "$here/scripts/bootstrap.sh"
win="$here/build/dev-$name/win"; native="$here/build/dev-$name/native"
cmake -S "$here" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-i686-mingw.cmake" -DOX_NATIVE_BUILD_DIR="$native" -DOX_DIST_DIR="$here/build/dev-$name/dist" >/dev/null
cmake -S "$here" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOX_DIST_DIR="$here/build/dev-$name/dist" >/dev/null
win_targets=(); native_targets=()
for t in "${targets[@]}"; do
  if grep -qP "^[a-z]+\t$t\t" "$win/tests.list" 2>/dev/null; then win_targets+=("$t"); fi
  if grep -qP "^[a-z]+\t$t\t" "$native/tests.list" 2>/dev/null; then native_targets+=("$t"); fi
done
# Installers are packed at build time by the native packer.
cmake --build "$native" -j "$(nproc)" --target oxpack >/dev/null 2>&1 || true
[ ${#native_targets[@]} -gt 0 ] && cmake --build "$native" -j "$(nproc)" --target "${native_targets[@]}"
[ ${#win_targets[@]} -gt 0 ] && cmake --build "$win" -j "$(nproc)" --target "${win_targets[@]}"
OX_TEST_LOG_DIR="$here/build/dev-$name/test-logs" \
  bash "$here/tests/run-tests.sh" --win "$win" --native "$native" --keep-server --only "${targets[@]}" "${extra[@]}"
