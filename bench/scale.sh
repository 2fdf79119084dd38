#!/usr/bin/env bash
# Load-and-select speed at every size: `zvfilter select` of one list (circles on layer L07 with
# a radius of at least 2.5) on drawings of 10,000 to 5,000,000 objects in the 2018, 2000 and
# 1992 formats, each run as a whole process, beside an ezdxf script that reads the drawing and
# queries the same objects (up to 1,000,000 objects); with all cores and on two cores.
#
#   bench/scale.sh [BUILD_DIR] [--sizes 10k,100k,1M,5M] [--formats R2018,R2000,R12]
#                  [--modes all,two] [--runs N] [--cpus 0,1] [--no-ezdxf] [--ezdxf-max N]
#                  [--precise]
#
# BUILD_DIR (default build) holds bin/zvfilter; its targets zvfilter_tool and zvfilterres are
# built first. The drawings are made once by bench/make_drawing.py (seed 1; with --precise its
# drawings of full-precision coordinates, radii and thicknesses) and kept under
# ${TMPDIR:-/tmp}/zvscale/. Each zvfilter figure is the median of --runs runs (default 5)
# after one warm-up run that fills the page cache; ezdxf runs three times below 1,000,000
# objects and once from there on, its median shown. Mode "all": every core the machine gives;
# mode "two": the whole process (zvfilter or python) under `taskset -c 0,1` (--cpus).
# Checks: zvfilter and ezdxf print the same handles in the same order, every zvfilter run of a
# drawing prints the same bytes, the same bytes in both modes, and zvfilter writes nothing on
# stderr (a note of the reader is shown under the table).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
sizes=10k,100k,1M,5M
formats=R2018,R2000,R12
modes=all,two
runs=5
cpus=0,1
ezdxf=1
ezdxf_max=1000000
precise=()
suffix=
usage() {
  sed -n '7,9p' "$0" | sed 's/^# *//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --sizes) sizes=${2:?}; shift 2 ;;
    --formats) formats=${2:?}; shift 2 ;;
    --modes) modes=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --cpus) cpus=${2:?}; shift 2 ;;
    --no-ezdxf) ezdxf=0; shift ;;
    --ezdxf-max) ezdxf_max=${2:?}; shift 2 ;;
    --precise) precise=(--precise); suffix=p; shift ;;
    -h|--help) usage ;;
    -*) echo "scale.sh: unknown option $1" >&2; usage ;;
    *) build=$1; shift ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "scale.sh: --runs needs a positive number" >&2; exit 2; }

number() {  # 10k -> 10000, 5M -> 5000000
  case $1 in
    *[kK]) echo $((${1%?} * 1000)) ;;
    *[mM]) echo $((${1%?} * 1000000)) ;;
    *) echo $(($1)) ;;
  esac
}
IFS=, read -ra size_list <<<"$sizes"
IFS=, read -ra format_list <<<"$formats"
IFS=, read -ra mode_list <<<"$modes"
counts=()
for s in "${size_list[@]}"; do counts+=("$(number "$s")"); done
for f in "${format_list[@]}"; do
  case $f in R2018|R2000|R12) ;; *) echo "scale.sh: unknown format $f" >&2; exit 2 ;; esac
done
for m in "${mode_list[@]}"; do
  case $m in all|two) ;; *) echo "scale.sh: unknown mode $m (all, two)" >&2; exit 2 ;; esac
done

cmake --build "$build" -j 3 --target zvfilter_tool zvfilterres >/dev/null
tool=$build/bin/zvfilter
# The commit the build's source tree is at, and whether it has changes of its own there.
src_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if commit=$(git -C "$src_dir" rev-parse --short HEAD 2>/dev/null); then
  if [ -n "$(git -C "$src_dir" status --porcelain -- src apps CMakeLists.txt)" ]; then
    commit="$commit with uncommitted changes in src/ or apps/ of $src_dir"
  fi
else
  commit="unknown ($src_dir is no git work tree)"
fi
echo "zvfilter of $src_dir, commit $commit" >&2
python=/usr/bin/python3
tools=bench/scale_tools.py
dir=${TMPDIR:-/tmp}/zvscale
mkdir -p "$dir"
run_dir=$(mktemp -d "$dir/run.XXXXXX")
results=$run_dir/results.tsv
: >"$results"

# The list: a type, a layer and a radius comparison, in both forms of the named-filter file.
list="Big circles on L07"
layer=L07
radius=2.5
filters=$run_dir/zvfilters.txt
printf ';ZvFilter named filter lists\r\n:ai_lisp|%s\r\n(0 . "CIRCLE")\r\n(8 . "%s")\r\n(-4 . ">=")\r\n(40 . 2.500000000000000)\r\n:ai_str|%s\r\nObject Type\t\t=\tCircle\r\nLayer\t\t=\t%s\r\nCircle Radius\t\t>=\t2.500000000000000\r\n' \
  "$list" "$layer" "$list" "$layer" >"$filters"
"$tool" check "$filters" >/dev/null

drawing_of() { echo "$dir/${1}_${2}_s1${suffix}.dxf"; }
for f in "${format_list[@]}"; do
  for n in "${counts[@]}"; do
    d=$(drawing_of "$f" "$n")
    if [ ! -s "$d" ]; then
      echo "making $d (once)..." >&2
      start=$(date +%s)
      "$python" bench/make_drawing.py "$n" "$d.part" --format "$f" --seed 1 "${precise[@]}"
      mv "$d.part" "$d"
      echo "  $(( $(date +%s) - start )) s, $(( $(stat -c %s "$d") / 1000000 )) MB" >&2
    fi
  done
