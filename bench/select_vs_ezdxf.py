#!/usr/bin/python3
"""Times the host's "_X" selection and ezdxf's query side by side on one generated drawing.

Writes a DXF drawing of N entities (lines, circles, arcs, texts and points on 24 layers, with
explicit and by-layer colours), runs the File_* benchmarks of select_bench on it, then loads the
same file with ezdxf and times the same two selections with its query language:

  1. type CIRCLE, layer WALLS, radius >= 2.5
  2. (LINE or ARC), colour 1, layer "A*"

Prints both times, their ratio, the plain type pass, and whether both found the same objects.
Run with the Debian python that has ezdxf:

  /usr/bin/python3 bench/select_vs_ezdxf.py --bench build/bin/select_bench --count 1000000
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time


def write_drawing(path, count, seed=12345):
    rnd = random.Random(seed)
    layers = ["0", "WALLS", "DOORS", "WINDOWS"] + ["A%d" % k for k in range(1, 21)]
    out = []
    w = out.append
    w("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n")
    w("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n%d\n" % len(layers))
    for name in layers:
        w("0\nLAYER\n2\n%s\n70\n0\n62\n7\n6\nCONTINUOUS\n" % name)
    w("0\nENDTAB\n0\nENDSEC\n")
    w("0\nSECTION\n2\nENTITIES\n")
    for i in range(count):
        x = rnd.randrange(100000) / 10.0
        y = rnd.randrange(100000) / 10.0
        size = rnd.randrange(500) / 100.0
        layer = layers[rnd.randrange(len(layers))]
        color = "62\n%d\n" % rnd.randint(1, 7) if rnd.randrange(3) else ""
        kind = rnd.randrange(5)
        if kind == 0:
            w("0\nLINE\n8\n%s\n%s10\n%g\n20\n%g\n30\n0\n11\n%g\n21\n%g\n31\n0\n"
              % (layer, color, x, y, x + size, y + 1))
        elif kind == 1:
            w("0\nCIRCLE\n8\n%s\n%s10\n%g\n20\n%g\n30\n0\n40\n%g\n" % (layer, color, x, y, size))
        elif kind == 2:
            w("0\nARC\n8\n%s\n%s10\n%g\n20\n%g\n30\n0\n40\n%g\n50\n0\n51\n90\n"
              % (layer, color, x, y, size))
        elif kind == 3:
            w("0\nTEXT\n8\n%s\n%s10\n%g\n20\n%g\n30\n0\n40\n0.25\n1\nRoom %d\n"
              % (layer, color, x, y, i % 500))
        else:
            w("0\nPOINT\n8\n%s\n%s10\n%g\n20\n%g\n30\n0\n" % (layer, color, x, y))
        if len(out) > 10000:
            yield "".join(out)
            out.clear()
    w("0\nENDSEC\n0\nEOF\n")
    yield "".join(out)


def run_host(bench, path):
    env = dict(os.environ, ZV_BENCH_DXF=path)
    proc = subprocess.run(
        [bench, "--benchmark_filter=^File_", "--benchmark_format=json",
         "--benchmark_min_time=0.5"],
        env=env, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit("select_bench failed:\n" + proc.stderr)
    results = {}
    for b in json.loads(proc.stdout)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("select_bench: %s: %s" % (b["name"], b.get("error_message")))
        results[b["name"]] = (b["real_time"], b.get("selected"))
    return results


def best_of(fn, runs=3):
    best = None
    value = None
    for _ in range(runs):
        t0 = time.perf_counter()
        value = fn()
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    return best * 1000.0, value


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", default="build/bin/select_bench")
    ap.add_argument("--count", type=int, default=1000000)
    ap.add_argument("--dxf", default=None, help="drawing to write (default: a temporary file)")
    args = ap.parse_args()

    import ezdxf  # the Debian package python3-ezdxf

    path = args.dxf or os.path.join(tempfile.gettempdir(), "zv_select_%d.dxf" % args.count)
    t0 = time.perf_counter()
    with open(path, "w", encoding="ascii") as f:
        for chunk in write_drawing(path, args.count):
            f.write(chunk)
    print("drawing: %s, %d entities, written in %.1f s" % (path, args.count,
                                                            time.perf_counter() - t0))

    host = run_host(args.bench, path)

    t0 = time.perf_counter()
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    print("ezdxf %s loaded it in %.1f s" % (ezdxf.__version__, time.perf_counter() - t0))

    queries = [
        ("type CIRCLE, layer WALLS, radius >= 2.5", "File_SelectCircleWallsRadius",
         'CIRCLE[layer=="WALLS" & radius>=2.5]'),
        ("(LINE or ARC), colour 1, layer A*", "File_SelectGroupedLineArcColorLayer",
         'LINE ARC[color==1 & layer ? "A.*"]'),
    ]
    plain_ms = host["File_PlainTypePass"][0]
    print()
    print("%-42s %12s %12s %8s %14s %s" % ("filter", "host ms", "ezdxf ms", "ratio",
                                          "vs plain pass", "same objects"))
    for label, name, query in queries:
        host_ms, host_count = host[name]
        ez_ms, ez_count = best_of(lambda: len(msp.query(query)))
        same = "yes" if host_count is not None and int(host_count) == ez_count else \
            "NO (host %s, ezdxf %d)" % (host_count, ez_count)
        print("%-42s %12.3f %12.1f %8.0fx %13.2fx %s" % (label, host_ms, ez_ms, ez_ms / host_ms,
                                                        host_ms / plain_ms, same))
    print("%-42s %12.3f" % ("plain pass reading each type", plain_ms))


if __name__ == "__main__":
    main()
