#!/usr/bin/env bash
# The fuzz targets of the link and protocol code (clang, libFuzzer, in build-fuzz/).
#
#   scripts/fuzz.sh                       configure, build and run every target briefly (the workflow
#                                         preset "fuzz", as the test command does)
#   scripts/fuzz.sh run TARGET [SECONDS]  run one target longer (300 s unless told) over a fresh copy
#                                         of its seeds; the grown corpus stays in
#                                         build-fuzz/tests/fuzz/TARGET/corpus, a finding in .../findings
#   scripts/fuzz.sh seeds                 rewrite tests/fuzz/corpus with the seed writer
#
# TARGET is download_fuzz, hextoint_fuzz, numbertext_fuzz or table_fuzz (seeded from tests/tables/files). Needs the Debian packages clang and
# libclang-rt-14-dev besides those of scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
targets="download_fuzz hextoint_fuzz numbertext_fuzz table_fuzz"

usage() {
  sed -n '3,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

case "${1:-all}" in
  all)
    exec cmake --workflow --preset fuzz
    ;;
  run)
    target="${2:-}"
    seconds="${3:-300}"
    [[ " $targets " == *" $target "* && "$seconds" =~ ^[0-9]+$ ]] || usage
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz --target "$target"
    seeds="tests/fuzz/corpus/$target"
    [ "$target" = table_fuzz ] && seeds=tests/tables/files
    exec cmake -DFUZZER="$build/bin/$target" -DSEEDS="$seeds" \
      -DWORK="$build/tests/fuzz/$target" -DSECONDS="$seconds" -DOPTIONS="tests/fuzz/$target.options" \
      -P tests/fuzz/run_fuzz.cmake
    ;;
  seeds)
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz --target fuzz_seeds
    rm -rf tests/fuzz/corpus
    "$build/bin/fuzz_seeds" tests/fuzz/corpus
    ;;
  *)
    usage
    ;;
esac
