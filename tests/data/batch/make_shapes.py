#!/usr/bin/python3
"""Writes shapes.dxf, the batch tool's picture fixture, with Debian's python3-ezdxf.

Run with Debian's python:  /usr/bin/python3 tests/data/batch/make_shapes.py
One object of each kind the picture draws, each on a layer named after it, so that a named
list per layer picks one kind: a bulged polyline, two splines (fit points, control points), a hatch with line, arc and
polyline boundaries, an elliptic arc, a point, a nested block reference with an attribute, a
text that needs XML escaping, and a paper-space circle.
"""
import os

import ezdxf

ezdxf.options.write_fixed_meta_data_for_testing = True


def main():
    doc = ezdxf.new("R2018", setup=False)
    for var in ("$TDCREATE", "$TDUCREATE", "$TDUPDATE", "$TDUUPDATE"):
        doc.header[var] = 2460000.5
    for var in ("$TDINDWG", "$TDUSRTIMER"):
        doc.header[var] = 0.0
    doc.header["$FINGERPRINTGUID"] = "{00000000-0000-0000-0000-000000000001}"
    doc.header["$VERSIONGUID"] = "{00000000-0000-0000-0000-000000000002}"
    for name in ("Poly", "Spline", "Hatch", "Ellipse", "Point", "Insert", "Text", "Paper"):
        doc.layers.add(name)
    msp = doc.modelspace()
    # A polyline with a half-circle bulge between its second and third vertices.
    msp.add_lwpolyline([(0, 0, 0, 0, 0), (10, 0, 0, 0, 1), (10, 10, 0, 0, 0)],
                       format="xyseb", dxfattribs={"layer": "Poly"})
    # Two splines: one given by its fit points, one by its control points.
    msp.add_spline([(20, 0), (25, 10), (30, -5), (35, 5)], dxfattribs={"layer": "Spline"})
    msp.add_open_spline([(20, 12), (25, 22), (30, 7), (35, 17)], degree=3,
                        dxfattribs={"layer": "Spline"})
    hatch = msp.add_hatch(color=3, dxfattribs={"layer": "Hatch"})
    edges = hatch.paths.add_edge_path()
    edges.add_line((40, 0), (50, 0))
    edges.add_arc((50, 5), 5, -90, 90)
    edges.add_line((50, 10), (40, 10))
    edges.add_line((40, 10), (40, 0))
    hatch.paths.add_polyline_path([(42, 2), (45, 2), (45, 5)], is_closed=True)
    msp.add_ellipse((60, 5), major_axis=(5, 0), ratio=0.5, start_param=0, end_param=3.14159,
                    dxfattribs={"layer": "Ellipse"})
    msp.add_point((70, 5), dxfattribs={"layer": "Point"})
    leaf = doc.blocks.new("LEAF", base_point=(1, 1))
    leaf.add_circle((1, 1), 1)
    tree = doc.blocks.new("TREE")
    tree.add_line((0, 0), (0, 4))
    tree.add_blockref("LEAF", (0, 4))
    tree.add_attdef("TAG", (0, -1), dxfattribs={"height": 0.5})
    ref = msp.add_blockref("TREE", (80, 0), dxfattribs={"layer": "Insert", "xscale": 2,
                                                        "yscale": 2, "rotation": 30})
    ref.add_attrib("TAG", "oak", (80, -2), dxfattribs={"height": 0.5, "layer": "Insert"})
    msp.add_text('<a & "b">', dxfattribs={"layer": "Text", "height": 1, "insert": (0, 20)})
    doc.layout().add_circle((50, 50), 10, dxfattribs={"layer": "Paper"})
    doc.saveas(os.path.join(os.path.dirname(os.path.abspath(__file__)), "shapes.dxf"))


if __name__ == "__main__":
    main()
