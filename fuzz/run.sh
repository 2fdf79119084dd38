#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds (default 60), a few at a time, on a copy of its
# seed corpus, and prints each target's executions and findings. Findings (crash-*, leak-*,
# timeout-*, oom-* files) are kept in build-fuzz/findings/<target>/.
#   fuzz/run.sh [SECONDS] [TARGET ...]      (builds build-fuzz first)
#   ZV_FUZZ_PARALLEL=N                      targets run at once (default 3)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/fuzz_ci.sh --build-only || exit 1
bin=build-fuzz/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$bin"/fuzz_*; do targets+=("$(basename "$t")"); done
fi
parallel=${ZV_FUZZ_PARALLEL:-3}
work=build-fuzz/work
mkdir -p "$work"

run_one() {
  local target=$1 name=${1#fuzz_}
  local corpus=$work/corpus/$name findings=build-fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  local before
  before=$(find "$findings" -type f | wc -l)
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
                 -artifact_prefix="$findings/")
  [ -f "fuzz/$name.options" ] && read -ra extra < "fuzz/$name.options" && options+=("${extra[@]}")
  # ZV_FUZZ_EXTRA: more libFuzzer options, e.g. "-fork=1 -ignore_crashes=1" to go on past a finding.
  read -ra more <<< "${ZV_FUZZ_EXTRA:-}" && options+=("${more[@]}")
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin/$target" "${options[@]}" "$corpus" >"$work/$name.log" 2>&1
  local status=$?
  local execs
  execs=$(grep -m1 'stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}')
  local found
  found=$(( $(find "$findings" -type f | wc -l) - before ))
  local ran="${seconds} s"
  [ $status -ne 0 ] && ran="until a finding stopped it"
  echo "$target: ${execs:-?} executions, $ran, exit $status, new findings $found" \
       "(log $work/$name.log)"
  return $status
}

failed=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
