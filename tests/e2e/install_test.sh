#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed zvhost on the installed
# sample drawing: it must find its libraries, the filter module and the resource module, and
# print the same transcript as the build's program does (tests/e2e/expected/pickfirst_then_filter.txt).
# Then: both programs' --version and manual pages (every option and verb their --help texts
# name, the exit codes), and the Debian package: its programs and libraries stripped, their
# debug symbols in the -dbgsym package, the manual pages in it.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zvinst.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/zvhost bin/zvfilter share/man/man1/zvhost.1.gz share/man/man1/zvfilter.1.gz \
         lib/zvfilter/zvfilter.so lib/zvfilter/zvfilterres.so lib/zvfilter/libzvhost.so \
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

fail() { echo "$*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
for program in zvhost zvfilter; do
  out=$("$prefix/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out', not '$program $version'"
done

# A manual page names every option and verb of the program's --help texts and its exit codes.
page() { MANWIDTH=200 man -l "$prefix/share/man/man1/$1.1.gz" 2>&1 | col -b; }
check_page() {
  local program=$1 help=$2 text word
  text=$(page "$program")
  grep -q "^NAME" <<<"$text" || fail "$program.1 does not render: $text"
  grep -q "zvfilter $version" <<<"$text" || fail "$program.1 does not name the package version $version"
  grep -q "^EXIT STATUS" <<<"$text" || fail "$program.1 has no EXIT STATUS"
  grep -q "^EXAMPLES" <<<"$text" || fail "$program.1 has no EXAMPLES"
  for word in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$word" <<<"$text" || fail "$program.1 does not describe $word"
  done
}
help=$("$prefix/bin/zvhost" --help)
check_page zvhost "$help --version"
help=$("$prefix/bin/zvfilter" --help)
zvfilter_page=$(page zvfilter)
for verb in $(sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' <<<"$help"); do
  grep -q "^ *zvfilter $verb" <<<"$zvfilter_page" || fail "zvfilter.1 has no synopsis of $verb"
  help+=$'\n'$("$prefix/bin/zvfilter" "$verb" --help)
done
check_page zvfilter "$help"
for code in 0 1 2; do
  sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$zvfilter_page" | grep -q "^ *$code" ||
    fail "zvfilter.1: no exit code $code"
done
echo "both programs print version $version; their manual pages describe every option and verb"

# The Debian package: the programs and libraries stripped, the debug symbols packed apart.
package=$prefix/package
(cd "$build" && cpack -G DEB -B "$package" >"$prefix/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$prefix/cpack.log")"
deb=$(ls "$package"/*.deb 2>/dev/null | grep -v dbgsym | head -n 1 || true)
[ -n "$deb" ] || fail "no package in $package"
dpkg-deb -x "$deb" "$package/root"
for f in usr/share/man/man1/zvhost.1.gz usr/share/man/man1/zvfilter.1.gz usr/bin/zvhost \
         usr/bin/zvfilter; do
  [ -e "$package/root/$f" ] || fail "not in the package: $f"
done
elves=0
while IFS= read -r f; do
  if readelf -h "$f" >/dev/null 2>&1; then
    elves=$((elves + 1))
    if readelf -S -W "$f" | grep -qE '\.debug_info|\.symtab'; then fail "not stripped: ${f#"$package/root/"}"; fi
  fi
done < <(find "$package/root" -type f)
[ "$elves" -ge 5 ] || fail "only $elves programs and libraries in the package"
dbgsym=$(ls "$package"/*dbgsym* 2>/dev/null | head -n 1 || true)
[ -n "$dbgsym" ] || fail "no debug symbols package beside $deb"
symbols=$(dpkg-deb -c "$dbgsym")
grep -q '/usr/lib/debug/.build-id/.*\.debug' <<<"$symbols" ||
  fail "the debug symbols package holds no .debug files: $symbols"
echo "the package's $elves programs and libraries are stripped; the debug symbols are in $(basename "$dbgsym")"