done

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
notes=()
for mode in "${mode_list[@]}"; do
  prefix=()
  [ "$mode" = two ] && prefix=(taskset -c "$cpus")
  echo "mode $mode: load average $(loadavg) at the start" >&2
  eval "load_start_$mode=\"\$(loadavg)\""
  for n in "${counts[@]}"; do
    for f in "${format_list[@]}"; do
      d=$(drawing_of "$f" "$n")
      bytes=$(stat -c %s "$d")
      out=$run_dir/$mode.$f.$n
      # Warm-up: fills the page cache, its figures are not kept.
      "$python" "$tools" run "$out.zv" -- "${prefix[@]}" "$tool" select "$d" --filters "$filters" \
        --list "$list" >/dev/null
      for ((r = 1; r <= runs; ++r)); do
        read -r wall cpu peak rc < <("$python" "$tools" run "$out.zv.$r" -- "${prefix[@]}" \
          "$tool" select "$d" --filters "$filters" --list "$list")
        if [ "$rc" != 0 ]; then
          echo "zvfilter select $d failed ($rc):" >&2
          cat "$out.zv.$r.err" >&2
          exit 1
        fi
        printf 'time\t%s\t%s\t%s\t%s\tzvfilter\t%s\t%s\t%s\n' "$mode" "$n" "$f" "$bytes" \
          "$wall" "$cpu" "$peak" >>"$results"
        if ! cmp -s "$out.zv" "$out.zv.$r"; then
          notes+=("$mode $f $n: zvfilter run $r printed other bytes than the warm-up run")
        fi
        rm -f "$out.zv.$r" "$out.zv.$r.err"
      done
      if [ -s "$out.zv.err" ]; then
        notes+=("$mode $f $n: zvfilter wrote on stderr: $(head -c 300 "$out.zv.err")")
      fi
      selected=$(wc -l <"$out.zv")
      printf 'check\t%s\t%s\t%s\tselected\t%s\n' "$mode" "$n" "$f" "$selected" >>"$results"
      echo "  $mode $f $n: zvfilter $wall s (last run), $selected selected" >&2

      if [ "$ezdxf" = 1 ] && [ "$n" -le "$ezdxf_max" ]; then
        ez_runs=3
        [ "$n" -ge 1000000 ] && ez_runs=1
        for ((r = 1; r <= ez_runs; ++r)); do
          read -r wall cpu peak rc < <("$python" "$tools" run "$out.ez" -- "${prefix[@]}" \
            "$python" bench/scale_ezdxf.py "$d" --layer "$layer" --radius "$radius")
          if [ "$rc" != 0 ]; then
            echo "the ezdxf script failed on $d ($rc):" >&2
            cat "$out.ez.err" >&2
            exit 1
          fi
          printf 'time\t%s\t%s\t%s\t%s\tezdxf\t%s\t%s\t%s\n' "$mode" "$n" "$f" "$bytes" \
            "$wall" "$cpu" "$peak" >>"$results"
        done
        echo "  $mode $f $n: ezdxf $wall s (last run), $(wc -l <"$out.ez") selected" >&2
        if cmp -s "$out.zv" "$out.ez"; then
          same=yes
        elif cmp -s <(sort "$out.zv") <(sort "$out.ez"); then
          same="same set, other order"
        else
          same="NO (ezdxf $(wc -l <"$out.ez"))"
          notes+=("$mode $f $n: zvfilter and ezdxf differ, see $out.zv and $out.ez")
        fi
        printf 'check\t%s\t%s\t%s\tezdxf\t%s\n' "$mode" "$n" "$f" "$same" >>"$results"
      fi
    done
  done
  eval "load_end_$mode=\"\$(loadavg)\""
done

# The same bytes with all cores and with two.
if [ ${#mode_list[@]} -eq 2 ]; then
  for n in "${counts[@]}"; do
    for f in "${format_list[@]}"; do
      if cmp -s "$run_dir/all.$f.$n.zv" "$run_dir/two.$f.$n.zv"; then same=yes; else
        same=NO
        notes+=("$f $n: zvfilter printed other bytes on two cores than on all cores")
      fi
      for mode in all two; do
        printf 'check\t%s\t%s\t%s\tmodes\t%s\n' "$mode" "$n" "$f" "$same" >>"$results"
      done
    done
  done
fi

echo
echo "$(nproc) cores; zvfilter: median of $runs runs after a warm-up; ezdxf $(/usr/bin/python3 -c \
  'import ezdxf; print(ezdxf.__version__)'): median of 3 runs below 1,000,000 objects, 1 run from there on"
echo "list: type CIRCLE, layer $layer, radius >= $radius; zvfilter built at commit $commit"
[ -n "$suffix" ] && echo "drawings of full-precision coordinates, radii and thicknesses (--precise)"
for mode in "${mode_list[@]}"; do
  echo
  if [ "$mode" = all ]; then title="All cores"; else title="Two cores (taskset -c $cpus)"; fi
  start_var=load_start_$mode
  end_var=load_end_$mode
  "$python" "$tools" table "$results" "$mode" \
    "$title; load average ${!start_var} at the start, ${!end_var} at the end:"
done
if [ ${#notes[@]} -gt 0 ]; then
  echo
  echo "Notes:"
  printf '  %s\n' "${notes[@]}"
fi
echo
echo "(the outputs and raw figures are in $run_dir)"
