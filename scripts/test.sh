#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs the tests with CTest, one pass after the
# other:
#   default   the release build (the installed-package run included)
#   sanitize  the same suite built with AddressSanitizer, UndefinedBehaviorSanitizer and the leak check
#   fuzz      the fuzz targets built with clang and libFuzzer, each for a short bounded run
#   windows   the programs cross-built for Windows with mingw-w64 and the static Qt, the link tests
#             run under Wine, and the installer installed under Wine with the installed programs run
#             against the simulator
# Usage: scripts/test.sh [PASS ...]   every pass when none is named, e.g. scripts/test.sh default
set -euo pipefail
cd "$(dirname "$0")/.."

all=(default sanitize fuzz windows)
passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=("${all[@]}")
for pass in "${passes[@]}"; do
  case " ${all[*]} " in
    *" $pass "*) ;;
    *) echo "test.sh: no pass '$pass' (the passes: ${all[*]})" >&2; exit 2 ;;
  esac
done

scripts/setup.sh
for pass in "${passes[@]}"; do
  if [ "$pass" = windows ]; then
    # The static Qt for Windows, unpacked (or built) into the cache folder; the Windows tests talk
    # to the simulator of the Linux build and compare the installed Trans430.exe's CSV with the
    # Linux Trans430's.
    scripts/windows-qt.sh
    # A folder configured when the preset built the Qt-free libraries alone has no Qt toolchain,
    # which a later configure would not take: it is made anew.
    if [ -f build-windows/CMakeCache.txt ] && ! grep -q '^QT_CHAINLOAD_TOOLCHAIN_FILE' build-windows/CMakeCache.txt; then
      rm -rf build-windows
    fi
    cmake --preset default
    cmake --build --preset default --target qelt430-sim Trans430
  fi
  cmake --workflow --preset "$pass"
done
