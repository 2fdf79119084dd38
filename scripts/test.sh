#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the sanitizer build, then the
# DXF reader's tests with ThreadSanitizer, then a memcheck pass over the tests of the storage,
# model and selection layers and of the host's selection, then each fuzz target for a short
# fixed time.
#   scripts/test.sh          all of it
#   scripts/test.sh release  the normal build only (likewise asan; tsan, memcheck, fuzz: that
#                            stage)
#   ZV_FUZZ_SECONDS=N        seconds per fuzz target (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
kinds=("${@:-release asan tsan memcheck fuzz}")
for kind in ${kinds[@]}; do
  start=$SECONDS
  case "$kind" in
    release|asan)
      bash scripts/build.sh "$kind"
      dir=build; [ "$kind" = asan ] && dir=build-asan
      echo "== tests ($kind)"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        GTEST_SHUFFLE=1 ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
      ;;
    tsan)
      # The DXF reader's tests (its text files' entities are parsed on several threads) built
      # with ThreadSanitizer: only their program is built, and ctest runs its test suites.
      ZV_BUILD_TARGETS=host_dxf_tests bash scripts/build.sh tsan
      suites=$(build-tsan/bin/host_dxf_tests --gtest_list_tests | grep -v '^ ' | sed 's/\..*//' |
               paste -sd '|')
      echo "== tests (tsan: the DXF reader's)"
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 GTEST_SHUFFLE=1 \
        ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" --timeout 600 -R "^($suites)\."
      ;;
    memcheck)
      [ -d build ] || bash scripts/build.sh release
      echo "== memcheck (valgrind)"
      bash scripts/memcheck.sh build
      ;;
    fuzz)
      echo "== fuzz (${ZV_FUZZ_SECONDS:-20} s per target)"
      bash scripts/fuzz_ci.sh "${ZV_FUZZ_SECONDS:-20}"
      ;;
    *) echo "usage: scripts/test.sh [release|asan|tsan|memcheck|fuzz ...]" >&2; exit 2 ;;
  esac
  echo "== $kind: $((SECONDS - start)) s"
done
