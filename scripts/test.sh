#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs the tests with CTest, one pass after the
# other:
#   default   the release build (the installed-package run included)
#   sanitize  the same suite built with AddressSanitizer, UndefinedBehaviorSanitizer and the leak check
#   fuzz      the fuzz targets built with clang and libFuzzer, each for a short bounded run
#   windows   the Qt-free libraries cross-built for Windows with mingw-w64, their tests run under Wine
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
    # The Windows link check talks to the simulator of the Linux build.
    cmake --preset default
    cmake --build --preset default --target qelt430-sim
  fi
  cmake --workflow --preset "$pass"
done
