#!/usr/bin/env bash
# Takes a fresh Debian bookworm machine to a working build and test setup:
# the cross compiler, Wine (64- and 32-bit), Xvfb, the test tools, the locales
# the tests start Wine processes in, and the sources of our dependencies.
# Quick and silent when everything is there already.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
deps_dir=${OX_DEPS_DIR:-$here/build/deps}

need_pkgs=(
  mingw-w64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386 wine64 xvfb x11-utils xauth
  cmake ninja-build make g++ dpkg-dev patch googletest locales
  icoutils osslsigncode imagemagick fonts-wqy-microhei openssl ca-certificates
  clang-14 libclang-rt-14-dev clang-format python3 python3-pefile
  libzstd-dev libssl-dev
  nsis
  libyaml-cpp-dev python3-jsonschema python3-yaml
  libxml2-utils
)
need_locales=(en_US.UTF-8 zh_CN.UTF-8 zh_CN.GBK zh_TW.UTF-8 de_DE.UTF-8)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing_pkgs() {
  local p st
  for p in "${need_pkgs[@]}"; do
    st=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$st" = "install ok installed" ] || echo "$p"
  done
}

# Source lines are needed for the TinyXML source package.
enable_source_lines() {
  local f changed=1
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    if grep -q '^Types: deb$' "$f"; then
      as_root sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
      changed=0
    fi
  done
  return $changed
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

missing=$(missing_pkgs)
refresh=0
enable_source_lines && refresh=1
if [ -n "$missing" ] || [ $refresh = 1 ]; then
  echo "bootstrap: installing packages: $(echo $missing)" >&2
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing >/dev/null 2>&1 \
      || as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $missing
  fi
fi

# Locales for Wine processes: LC_ALL at the start of a Wine process chooses its
# ANSI code page and system language.
have_locales=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
gen=0
for l in "${need_locales[@]}"; do
  norm=$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  if ! grep -qx "$norm" <<<"$have_locales"; then
    charset=${l#*.}
    line="$l $charset"
    grep -qxF "$line" /etc/locale.gen 2>/dev/null || echo "$line" | as_root tee -a /etc/locale.gen >/dev/null
    gen=1
  fi
done
[ $gen = 1 ] && as_root locale-gen >/dev/null

# TinyXML 2.6.2 from Debian's source package, with the patches that change the
# library's behaviour. The patch that forces STL is left out: without it the
# library needs no iostreams, which in a static Windows build cost about 1 MB.
tx="$deps_dir/tinyxml"
if [ ! -f "$tx/.ready" ]; then
  echo "bootstrap: fetching the TinyXML source package" >&2
  rm -rf "$deps_dir/tinyxml-src" "$tx"
  mkdir -p "$deps_dir/tinyxml-src"
  ( cd "$deps_dir/tinyxml-src" && apt-get source --download-only tinyxml >/dev/null 2>&1 \
      && dpkg-source --skip-patches -x tinyxml_*.dsc src >/dev/null 2>&1 )
  ( cd "$deps_dir/tinyxml-src/src"
    for p in entity-encoding.patch CVE-2021-42260.patch CVE-2023-34194.patch; do
      patch -s -p1 < "debian/patches/$p"
    done )
  mv "$deps_dir/tinyxml-src/src" "$tx"
  rm -rf "$deps_dir/tinyxml-src"
  touch "$tx/.ready"
fi

# zstd from Debian's source package, with Debian's patches applied: the
# Windows build compiles the decoder into the stub and the whole library into
# the Windows packer (the native build links Debian's libzstd-dev).
zs="$deps_dir/zstd"
if [ ! -f "$zs/.ready" ]; then
  echo "bootstrap: fetching the zstd source package" >&2
  rm -rf "$deps_dir/zstd-src" "$zs"
  mkdir -p "$deps_dir/zstd-src"
  ( cd "$deps_dir/zstd-src" && apt-get source --download-only libzstd >/dev/null 2>&1 \
      && dpkg-source -x libzstd_*.dsc src >/dev/null 2>&1 )
  mv "$deps_dir/zstd-src/src" "$zs"
  rm -rf "$deps_dir/zstd-src"
  touch "$zs/.ready"
fi
