#!/usr/bin/env bash
# Renders Trans430 after start-up against the simulated instrument to a PNG under a virtual
# display, so anyone can look at the main window: scripts/screenshot.sh [out.png]
# With --download, the instrument holds 255 records on a line paced at 19200 baud, and the picture
# is taken while the start-up downloads them (the progress bar and Cancel in the tool bar):
# scripts/screenshot.sh --download [out.png]
# With --desk, no instrument: a record window on three overlapping downloads (the test files), its
# conflict's tool tip shown, and the light curve window over the merged table:
# scripts/screenshot.sh --desk [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."
download=0
desk=0
if [ "${1:-}" = "--download" ]; then
  download=1
  shift
elif [ "${1:-}" = "--desk" ]; then
  desk=1
  shift
fi
out=$(realpath -m "${1:-build/trans430.png}")
scripts/setup.sh imagemagick x11-utils xdotool
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target Trans430 qelt430-sim
# The main window's title: the program's name and the project's version.
title="Trans430   v$(sed -n 's/^project(qelt430 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

work=$(mktemp -d)
cleanup() {
  # The program first, and waited for: it must not see its display vanish under it.
  [ -n "${app:-}" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The program aborts when the display is not there yet: wait until the server answers.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cp build/bin/Trans430 "$work/"
if [ "$desk" = 1 ]; then
  files=tests/tables/files
  "$work/Trans430" $files/download_1.csv $files/download_2.csv $files/download_3.csv 2>/dev/null &
  app=$!
  for _ in $(seq 100); do xdotool search --onlyvisible --name "download_1.csv" >/dev/null 2>&1 && break; sleep 0.1; done
  window=$(xdotool search --onlyvisible --name "download_1.csv" | head -1)
  # Scrolled to the second morning, the pointer resting on the conflicting row until its tip shows.
  xdotool mousemove --window "$window" 300 200 click 5 click 5 click 5
  sleep 0.5
  xdotool mousemove --window "$window" 300 290 sleep 0.2 mousemove --window "$window" 302 291
  sleep 2
  import -window root "$out"
  echo "screenshot: $out"
  xdotool windowfocus --sync "$window" key alt+f l
  for _ in $(seq 100); do xdotool search --onlyvisible --name "^Light curve" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 1
  import -window "$(xdotool search --onlyvisible --name "^Light curve" | head -1)" "${out%.png}-light-curve.png"
  echo "screenshot: ${out%.png}-light-curve.png"
  exit 0
fi
records=(--demo)
if [ "$download" = 1 ]; then
  # A full record store: the count in line 255, record k in lines 258 + 2(k - 1) and the next.
  awk 'BEGIN {
    printf "0255: FF 00 00 00 00 00 00 00\n"
    for (k = 1; k <= 255; k++) {
      h = 8 + int((k - 1) / 60); m = (k - 1) % 60
      printf "%04d: %02X 12 12 26 %02X %02X 00 00\n", 256 + 2 * k, k, int(h / 10) * 16 + h % 10, int(m / 10) * 16 + m % 10
      printf "%04d: 03 %02X 06 40 85 03 07 0C\n", 257 + 2 * k, k
    }
  }' >"$work/full.img"
  records=(--load "$work/full.img" --pace)
fi
build/bin/qelt430-sim "${records[@]}" --dir "$work" >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do grep -q COM1 "$work/sim.log" && break; sleep 0.1; done

"$work/Trans430" 2>/dev/null &
app=$!
# The port dialog comes first: "Com 1" is preselected, so Return answers it.
for _ in $(seq 100); do xdotool search --name "Select Com Port" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
xdotool key --window "$(xdotool search --name 'Select Com Port' | head -1)" Return
for _ in $(seq 200); do xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && break; sleep 0.1; done
# After start-up; or, with --download, some seconds into the download of the 255 records.
if [ "$download" = 1 ]; then sleep 4; else sleep 1; fi
import -window root "$out"
echo "screenshot: $out"

# The light curve window over the demo records (File, Light curve), one picture for each model.
main=$(xdotool search --onlyvisible --name "$title" | head -1)
xdotool windowfocus --sync "$main" key alt+f l
for _ in $(seq 100); do xdotool search --onlyvisible --name "^Light curve$" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
curve=$(xdotool search --onlyvisible --name "^Light curve$" | head -1)
xdotool windowfocus --sync "$curve"
for model in platt eilers-peeters jassby-platt webb; do
  import -window "$curve" "${out%.png}-light-curve-$model.png"
  echo "screenshot: ${out%.png}-light-curve-$model.png"
  xdotool key Down
  sleep 1
done


# The quenching window over the demo records (File, Quenching), against the first dark record.
xdotool windowfocus --sync "$main" key alt+f q
for _ in $(seq 100); do xdotool search --onlyvisible --name "^Quenching$" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
import -window "$(xdotool search --onlyvisible --name "^Quenching$" | head -1)" "${out%.png}-quenching.png"
echo "screenshot: ${out%.png}-quenching.png"
