#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the sanitizer build.
#   scripts/test.sh          both configurations
#   scripts/test.sh release  the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
kinds=("${@:-release asan}")
for kind in ${kinds[@]}; do
  bash scripts/build.sh "$kind"
  dir=build; [ "$kind" = asan ] && dir=build-asan
  echo "== tests ($kind)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    GTEST_SHUFFLE=1 ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
done
