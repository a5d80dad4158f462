#!/usr/bin/env bash
# The installed program, as a user gets it: builds the Debian package from the build tree, checks it
# (lintian, the desktop entries, the files it holds), extracts it into a scratch root and runs the
# extracted Trans430 under a virtual display against the extracted qelt430-sim, linked in a runtime
# folder of this test's own. The port dialog is answered with xdotool; the simulator's byte log
# must show every stored record read and the return to local operation (0x18) when the window closes.
# Usage: installed_run.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
scratch=$(mktemp -d /tmp/qelt430-installed-XXXXXX)
app="" sim="" xvfb=""
cleanup() {
  # The program first, and waited for: it must not see its display vanish under it.
  [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; } || true
  [ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; } || true
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "installed run: FAILED: $*" >&2
  for f in "$scratch"/*.out "$scratch"/sim.log; do
    [ -f "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

# shellcheck source=../support/wait_for.sh
source "$(dirname "$0")/../support/wait_for.sh"

# --- the package -----------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.out" 2>&1 || fail "cpack"
deb=$(ls "$scratch"/package/*.deb)
echo "installed run: built $(basename "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libqt6core6 libc6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
lintian --fail-on error --no-tag-display-limit "$deb" >"$scratch/lintian.out" 2>&1 || fail "lintian reports errors"
grep -q '^E:' "$scratch/lintian.out" && fail "lintian reports errors"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/Trans430 usr/bin/rc430 usr/bin/qelt430-sim usr/bin/qelt430-check \
         usr/share/applications/Trans430.desktop usr/share/applications/rc430.desktop \
         usr/share/icons/hicolor/scalable/apps/qelt430.svg usr/share/icons/hicolor/48x48/apps/qelt430.png \
         usr/share/doc/qelt430/README.md usr/share/doc/qelt430/copyright usr/share/doc/qelt430/changelog.gz \
         usr/share/man/man1/Trans430.1.gz usr/share/man/man1/rc430.1.gz usr/share/man/man1/qelt430-sim.1.gz \
         usr/share/man/man1/qelt430-check.1.gz; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop entries"
echo "installed run: package checked (lintian, desktop entries, files)"

# --- the extracted programs against the simulator ---------------------------------------------
export XDG_RUNTIME_DIR=$scratch/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$root/usr/bin/qelt430-sim" --demo --runtime --log "$scratch/sim.log" >"$scratch/sim.out" 2>&1 &
sim=$!
wait_for 20 grep -q 'COM1 ->' "$scratch/sim.out" || fail "the simulator did not start"
[ -L "$XDG_RUNTIME_DIR/qelt430/COM1" ] || fail "no COM1 link in the runtime folder"
[ ! -e "$root/usr/bin/COM1" ] || fail "the simulator linked beside itself"

# A display of its own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$scratch/display" 2>/dev/null &
xvfb=$!
wait_for 30 grep -q '[0-9]' "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$scratch/display")"
unset QT_QPA_PLATFORM

"$root/usr/bin/Trans430" >"$scratch/trans430.out" 2>&1 &
app=$!
wait_for 60 xdotool search --onlyvisible --name '^Select Com Port$' || fail "no port dialog"
dialog=$(xdotool search --onlyvisible --name '^Select Com Port$' | head -1)
# "Com 1" is preselected and "Ok" is the default button: Return answers the dialog with COM1.
xdotool windowfocus --sync "$dialog" key --clearmodifiers Return

# One record is read as 16 commands: cells 0 to 6, next line, cells 0 to 4, 6, 5, 7, next line.
record='B0 B1 B2 B3 B4 B5 B6 A8 B0 B1 B2 B3 B4 B6 B5 B7 A8'
demo_records=34
pc_bytes() { awk '$2 == "pc>sim" { printf "%s ", toupper($3) }' "$scratch/sim.log"; }
records_read() { [ "$(pc_bytes | grep -o "$record" | wc -l)" -ge "$demo_records" ]; }
wait_for 120 records_read || fail "not every record was read: $(pc_bytes | grep -o "$record" | wc -l) of $demo_records"
wait_for 60 xdotool search --onlyvisible --name '^Trans430' || fail "no main window"
main=$(xdotool search --onlyvisible --name '^Trans430' | head -1)
echo "installed run: $demo_records records read through $(readlink "$XDG_RUNTIME_DIR/qelt430/COM1")"

# File, Exit: the window returns the instrument to local operation and the program ends.
# The open File menu is a second visible window of the program; E is pressed once it is up.
menu_open() { [ "$(xdotool search --onlyvisible --pid "$app" | wc -l)" -ge 2 ]; }
xdotool windowfocus --sync "$main" key --clearmodifiers alt+f
wait_for 30 menu_open || fail "the File menu did not open"
xdotool key --clearmodifiers e
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Trans430 did not end"
wait "$app" || fail "Trans430 ended with status $?"
app=""
last=$(awk '$2 == "pc>sim" { b = toupper($3) } END { print b }' "$scratch/sim.log")
[ "$last" = 18 ] || fail "the last byte on the line was $last, not 18"
echo "installed run: closing sent 18"

# The installed line check finds the same COM1 in the runtime folder and passes on the instrument.
"$root/usr/bin/qelt430-check" COM1 >"$scratch/check.out" 2>&1 || fail "qelt430-check ended with status $?"
grep -q '^ok: download: 34 records$' "$scratch/check.out" || fail "qelt430-check did not download the demo records"
echo "installed run: qelt430-check passed"
