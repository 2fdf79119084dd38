#!/usr/bin/env bash
# Writes the transcripts of the end-to-end runs as their new references (after a change that
# alters what the host prints); review them with `git diff tests/e2e/expected` before
# committing. Usage: tests/e2e/accept.sh [BUILD_DIR] [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
filter=${2:-*}
cmake --build "$build" --target e2e_tests >/dev/null
ZV_E2E_ACCEPT=1 "$build/bin/e2e_tests" --gtest_filter="$filter" | grep -E "wrote|SKIPPED|FAILED" || true
git status --short tests/e2e/expected
