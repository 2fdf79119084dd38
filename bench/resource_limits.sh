#!/usr/bin/env bash
# Runs bench/resource_limits on each large input under /usr/bin/time -v and prints its own
# report with the elapsed time and peak memory (maximum resident set size) of each run.
#   bench/resource_limits.sh [BUILD_DIR]     (default build; the program and zvfilterres built)
# The million-object drawing is made once by bench/make_drawing.py (Debian's python3-ezdxf)
# and kept as ${TMPDIR:-/tmp}/zvlimits_1000000.dxf.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target resource_limits zvfilterres >/dev/null
program=$build/bin/resource_limits
drawing=${TMPDIR:-/tmp}/zvlimits_1000000.dxf
if [ ! -s "$drawing" ]; then
  echo "making the drawing of a million objects (once)..." >&2
  /usr/bin/python3 bench/make_drawing.py 1000000 "$drawing" --format R2018
fi
run() {
  local log
  log=$(mktemp)
  /usr/bin/time -v "$program" "$@" 2>"$log" || echo "  (exit status $?)"
  awk -F': ' '/Elapsed \(wall clock\)/ {t=$2} /Maximum resident set size/ {m=$2}
       END {printf "  elapsed %s, peak memory %.1f MB\n", t, m / 1024}' "$log"
  rm -f "$log"
}
run records 70000
run longline 8
run longline 32
run sparse 1
run items 10000
run drawing "$drawing"
run nested 40
run nested 100000
run texttests 20000
run texttests 40000
run distincttexts 2000
run distincttexts 20000
run removeall 400000
run geometry angles
run geometry nesting
run geometry spline
run geometry polyline
