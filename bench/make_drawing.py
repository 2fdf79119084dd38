#!/usr/bin/python3
"""Writes a deterministic DXF drawing of N objects for the benchmarks (Debian's python3-ezdxf).

usage: /usr/bin/python3 bench/make_drawing.py N OUT.dxf [--format R12|R2000|R2018] [--seed S]

The objects cycle through lines, circles, arcs, texts, multi-line texts, lightweight polylines,
points, block references, ellipses, hatches and splines (the 1992 format, which lacks the newer
kinds, gets old-style polylines, texts, lines and circles in their place), spread over twenty
layers with explicit and by-layer colours and linetypes; some have a thickness, some extended
data of the application ZVBENCH, some a transparency. The same N, format and seed always give
the same file.
"""
import argparse
import os
import random
import sys

import ezdxf

# Fixed creation and update times and ids, so that the same input writes the same bytes.
ezdxf.options.write_fixed_meta_data_for_testing = True

LAYERS = ["0"] + [f"L{k:02d}" for k in range(1, 20)]
LINETYPES = ["CONTINUOUS", "DASHED", "CENTER", "DOT"]
APP = "ZVBENCH"
KINDS = ["LINE", "CIRCLE", "ARC", "TEXT", "MTEXT", "LWPOLYLINE", "POINT", "INSERT",
         "ELLIPSE", "HATCH", "SPLINE"]
# What the 1992 format writes instead of the kinds it does not know.
OLD_FORMAT = {"MTEXT": "TEXT", "LWPOLYLINE": "POLYLINE", "ELLIPSE": "CIRCLE",
              "HATCH": "LINE", "SPLINE": "POLYLINE"}


def fixed_header(doc):
    for var in ("$TDCREATE", "$TDUCREATE", "$TDUPDATE", "$TDUUPDATE"):
        doc.header[var] = 2460000.5
    for var in ("$TDINDWG", "$TDUSRTIMER"):
        doc.header[var] = 0.0
    if doc.dxfversion > "AC1009":
        doc.header["$FINGERPRINTGUID"] = "{00000000-0000-0000-0000-000000000001}"
        doc.header["$VERSIONGUID"] = "{00000000-0000-0000-0000-000000000002}"


def make(count, path, fmt="R2018", seed=1):
    rnd = random.Random(seed)
    doc = ezdxf.new(fmt, setup=True)
    old = doc.dxfversion <= "AC1009"
    doc.appids.new(APP)
    for k, name in enumerate(LAYERS[1:], start=1):
        doc.layers.add(name, color=k % 7 + 1, linetype=LINETYPES[k % len(LINETYPES)])
    block = doc.blocks.new("MARK")
    block.add_line((0, 0), (1, 1))
    block.add_circle((0, 0), 0.5)
    msp = doc.modelspace()

    def coord():
        return rnd.randrange(100000) / 10.0

    for i in range(count):
        kind = KINDS[i % len(KINDS)]
        if old:
            kind = OLD_FORMAT.get(kind, kind)
        attribs = {"layer": LAYERS[rnd.randrange(len(LAYERS))]}
        if rnd.random() < 0.3:
            attribs["color"] = rnd.randrange(1, 256)
        if rnd.random() < 0.2:
            attribs["linetype"] = LINETYPES[rnd.randrange(len(LINETYPES))]
        x, y = coord(), coord()
        if kind == "LINE":
            if rnd.random() < 0.2:
                attribs["thickness"] = rnd.randrange(1, 50) / 10.0
            e = msp.add_line((x, y), (coord(), coord()), dxfattribs=attribs)
        elif kind == "CIRCLE":
            if rnd.random() < 0.2:
                attribs["thickness"] = rnd.randrange(1, 50) / 10.0
            e = msp.add_circle((x, y), rnd.randrange(1, 100) / 10.0, dxfattribs=attribs)
        elif kind == "ARC":
            e = msp.add_arc((x, y), rnd.randrange(1, 100) / 10.0, rnd.randrange(360),
                            rnd.randrange(360), dxfattribs=attribs)
        elif kind == "TEXT":
            attribs.update(height=2.5, insert=(x, y))
            e = msp.add_text(f"Text {i}", dxfattribs=attribs)
        elif kind == "MTEXT":
            attribs.update(char_height=2.5, insert=(x, y))
            e = msp.add_mtext(f"Note {i}\\Psecond line", dxfattribs=attribs)
        elif kind == "LWPOLYLINE":
            pts = [(x + k, y + rnd.randrange(10)) for k in range(4)]
            e = msp.add_lwpolyline(pts, dxfattribs=attribs)
        elif kind == "POLYLINE":
            pts = [(x + k, y + rnd.randrange(10)) for k in range(4)]
            e = msp.add_polyline2d(pts, dxfattribs=attribs)
        elif kind == "POINT":
            e = msp.add_point((x, y), dxfattribs=attribs)
        elif kind == "INSERT":
            attribs["rotation"] = rnd.randrange(360)
            e = msp.add_blockref("MARK", (x, y), dxfattribs=attribs)
        elif kind == "ELLIPSE":
            e = msp.add_ellipse((x, y), major_axis=(rnd.randrange(1, 20), 0), ratio=0.5,
                                dxfattribs=attribs)
        elif kind == "HATCH":
            e = msp.add_hatch(color=rnd.randrange(1, 256), dxfattribs=attribs)
            e.paths.add_polyline_path([(x, y), (x + 5, y), (x + 5, y + 5)], is_closed=True)
        else:  # SPLINE
            e = msp.add_spline([(x, y), (x + 2, y + 3), (x + 4, y), (x + 6, y + 2)],
                               dxfattribs=attribs)
        if i % 10 == 3:
            e.set_xdata(APP, [(1000, f"id{i}"), (1070, i % 1000)])
        if not old and i % 10 == 7:
            e.transparency = (i % 9) / 10.0
    fixed_header(doc)
    doc.saveas(path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int)
    parser.add_argument("out")
    parser.add_argument("--format", default="R2018", choices=["R12", "R2000", "R2018"])
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args(argv[1:])
    make(args.count, args.out, args.format, args.seed)


if __name__ == "__main__":
    # ezdxf writes some objects in the order of hashed sets: fix the hash seed.
    if os.environ.get("PYTHONHASHSEED") != "0":
        os.execve(sys.executable, [sys.executable] + sys.argv,
                  dict(os.environ, PYTHONHASHSEED="0"))
    main(sys.argv)
