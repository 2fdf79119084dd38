#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [release|asan|tsan] [extra cmake args].
#   release  build       RelWithDebInfo
#   asan     build-asan  Debug with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     build-tsan  RelWithDebInfo with ThreadSanitizer (no benchmarks, no GUI)
#   ZV_BUILD_TARGETS="T ..."  builds only those targets (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}; shift || true
case "$kind" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF) ;;
  tsan) dir=build-tsan
        args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON -DZV_BUILD_BENCH=OFF -DZV_BUILD_GUI=OFF) ;;
  *) echo "usage: scripts/build.sh [release|asan|tsan]" >&2; exit 2 ;;
esac
[ -n "${CI:-}" ] && args+=(-DZV_WERROR=ON)
cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
targets=()
for t in ${ZV_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
