#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang; the project's libraries with the fuzzer's
# coverage, ASan and UBSan) and runs each for a short fixed time.
#   scripts/fuzz_ci.sh [SECONDS]     build, then run each target SECONDS (default 20) seconds
#   scripts/fuzz_ci.sh --build-only  build only
# A crash, leak, hang or disagreement of any target fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "fuzz_ci: clang++ is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
link="-fsanitize=address,undefined"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZV_FUZZ=ON -DZV_WERROR=ON \
  -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF -DZV_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$link" "-DCMAKE_MODULE_LINKER_FLAGS=$link" >/dev/null
cmake --build build-fuzz --target fuzz_all -j "${ZV_FUZZ_BUILD_JOBS:-$(nproc)}"
[ "${1:-}" = "--build-only" ] && exit 0
ZV_FUZZ_PARALLEL=${ZV_FUZZ_PARALLEL:-$(nproc)} exec bash fuzz/run.sh "${1:-20}"
