#!/usr/bin/env bash
# Installs what is missing on a Debian machine (run as root), fetches the
# pinned minizip source, and builds both architectures. Idempotent.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

packages=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          binutils-mingw-w64 libz-mingw-w64-dev googletest dpkg-dev bzip2
          wine wine64 wine32:i386 zip)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

bash "$repo/scripts/fetch-minizip.sh"

build_root=${BUILD_ROOT:-$repo/build}
jobs=$(nproc)
for arch in ${ARCHS:-x86_64 i686}; do
  dir="$build_root/$arch"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-$arch.cmake" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
done

# One private Wine prefix per build tree, created once. Both are 64-bit
# prefixes, so the 32-bit build runs under WoW64 with its own registry view.
for arch in ${ARCHS:-x86_64 i686}; do
  prefix="$build_root/$arch/wineprefix"
  if [ ! -f "$prefix/system.reg" ]; then
    echo "creating Wine prefix for $arch"
    WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      wineboot -i </dev/null >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w
  fi
  # A test program that crashes must fail: Wine's automatic debugger prints a
  # backtrace, but then may end the process with exit code 0. A debugger that
  # does nothing leaves the process to end with its exception code. (For a
  # backtrace, run the program under winedbg by hand.)
  if grep -q '^"Debugger"="winedbg' "$prefix/system.reg"; then
    for view in 64 32; do
      WINEPREFIX="$prefix" WINEDEBUG=-all wine reg add \
        'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d 'cmd /c exit %ld %ld' /f /reg:$view </dev/null >/dev/null 2>&1
    done
    WINEPREFIX="$prefix" wineserver -w
  fi
done
