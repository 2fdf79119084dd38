#!/usr/bin/python3
"""Helpers of bench/scale.sh: time a whole process, and print the tables of a run.

  scale_tools.py run OUT -- COMMAND [ARG ...]
      Runs COMMAND with its stdout in OUT and its stderr in OUT.err, waits for it with wait4
      and prints one line: wall seconds, CPU seconds (user + system), peak resident memory
      in KB (the kernel's maximum resident set of the process), exit status.
  scale_tools.py table RESULTS.tsv MODE TITLE
      Prints the Markdown table of MODE from the rows scale.sh wrote (see scale.sh).
"""
import os
import statistics
import subprocess
import sys
import time


def run(argv):
    if len(argv) < 3 or argv[1] != "--":
        sys.exit("usage: scale_tools.py run OUT -- COMMAND [ARG ...]")
    out = argv[0]
    with open(out, "wb") as stdout, open(out + ".err", "wb") as stderr:
        start = time.perf_counter()
        proc = subprocess.Popen(argv[2:], stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=stderr)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    print("%.6f %.6f %d %d" % (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
                               proc.returncode))


def fmt_count(n):
    return "{:,}".format(n)


def table(argv):
    path, mode, title = argv
    # Rows: time MODE OBJECTS FORMAT FILE_BYTES TOOL WALL CPU PEAK_KB
    #       check MODE OBJECTS FORMAT NAME VALUE
    times = {}
    checks = {}
    order = []
    with open(path) as f:
        for line in f:
            cols = line.rstrip("\n").split("\t")
            if cols[0] == "time" and cols[1] == mode:
                key = (int(cols[2]), cols[3])
                if key not in order:
                    order.append(key)
                times.setdefault(key + (cols[5],), []).append(
                    (float(cols[6]), float(cols[7]), int(cols[8]), int(cols[4])))
            elif cols[0] == "check" and cols[1] == mode:
                checks[(int(cols[2]), cols[3], cols[4])] = cols[5]
    print(title)
    print()
    print("| objects | format | file MB | selected | zvfilter wall s | cpu s | peak MB | "
          "peak/file | ns/object | ezdxf wall s | cpu s | peak MB | ezdxf/zvfilter | "
          "= ezdxf | = other mode |")
    print("|" + "---|" * 15)
    for objects, fmt in order:
        zv = times.get((objects, fmt, "zvfilter"), [])
        ez = times.get((objects, fmt, "ezdxf"), [])
        if not zv:
            continue
        size = zv[0][3] / 1e6
        wall = statistics.median(r[0] for r in zv)
        cpu = statistics.median(r[1] for r in zv)
        peak = statistics.median(r[2] for r in zv) * 1024 / 1e6  # KiB -> MB, as the file's size
        row = [fmt_count(objects), fmt, "%.1f" % size,
               checks.get((objects, fmt, "selected"), "?"),
               "%.3f" % wall, "%.3f" % cpu, "%.0f" % peak, "%.2f" % (peak / size),
               "%.0f" % (wall * 1e9 / objects)]
        if ez:
            ewall = statistics.median(r[0] for r in ez)
            row += ["%.2f" % ewall, "%.2f" % statistics.median(r[1] for r in ez),
                    "%.0f" % (statistics.median(r[2] for r in ez) * 1024 / 1e6),
                    "%.0f" % (ewall / wall)]
        else:
            row += ["-"] * 4
        row += [checks.get((objects, fmt, "ezdxf"), "-"), checks.get((objects, fmt, "modes"), "-")]
        print("| " + " | ".join(row) + " |")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("run", "table"):
        sys.exit(__doc__)
    (run if sys.argv[1] == "run" else table)(sys.argv[2:])


if __name__ == "__main__":
    main()
