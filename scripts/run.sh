#!/usr/bin/env bash
# Sets up, builds and runs the main job on the bundled sample drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
if [ -x build/bin/zvhost ]; then
  exec build/bin/zvhost "$@" samples/sample.dxf
fi
echo "The host program is not built yet; what exists is the library layers and their tests:"
ctest --test-dir build -N | tail -n 1
