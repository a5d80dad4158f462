#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, each only when it is absent.
# Usage: scripts/setup.sh [extra-package ...]   (as root, or with sudo available)
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev          # Qt Widgets, PrintSupport and Test
  qt6-base-private-dev            # the window system's way in, for the tests' file drops
  libgtest-dev libgmock-dev       # GoogleTest and GoogleMock
  libeigen3-dev                   # the light-curve fits (Levenberg-Marquardt)
  python3-scipy                   # the independent fit the light-curve tests compare with
  clang libclang-rt-14-dev        # the fuzz targets (libFuzzer) and their sanitizers
  fonts-liberation                # the printer and window fonts
  locales                         # the German locale the tests run windows under
  poppler-utils                   # pdftotext and pdftoppm, to read printed pages back
  cups-daemon cups-client         # the print server the printing test starts privately
  xvfb xauth                      # a virtual display for the demo screenshots
  dpkg-dev file lintian           # the Debian package: its dependencies (dpkg-shlibdeps) and checks
  desktop-file-utils xdotool      # the desktop entries' check; the installed program driven by keys
  mingw-w64 g++-mingw-w64-x86-64-posix googletest  # the cross build for Windows (GoogleTest from source)
  wine wine64                     # runs the Windows tests
  nsis openbox xclip              # the Windows installer; focus for Wine's windows; the copied fit
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # Another installation under way holds the package lock: wait for it rather than fail.
  lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock[@]}" update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run windows under a German desktop locale, whose decimal separator is a comma: generate
# it when it is not there yet.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen
fi
