#!/usr/bin/python3
"""Writes the binary DXF fixtures of the reader's tests with Debian's python3-ezdxf: one small
drawing in the 1992 and the 2000 format, each as a text file and as a binary file.

usage: /usr/bin/python3 tests/host/dxf/tools/make_binary_fixtures.py OUT_DIR

The binary files' sentinel starts with a program's name; it is replaced by a word of the same
length, so that offsets stay those of the file ezdxf wrote.
"""
import os
import sys

import ezdxf

ezdxf.options.write_fixed_meta_data_for_testing = True
SENTINEL_END = b" Binary DXF\r\n\x1a\x00"


def build(version):
    doc = ezdxf.new(version)
    doc.layers.add("WALLS", color=3)
    doc.layers.add("D\u00e9tail", color=5)
    doc.appids.add("ZVTEST")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10.5, -3.25), dxfattribs={"layer": "WALLS", "color": 1})
    msp.add_circle((1e6, -1e-6), 2.5, dxfattribs={"thickness": 0.75})
    msp.add_arc((1, 2), 3, 15, 270.5)
    msp.add_text("Na\u00efve", dxfattribs={"layer": "D\u00e9tail", "height": 1.25})
    msp.add_point((3, 4, 5))
    block = doc.blocks.new("PART")
    block.add_circle((0, 0), 1)
    block.add_attdef("TAG", (0, 0))
    ref = msp.add_blockref("PART", (7, 8))
    ref.add_attrib("TAG", "value", (7, 8))
    msp.add_polyline2d([(0, 0), (1, 1), (2, 0)])
    line = msp.add_line((5, 5), (6, 6))
    line.set_xdata("ZVTEST", [(1000, "tagged"), (1040, 1.5), (1070, 3), (1071, 70000),
                              (1010, (1, 2, 3))])
    if version != "R12":
        msp.add_lwpolyline([(0, 0), (4, 0), (4, 4)], dxfattribs={"const_width": 0.1})
        msp.add_ellipse((0, 0), (3, 0), 0.5)
        msp.add_spline([(0, 0), (1, 2), (3, 1), (4, 4)])
    return doc


def main():
    out = sys.argv[1]
    for version, name in (("R12", "ezdxf_r12"), ("R2000", "ezdxf_2000")):
        doc = build(version)
        doc.saveas(os.path.join(out, name + ".dxf"))
        binary = os.path.join(out, name + "_binary.dxf")
        doc.saveas(binary, fmt="bin")
        with open(binary, "rb") as f:
            data = f.read()
        at = data.index(SENTINEL_END)
        data = b"Drawing"[:at].ljust(at, b" ") + data[at:]
        with open(binary, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
