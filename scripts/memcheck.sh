#!/usr/bin/env bash
# Runs test programs of a build under valgrind's memcheck: any invalid access, use of an
# undefined value or definite leak fails the run.
#   scripts/memcheck.sh [BUILD_DIR] [PROGRAM ...]   (default: build, and the programs below)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(storage_tests model_tests selection_tests host_selection_tests)
if ! command -v valgrind >/dev/null; then
  echo "memcheck: valgrind is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
failed=0
for p in "${programs[@]}"; do
  exe=$build/bin/$p
  if [ ! -x "$exe" ]; then
    echo "memcheck: $exe is not built" >&2
    failed=1
    continue
  fi
  log=$(mktemp)
  start=$SECONDS
  if valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       --track-origins=no -q "$exe" --gtest_brief=1 >"$log" 2>&1; then
    echo "memcheck: $p clean ($((SECONDS - start)) s)"
  else
    echo "memcheck: $p FAILED ($((SECONDS - start)) s):"
    grep -E '^==[0-9]+==|FAILED' "$log" | head -60
    failed=1
  fi
  rm -f "$log"
done
exit $failed
