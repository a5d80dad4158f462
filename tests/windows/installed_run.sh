#!/usr/bin/env bash
# The installed Windows programs, as a user gets them: builds the installer from the Windows build
# tree, installs it silently into a Wine prefix of this test's own, and runs the installed programs
# under Wine on a virtual display (Xvfb, with openbox for focus and stacking) against qelt430-sim of
# the Linux build, whose pseudo-terminal Wine maps as COM1:
#   - Trans430.exe: the port dialog answered, the start-up through all 255 records of the memory
#     image, Save as CSV (the file must equal, byte for byte, the one the Linux Trans430 saves for
#     the same image, run here first in the same way), the light curve window with its fit (copied
#     with Ctrl+C), and File > Exit with 0x18 the last byte on the line;
#   - rc430.exe: its notice, its end, and the instrument in remote mode;
#   - the silent uninstall, which must leave no program file behind.
# What Wine cannot show is left to qelt430-check.exe on Windows (see the README): Wine sets 7200
# baud as 38400 on a pseudo-terminal, so the simulator starts in remote mode and the switch into
# it at 7200 baud is not checked here; Wine opens a held port a second time, so exclusive use is
# not checked either.
# Figures (printed): the installer's size, the time from starting each Trans430 to its 255th record
# read, and the peak memory of each.
# Usage: installed_run.sh WINDOWS_BUILD LINUX_BIN WINE WINESERVER [SCREENSHOT_FOLDER]
set -euo pipefail

