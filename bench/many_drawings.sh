#!/usr/bin/env bash
# `zvfilter select` over many drawings: 200 drawings of 10,000 objects each, with one job and
# with one job per core, and prints the wall time, drawings and objects per second of each.
#   bench/many_drawings.sh [BUILD_DIR] [DRAWINGS] [OBJECTS]   (default build 200 10000)
# The drawings are made once by bench/make_drawing.py (Debian's python3-ezdxf): eight of them
# with different seeds, the rest copies, kept under ${TMPDIR:-/tmp}/zvmany_OBJECTS/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-200}
objects=${3:-10000}
cmake --build "$build" --target zvfilter_tool zvfilterres >/dev/null
tool=$build/bin/zvfilter
dir=${TMPDIR:-/tmp}/zvmany_$objects
mkdir -p "$dir"
for seed in 1 2 3 4 5 6 7 8; do
  if [ ! -s "$dir/seed$seed.dxf" ]; then
    echo "making drawing $seed of $objects objects (once)..." >&2
    /usr/bin/python3 bench/make_drawing.py "$objects" "$dir/seed$seed.dxf.part" --format R2018 \
      --seed "$seed"
    mv "$dir/seed$seed.dxf.part" "$dir/seed$seed.dxf"
  fi
done
drawings=()
for ((k = 0; k < count; ++k)); do
  name=$dir/d$k.dxf
  [ -e "$name" ] || cp "$dir/seed$((k % 8 + 1)).dxf" "$name"
  drawings+=("$name")
done
filters=$dir/zvfilters.txt
printf ';; zvfilter named filter lists\r\n:ai_lisp|Circles on L0*\r\n(0 . "CIRCLE")\r\n(8 . "L0*")\r\n:ai_str|Circles on L0*\r\nObject Type\t\t=\tCircle\r\nLayer\t\t=\tL0*\r\n' \
  >"$filters"
cores=$(nproc)
run() {
  local jobs=$1 start end passed
  # A first run fills the page cache; the second is measured.
  "$tool" select "${drawings[@]}" --filters "$filters" --list "Circles on L0*" --summary \
    --jobs "$jobs" >/dev/null
  start=$(date +%s.%N)
  passed=$("$tool" select "${drawings[@]}" --filters "$filters" --list "Circles on L0*" \
    --summary --jobs "$jobs" | awk -F'\t' '{n += $2} END {print n}')
  end=$(date +%s.%N)
  awk -v j="$jobs" -v s="$start" -v e="$end" -v d="$count" -v o="$objects" -v p="$passed" \
    'BEGIN {t = e - s; printf "--jobs %-3d %7.2f s  %8.1f drawings/s  %6.2f M objects/s  (%d pass)\n",
            j, t, d / t, d * o / t / 1e6, p}'
}
echo "$count drawings of $objects objects, $cores cores"
run 1
run "$cores"
