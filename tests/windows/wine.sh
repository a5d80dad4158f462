#!/usr/bin/env bash
# The Wine side of the Windows tests. CTest sets WINEPREFIX (a prefix of the build's own),
# WINEDEBUG and WINEDLLOVERRIDES.
#   wine.sh prefix WINE WINESERVER                   makes the prefix (bounded) and waits for it
#   wine.sh stop   WINE WINESERVER                   stops the prefix's wine server
#   wine.sh check  WINE WINESERVER CHECK SIM FOLDER  the link check against qelt430-sim as COM1
set -euo pipefail
mode=$1 wine=$2 wineserver=$3
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"

case $mode in
prefix)
  # The first start of a prefix sets up a whole Windows folder tree and can take minutes on a busy
  # machine; a prefix that was made before is only checked.
  mkdir -p "$WINEPREFIX"
  if ! timeout 600 "$wine" wineboot --init; then
    echo "wineboot did not finish within 600 s" >&2
    exit 1
  fi
  timeout 300 "$wineserver" --wait
  test -f "$WINEPREFIX/system.reg"
  echo "Wine prefix ready: $WINEPREFIX"
  ;;
stop)
  "$wineserver" -k 2>/dev/null || true
  ;;
check)
  check=$4 sim=$5 folder=$6
  if [ ! -x "$sim" ]; then
    echo "qelt430-sim of the Linux build is missing: $sim (cmake --build --preset default --target qelt430-sim)" >&2
    exit 1
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  cd "$folder"
  # The full record store as a memory image, written by the check program itself.
  timeout 120 "$wine" "$check" --write-image records.img

  "$sim" --dir "$folder" --port 1 --load records.img --start-remote --log sim.log &
  sim_pid=$!
  stop_sim() { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  trap stop_sim EXIT
  for _ in $(seq 1 300); do
    [ -L "$folder/COM1" ] && break
    sleep 0.1
  done
  pty=$(readlink "$folder/COM1")
  echo "qelt430-sim serves COM1 on $pty"

  # COM1 is the simulator's pseudo-terminal; COM250 is mapped to a path that does not exist, and
  # COM249 is not mapped at all (Wine then tries /dev/ttyS248, which no machine has). Wine maps
  # its COM ports when its server starts, so the server is stopped after the change.
  # The wine server that these start writes its object list into wineserver.log when stopped.
  timeout 120 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$pty" /f >/dev/null 2>>wineserver.log
  timeout 120 "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM250 /t REG_SZ /d "$folder/no-such-device" /f \
    >/dev/null 2>>wineserver.log
  "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" --wait || true

  status=0
  timeout 600 "$wine" "$check" COM1 records.img || status=$?
  timeout 120 "$wine" "$check" --open-error COM250 || status=$?
  timeout 120 "$wine" "$check" --open-error COM249 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "--- the simulator's log (last lines)"
    tail -n 40 sim.log || true
  fi
  exit "$status"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