build=$(realpath "$1")
linux_bin=$(realpath "$2")
wine=$3 wineserver=$4
shots=${5:-}
scratch=$(mktemp -d /tmp/qelt430-wine-XXXXXX)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
app="" sim="" xvfb="" wm=""
stop() { [ -n "$1" ] && { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; } || true; }
cleanup() {
  # The programs first, and waited for: they must not see their display vanish under them.
  stop "$app"
  "$wineserver" -k 2>/dev/null || true
  stop "$sim"
  stop "$wm"
  stop "$xvfb"
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "windows installed run: FAILED: $*" >&2
  for f in "$scratch"/*.out "$scratch"/sim*.log; do
    [ -f "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 30 "$f" >&2; }
  done
  [ -n "$shots" ] && [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$shots/failed.png" 2>/dev/null
  exit 1
}
say() { echo "windows installed run: $*"; }

# shellcheck source=../support/wait_for.sh
source "$(dirname "$0")/../support/wait_for.sh"
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# --- the installer and the silent install -----------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.out" 2>&1 || fail "cpack"
installer=$(ls "$scratch"/package/qelt430-*-win64.exe)
say "built $(basename "$installer"), $(stat -c %s "$installer") bytes"

# A display of its own (Xvfb picks a free number), with a window manager: without one, Wine's
# windows get no keyboard focus.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$scratch/display" 2>/dev/null &
xvfb=$!
wait_for 30 grep -q '[0-9]' "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$scratch/display")"
openbox >"$scratch/openbox.out" 2>&1 &
wm=$!
unset QT_QPA_PLATFORM

mkdir -p "$WINEPREFIX"
timeout 600 "$wine" wineboot --init >"$scratch/wineboot.out" 2>&1 || fail "wineboot"
timeout 300 "$wineserver" --wait || true
timeout 300 "$wine" "$installer" /S >"$scratch/install.out" 2>&1 || fail "the silent install ended with an error"
folder="$WINEPREFIX/drive_c/Program Files/QELT-430"
# The shortcuts go to the Start menu of all users or of the installing user, as the installer may.
menu=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/QELT-430' -type d | head -1)
[ -n "$menu" ] || fail "no Start-menu folder QELT-430"
for f in "$folder/Trans430.exe" "$folder/rc430.exe" "$folder/qelt430-check.exe" "$folder/README.md" \
         "$folder/LICENSE" "$folder/Uninstall.exe" "$menu/Trans430.lnk" "$menu/rc430.lnk"; do
  [ -f "$f" ] || fail "the installation lacks $f"
done
# No DLL beside the programs: they are linked statically.
[ -z "$(find "$folder" -iname '*.dll')" ] || fail "DLLs beside the programs: $(find "$folder" -iname '*.dll')"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QELT-430'
"$wine" reg query "$uninstall_key" /v UninstallString >"$scratch/reg.out" 2>&1 ||
  fail "no entry in the list of installed programs"
say "installed silently: programs, README, LICENSE, Start-menu shortcuts, uninstall entry"

# --- the memory image and the simulators ---------------------------------------------------------
cd "$scratch"
# A full store of 255 records that form a light curve: the simulator's 34 demo records over and
# over, each numbered by its place (the first cell of its first line), in the demo's memory image.
records=255
mkdir demo
"$linux_bin/qelt430-sim" --dir demo --demo --save demo.img >demo.out 2>&1 &
sim=$!
wait_for 30 test -L demo/COM1 || fail "the demo simulator did not start"
stop "$sim"
sim=""
[ -s demo.img ] || fail "no demo memory image"
awk -v n=$records -F ': ' '
  /^#/ { next }
  { line = $1 + 0; cells[line] = $2; if (line >= 258 && line < 768) stored++ }
  END {
    demo = stored / 2
    for (line in cells) if ((line < 258 || line >= 768) && line != 255) printf "%04d: %s\n", line, cells[line]
    printf "0255: %02X%s\n", n, substr(cells[255], 3)
    for (k = 1; k <= n; k++) {
      from = 258 + 2 * ((k - 1) % demo)
      printf "%04d: %02X%s\n", 258 + 2 * (k - 1), k, substr(cells[from], 3)
      printf "%04d: %s\n", 259 + 2 * (k - 1), cells[from + 1]
    }
  }' demo.img >records.img
# One record is read as 17 commands: cells 0 to 6, next line, cells 0 to 4, 6, 5, 7, next line.
record='B0 B1 B2 B3 B4 B5 B6 A8 B0 B1 B2 B3 B4 B6 B5 B7 A8'

# Starts qelt430-sim with the image in remote mode, paced at the line's real character time,
# linking COM1 in folder $1 and logging into $1.log; sim_start is its start time.
start_sim() {
  mkdir -p "$1"
  sim_start=$(now)
  "$linux_bin/qelt430-sim" --dir "$1" --port 1 --load records.img --start-remote --pace --log "$1.log" \
    >"$1.out" 2>&1 &
  sim=$!
  wait_for 30 test -L "$1/COM1" || fail "the simulator did not link COM1 in $1"
}
# Wine maps its COM ports when its server starts, so the server is stopped after the change.
map_com1() {
  timeout 120 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(readlink "$1/COM1")" /f \
    >/dev/null 2>&1 || fail "COM1 not mapped"
  "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" --wait || true
}
# The time in the log of the last byte of record $2 in log $1, "" before it was read.
record_read_at() {
  awk -v want="$2" -v rec="$record" '
    $2 == "pc>sim" { seq = seq " " toupper($3); t[++n] = $1 }
    END {
      count = 0; pos = 1; s = substr(seq, 2); len = length(rec) + 1
      while ((i = index(substr(s, pos), rec)) > 0) {
        count++; pos += i - 1 + length(rec)
        if (count == want) { bytes = split(substr(s, 1, pos - 1), dummy, " "); print t[bytes]; exit }
      }
    }' "$1"
}
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

# Drives one Trans430 from the port dialog through Save as CSV, the light curve and File > Exit.
#   run_trans430 NAME CSV_PATH_AS_TYPED COMMAND...
# NAME is linux (windows found by the program's process) or wine (by Wine's window class).
run_trans430() {
  local name=$1 csv_typed=$2
  shift 2
  # The Linux Trans430 finds COM1 in the runtime folder of the installed programs.
  local dir=$scratch/$name
  [ "$name" = linux ] && dir=$scratch/run/qelt430
  start_sim "$dir"
  [ "$name" = wine ] && map_com1 "$dir"
  local log=$dir.log
  windows() {
    if [ "$name" = linux ]; then
      xdotool search --onlyvisible --pid "$app" 2>/dev/null
    else
      xdotool search --onlyvisible --class '^trans430\.exe$' 2>/dev/null
    fi
  }
  count() { [ "$(windows | wc -l)" -eq "$1" ]; }
  title_up() { xdotool search --onlyvisible --name "$1"; }
  # Brings the window named $1 to the front and gives it the keys $2...
  keys_to() {
    local w
    w=$(xdotool search --onlyvisible --name "$1" | head -1)
    [ -n "$w" ] || fail "$name: no window $1"
    shift
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
    xdotool key --clearmodifiers "$@"
  }

  local t0
  t0=$(now)
  "$@" >"$scratch/$name.out" 2>&1 &
  app=$!
  wait_for 120 title_up '^Select Com Port' || fail "$name: no port dialog"
  # "Com 1" is preselected and "Ok" is the default button: Return answers the dialog with COM1.
  keys_to '^Select Com Port' Return
  all_read() { [ -n "$(record_read_at "$log" $records)" ]; }
  all_read_or_warned() { all_read || title_up '^Warning'; }
  wait_for 300 all_read_or_warned && all_read ||
    fail "$name: not every record was read: $(awk '$2 == "pc>sim" { printf "%s ", toupper($3) }' "$log" | grep -o "$record" | wc -l) of $records"
  local last
  last=$(record_read_at "$log" $records)
  eval "${name}_startup=$(seconds "$t0" "$(awk -v s="$sim_start" -v l="$last" 'BEGIN { printf "%.3f", s + l }')")"
  # Of which the download: from the first record command to the last byte of the last record.
  local first
  first=$(awk '$2 == "pc>sim" && toupper($3) == "B0" { print $1; exit }' "$log")
  eval "${name}_download=$(seconds "$first" "$last")"
  # Read commands beyond the 17 of each record: the memory test's and the clock's, and those
  # repeated after a held-up reply (the difference between the two programs).
  eval "${name}_extra=$(( $(awk '$2 == "pc>sim" && toupper($3) ~ /^(B[0-7]|A8)$/' "$log" | wc -l) - 17 * records ))"
  wait_for 60 title_up '^Trans430' || fail "$name: no main window"
  # The download is over when the line has been quiet for a second.
  quiet() { local a b; a=$(wc -l <"$log"); sleep 1; b=$(wc -l <"$log"); [ "$a" = "$b" ]; }
  wait_for 60 quiet || fail "$name: the line did not fall quiet"
  local main_windows
  main_windows=$(windows | wc -l)
  [ -n "$shots" ] && import -window root "$shots/$name-startup.png"

  # File > Save as CSV: the save dialog takes the typed name; the notice is confirmed; clearing the
  # memory is declined (Escape).
  keys_to '^Trans430' alt+f
  wait_for 30 count $((main_windows + 1)) || fail "$name: the File menu did not open"
  xdotool key --clearmodifiers s
  wait_for 30 count $((main_windows + 1)) || fail "$name: no save dialog"
  sleep 1  # the dialog's name field takes the keys once it has been painted; a late key is lost
  xdotool type --delay 20 "$csv_typed"
  xdotool key --clearmodifiers Return
  wait_for 30 title_up '^Information' || fail "$name: no notice after saving"
  keys_to '^Information' Return
  wait_for 30 title_up '^Confirm' || fail "$name: no question about clearing"
  keys_to '^Confirm' Escape
  wait_for 30 count "$main_windows" || fail "$name: a dialog stayed open after saving"

  # File > Light curve, with the fit copied as text.
  keys_to '^Trans430' alt+f
  wait_for 30 count $((main_windows + 1)) || fail "$name: the File menu did not open"
  xdotool key --clearmodifiers l
  wait_for 30 title_up '^Light curve' || fail "$name: no light curve window"
  sleep 1
  [ -n "$shots" ] && import -window root "$shots/$name-light-curve.png"
  keys_to '^Light curve' ctrl+c
  # The fit of every record: the model, the records, the values and the residual sum of squares,
  # and no problem in place of the curve.
  fitted() { xclip -o -selection clipboard >"$dir-fit.txt" && grep -q "^records	1-$records$" "$dir-fit.txt"; }
  wait_for 30 fitted || fail "$name: no fit copied from the light curve window: $(cat "$dir-fit.txt" 2>/dev/null)"
  grep -q '^model	' "$dir-fit.txt" || fail "$name: the copied fit names no model"
  grep -qP '^SSR\t[0-9]' "$dir-fit.txt" || fail "$name: the copied fit has no residual sum of squares"
  grep -q '^problem' "$dir-fit.txt" && fail "$name: no fit: $(cat "$dir-fit.txt")"

  # File > Exit: the window returns the instrument to local operation and the program ends.
  eval "${name}_peak=$(peak_kib "$app")"
  keys_to '^Trans430' alt+f
  wait_for 30 count $((main_windows + 2)) || fail "$name: the File menu did not open"
  xdotool key --clearmodifiers e
  for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "$name: Trans430 did not end"
  wait "$app" || fail "$name: Trans430 ended with status $?"
  app=""
  stop "$sim"
  sim=""
  local final
  final=$(awk '$2 == "pc>sim" { b = toupper($3) } END { print b }' "$log")
  [ "$final" = 18 ] || fail "$name: the last byte on the line was $final, not 18"
}

# --- the Linux program on the image: the reference CSV and start-up time --------------------------
mkdir -m 0700 "$scratch/run"
run_trans430 linux "$scratch/linux.csv" env XDG_RUNTIME_DIR="$scratch/run" "$linux_bin/Trans430"
[ -s "$scratch/linux.csv" ] || fail "the Linux Trans430 saved no CSV"
say "Linux Trans430: $records records read $linux_startup s after its start (the download" \
  "$linux_download s, $linux_extra read commands beyond 17 a record), peak memory ${linux_peak} KiB"

# --- the installed Trans430.exe under Wine ------------------------------------------------------
run_trans430 wine "Z:$(tr / '\\' <<<"$scratch/wine.csv")" "$wine" "$folder/Trans430.exe"
cmp "$scratch/linux.csv" "$scratch/wine.csv" || fail "the CSV of Trans430.exe differs from the Linux one"
say "Trans430.exe: $records records read $wine_startup s after its start (Linux: $linux_startup s; the" \
  "download $wine_download s, $wine_extra read commands beyond 17 a record)," \
  "peak memory ${wine_peak} KiB (Linux: ${linux_peak} KiB); CSV equal to the Linux one," \
  "$(stat -c %s "$scratch/wine.csv") bytes; light curve: $(head -1 "$scratch/wine-fit.txt" | tr '\t' ' ');" \
  "the last byte 0x18"

# --- rc430.exe: its notice, then the instrument in remote mode ------------------------------------
start_sim "$scratch/rc"
map_com1 "$scratch/rc"
"$wine" "$folder/rc430.exe" >"$scratch/rc430.out" 2>&1 &
app=$!
wait_for 60 xdotool search --onlyvisible --class '^rc430\.exe$' || fail "rc430.exe showed no notice"
[ -n "$shots" ] && import -window root "$shots/rc430.png"
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "rc430.exe did not end by itself"
wait "$app" || fail "rc430.exe ended with status $?"
app=""
wait_for 30 grep -q 'port closed (0 open)' "$scratch/rc.log" || fail "rc430.exe left COM1 open"
# Only the link byte reached the instrument (at 38400 under Wine, which the simulator ignores): no
# return to local operation.
[ "$(awk '$2 == "pc>sim" { printf "%s ", toupper($3) }' "$scratch/rc.log")" = "19 " ] ||
  fail "rc430.exe sent more than the link byte"
# The instrument answers a memory command at 19200 baud: it is in remote mode.
pty=$(readlink "$scratch/rc/COM1")
exec 7<>"$pty"
stty -F "$pty" 19200 raw -echo
printf '\x30' >&7
wait_for 10 grep -q 'sim>pc' "$scratch/rc.log" || fail "the instrument is not in remote mode after rc430.exe"
exec 7>&-
stop "$sim"
sim=""
say "rc430.exe: notice shown, ended by itself, instrument in remote mode"

# --- the silent uninstall ---------------------------------------------------------------------
"$wineserver" -k 2>/dev/null || true
timeout 300 "$wine" "$folder/Uninstall.exe" /S >"$scratch/uninstall.out" 2>&1 || fail "the silent uninstall failed"
# The uninstaller copies itself away and removes the folder from there: wait for it to finish.
timeout 300 "$wineserver" --wait || true
gone() { [ ! -e "$folder" ] && [ ! -e "$menu" ]; }
wait_for 60 gone || fail "left behind: $(find "$folder" "$menu" 2>/dev/null | tr '\n' ' ')"
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry remains"
say "uninstalled silently: no program file, shortcut or entry left; passed"
