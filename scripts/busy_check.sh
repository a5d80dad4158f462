#!/usr/bin/env bash
# Runs the late-line tests (the link's own code over qelt430-sim on a pseudo-terminal) and the
# end-to-end tests of Trans430 again and again beside two busy processes, as on a PC with other work
# running (a load of about 4 on two cores), and prints every test that failed in each run.
# Usage: scripts/busy_check.sh [RUNS] [BUILD_FOLDER]   (20 runs of build/ when not given)
set -euo pipefail
export LC_ALL=C  # numbers with a full stop, whatever the desktop's locale
cd "$(dirname "$0")/.."

runs=${1:-20}
build=${2:-build}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "busy_check.sh: RUNS must be a whole number from 1 (got '$runs')" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" != build ]; then
    echo "busy_check.sh: $build is no configured build folder" >&2
    exit 2
  fi
  scripts/setup.sh
  cmake --preset default
fi
cmake --build "$build" --parallel 2 --target integration_tests endtoend_tests

# The tests of the two test programs, by their CTest names (escaped for CTest's regular expression).
regex=$(ctest --test-dir "$build" -N --show-only=json-v1 | python3 -c '
import json, re, sys
names = [t["name"] for t in json.load(sys.stdin)["tests"]
         if t.get("command") and t["command"][0].rsplit("/", 1)[-1] in ("integration_tests", "endtoend_tests")]
print("^(" + "|".join(re.sub(r"([][()^$.*+?|\\])", r"\\\1", n) for n in names) + ")$" if names else "")
')
if [ -z "$regex" ]; then
  echo "busy_check.sh: no tests of integration_tests and endtoend_tests in $build" >&2
  exit 1
fi

# Two processes that keep a core busy each, ended with the script.
busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
trap 'exit 130' INT TERM
for _ in 1 2; do
  (while :; do :; done) &
  busy+=($!)
done

logs=$(mktemp -d)
failures=0
loads=()
echo "busy_check: $runs runs beside two busy processes; $(uptime)"
for run in $(seq 1 "$runs"); do
  log="$logs/run$run.log"
  # The output of each failed test stays in the run's log, for a look at why it failed.
  ctest --test-dir "$build" -R "$regex" --parallel 2 --output-on-failure >"$log" 2>&1 || true
  failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|Not Run\|SEGFAULT\|Subprocess aborted\|Exception\)[^)]*)$/\1 (\2)/p')
  count=0
  [ -z "$failed" ] || count=$(printf '%s\n' "$failed" | wc -l)
  total=$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$log")
  load=$(cut -d' ' -f1 /proc/loadavg)
  loads+=("$load")
  echo "run $run: $count of ${total:-?} failed (load $load)"
  [ -z "$failed" ] || printf '%s\n' "$failed" | sed 's/^/  /'
  [ -n "$total" ] || { echo "  (no test result; the log:)"; tail -n 20 "$log" | sed 's/^/  /'; count=1; }
  failures=$((failures + count))
done
stop_busy
busy=()
mean=$(printf '%s\n' "${loads[@]}" | awk '{ s += $1 } END { printf "%.1f", s / NR }')
echo "busy_check: $failures failures in $runs runs (mean load $mean at the end of a run); logs in $logs"
[ "$failures" -eq 0 ]
