#!/usr/bin/env bash
# Sets up, builds and runs the host on the bundled sample drawing: with a display in the main
# window; on a terminal the command line is yours (type HELP; QUIT ends); without either the
# bundled demo script plays and the host ends. The demo works in its own root folder,
# build/demo-root, made afresh each time, so it never touches your named-filter file.
#   scripts/run.sh [zvhost options]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
# With a display, the main window (when the program was built with it).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ldd build/bin/zvhost 2>/dev/null | grep -q libwx_; then
  exec build/bin/zvhost --gui "$@" samples/sample.dxf
fi
if [ -t 0 ] && [ -t 1 ]; then
  exec build/bin/zvhost "$@" samples/sample.dxf
fi
rm -rf build/demo-root
exec build/bin/zvhost --root build/demo-root "$@" --script samples/demo.scr samples/sample.dxf
