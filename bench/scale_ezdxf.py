#!/usr/bin/python3
"""Reads a drawing with ezdxf and prints the handles of the circles on LAYER with radius >= R.

usage: /usr/bin/python3 bench/scale_ezdxf.py DRAWING.dxf --layer LAYER --radius R

The counterpart of `zvfilter select DRAWING.dxf --list NAME` in bench/scale.sh, timed as a
whole process like it: `ezdxf.readfile`, then one query over model space and paper space (in
that order, as zvfilter prints them), one upper-case hexadecimal handle per line.
"""
import argparse
import sys

import ezdxf  # Debian's python3-ezdxf


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("drawing")
    ap.add_argument("--layer", required=True)
    ap.add_argument("--radius", type=float, required=True)
    args = ap.parse_args()
    doc = ezdxf.readfile(args.drawing)
    query = 'CIRCLE[layer=="%s" & radius>=%r]' % (args.layer, args.radius)
    out = []
    for layout in [doc.modelspace()] + [doc.layouts.get(name) for name in doc.layouts.names()
                                        if name != "Model"]:
        out.extend(e.dxf.handle.upper() + "\n" for e in layout.query(query))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
