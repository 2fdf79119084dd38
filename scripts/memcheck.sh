#!/usr/bin/env bash
# Runs the test programs of a build under valgrind's memcheck, several at once: any invalid
# access, use of an undefined value or definite leak fails the run (scripts/memcheck.supp lists
# the reports that are not faults of this project: GoogleTest and the dynamic loader).
#   scripts/memcheck.sh [BUILD_DIR] [PROGRAM ...]
# Default: build, and every test program there except the one that draws windows
# (gui_render_tests). Programs the tests start themselves run outside valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  for exe in "$build"/bin/*_tests; do
    name=$(basename "$exe")
    [ "$name" = gui_render_tests ] && continue
    programs+=("$name")
  done
fi
if ! command -v valgrind >/dev/null; then
  echo "memcheck: valgrind is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
logs=$(mktemp -d)
check() {
  local p=$1 exe=$build/bin/$1 start=$SECONDS
  if [ ! -x "$exe" ]; then
    echo "memcheck: $exe is not built"
    return 1
  fi
  if valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       --suppressions=scripts/memcheck.supp -q "$exe" --gtest_brief=1 >"$logs/$p.log" 2>&1; then
    echo "memcheck: $p clean ($((SECONDS - start)) s)"
  else
    echo "memcheck: $p FAILED ($((SECONDS - start)) s):"
    grep -E '^==[0-9]+==|FAILED' "$logs/$p.log" | head -60
    return 1
  fi
}
export -f check
export build logs
status=0
printf '%s\n' "${programs[@]}" | xargs -P "$(nproc)" -I{} bash -c 'check {}' || status=1
rm -rf "$logs"
exit $status
