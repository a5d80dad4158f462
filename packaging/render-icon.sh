#!/usr/bin/env bash
# Renders the program icon's PNG from its SVG (rsvg-convert, Debian package librsvg2-bin); run after
# changing the SVG and commit both.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert --width 48 --height 48 qelt430.svg --output qelt430.png
