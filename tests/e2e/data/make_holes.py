#!/usr/bin/python3
"""Writes tests/e2e/data/holes.dxf (Debian's python3-ezdxf): a plate with holes of two sizes.

usage: /usr/bin/python3 tests/e2e/data/make_holes.py [OUT.dxf]

Three circles of radius 10.5 and two of radius 5 on layer Plate, the plate's outline as a
light polyline and a text on layer Notes; the 2000 format. The same bytes every run.
"""
import sys

import ezdxf

ezdxf.options.write_fixed_meta_data_for_testing = True


def main(out):
    doc = ezdxf.new("R2000", setup=False)
    for var in ("$TDCREATE", "$TDUCREATE", "$TDUPDATE", "$TDUUPDATE"):
        doc.header[var] = 2460000.5
    doc.layers.add("Plate", color=5)
    doc.layers.add("Notes", color=3)
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (200, 0), (200, 100), (0, 100)], close=True,
                       dxfattribs={"layer": "Plate"})
    for x in (30, 100, 170):
        msp.add_circle((x, 70), 10.5, dxfattribs={"layer": "Plate"})
    for x in (65, 135):
        msp.add_circle((x, 30), 5, dxfattribs={"layer": "Plate"})
    msp.add_text("M20 holes: 10.5", dxfattribs={"layer": "Notes", "height": 4,
                                                 "insert": (10, 10)})
    doc.saveas(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/data/holes.dxf")
