#!/usr/bin/env bash
# Renders the program icon's PNG from its SVG (rsvg-convert, Debian package librsvg2-bin) and the
# Windows icon from the PNG; run after changing the SVG and commit all three.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert --width 48 --height 48 qelt430.svg --output qelt430.png
# The Windows programs' icon, from the PNG (convert, Debian package imagemagick).
convert qelt430.png -define icon:auto-resize=48,32,16 windows/qelt430.ico
