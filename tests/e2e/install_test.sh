#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed zvhost on the installed
# sample drawing: it must find its libraries, the filter module and the resource module, and
# print the same transcript as the build's program does (tests/e2e/expected/pickfirst_then_filter.txt).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zvinst.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/zvhost lib/zvfilter/zvfilter.so lib/zvfilter/zvfilterres.so lib/zvfilter/libzvhost.so \
         lib/zvfilter/libzvplatform.so share/zvfilter/sample.dxf; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
cp "$src/tests/e2e/scripts/pickfirst.scr" "$prefix/pickfirst.scr"
cd "$prefix/share/zvfilter"
actual=$(env -u ZVHOST_ROOT -u ZVHOST_SUPPORT "$prefix/bin/zvhost" --root "$prefix/root" \
  --script "$prefix/pickfirst.scr" sample.dxf 2>&1)
expected=$(tail -n +2 "$src/tests/e2e/expected/pickfirst_then_filter.txt" | sed '$d' \
  | sed 's|samples/sample.dxf|sample.dxf|')
if [ "$actual" != "$expected" ]; then
  echo "the installed zvhost printed something else:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "installed zvhost ran the script as the build's does"
