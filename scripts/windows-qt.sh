#!/usr/bin/env bash
# Makes the static Qt 6.4.2 for 64-bit Windows (mingw-w64) ready where the preset "windows" looks
# for it: ~/.cache/qelt430/qt6.4.2-mingw-w64-x86_64-static. It is unpacked from
# ../shared/windows/qt6.4.2-mingw-w64-x86_64-static.tar.xz beside the checkout when that archive is
# there (a few seconds); otherwise scripts/build-windows-qt.sh builds it from Debian's qt6-base
# source into the cache folder (about 20 minutes on two cores, as root, with apt-get source).
# Usage: scripts/windows-qt.sh
set -euo pipefail
cd "$(dirname "$0")/.."

name=qt6.4.2-mingw-w64-x86_64-static
cache=$HOME/.cache/qelt430
prefix=$cache/$name
if [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  echo "windows-qt: $prefix"
  exit 0
fi

mkdir -p "$cache"
archive=../shared/windows/$name.tar.xz
if [ -f "$archive" ]; then
  echo "windows-qt: unpacking $archive"
  tar -C "$cache" -xf "$archive"
else
  echo "windows-qt: no $archive; building Qt from Debian's source (about 20 minutes)"
  scripts/build-windows-qt.sh "$cache/build"
  rm -rf "$prefix"
  mv "$cache/build/$name" "$prefix"
  rm -rf "$cache/build"
fi
test -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
echo "windows-qt: $prefix"
