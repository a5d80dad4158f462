#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test with CTest four times over:
# the release build; the same suite built with AddressSanitizer, UndefinedBehaviorSanitizer and the
# leak check; the fuzz targets built with clang, each for a short bounded run; and the Qt-free
# libraries cross-built for Windows with mingw-w64, their tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset default
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
cmake --workflow --preset windows
