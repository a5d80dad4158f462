#!/usr/bin/env bash
# Installs what is missing, then builds a package of the programs:
#   scripts/package.sh           the Debian package (build-package/package/qelt430_VERSION_ARCH.deb),
#                                a release build checked with lintian
#   scripts/package.sh windows   the Windows installer (build-windows/package/qelt430-VERSION-win64.exe),
#                                cross-built with mingw-w64 against the static Qt
# Install the Debian package with: sudo apt install ./build-package/package/qelt430_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
case "${1:-debian}" in
windows)
  scripts/windows-qt.sh
  cmake --preset windows
  cmake --build --preset windows
  cpack --preset windows
  exe=$(ls -t build-windows/package/qelt430-*-win64.exe | head -1)
  echo "installer: $exe (install it on Windows, or silently with: $exe /S)"
  ;;
debian)
  cmake --workflow --preset package
  deb=$(ls -t build-package/package/qelt430_*.deb | head -1)
  lintian --fail-on error "$deb"
  echo "package: $deb"
  echo "install it with: sudo apt install ./$deb"
  ;;
*)
  echo "package.sh: no package '$1' (debian, windows)" >&2
  exit 2
  ;;
esac
