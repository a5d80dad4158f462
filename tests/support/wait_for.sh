# Sourced by the test scripts: wait_for SECONDS COMMAND... polls COMMAND every 0.1 s for at most
# SECONDS seconds and returns 0 as soon as it succeeds, 1 when it never did.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
