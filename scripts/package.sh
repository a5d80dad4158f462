#!/usr/bin/env bash
# Installs what is missing, builds the programs in release mode and packs them into a Debian
# package (build-package/package/qelt430_VERSION_ARCH.deb), then checks it with lintian.
# Install it with: sudo apt install ./build-package/package/qelt430_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --workflow --preset package
deb=$(ls -t build-package/package/qelt430_*.deb | head -1)
lintian --fail-on error "$deb"
echo "package: $deb"
echo "install it with: sudo apt install ./$deb"
