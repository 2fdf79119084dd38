#!/usr/bin/python3
"""Writes the bundled sample drawings of samples/ with ezdxf (Debian's python3-ezdxf).

Run with Debian's python:  /usr/bin/python3 samples/make_samples.py [OUTDIR]
The drawings are deterministic: the same ezdxf version writes the same bytes. Besides the
drawings it writes expected_counts.txt: the number of model- and paper-space objects per type
as ezdxf reads each file back, which the reader's tests compare with.
"""
import collections
import os
import sys

import ezdxf

# Fixed creation and update times and ids, so that the same input writes the same bytes.
ezdxf.options.write_fixed_meta_data_for_testing = True

APP = "ZVTEST"  # the registered application of the samples' extended data


def fixed_header(doc):
    # Fixed values where ezdxf would otherwise write the time or a random id.
    for var in ("$TDCREATE", "$TDUCREATE", "$TDUPDATE", "$TDUUPDATE"):
        doc.header[var] = 2460000.5
    for var in ("$TDINDWG", "$TDUSRTIMER"):
        doc.header[var] = 0.0
    if doc.dxfversion > "AC1009":
        doc.header["$FINGERPRINTGUID"] = "{00000000-0000-0000-0000-000000000001}"
        doc.header["$VERSIONGUID"] = "{00000000-0000-0000-0000-000000000002}"


def add_layers(doc, with_names=True):
    doc.layers.add("Walls", color=1, linetype="CONTINUOUS")
    doc.layers.add("Doors", color=3, linetype="DASHED")
    doc.layers.add("Hidden", color=5, linetype="HIDDEN").off()
    doc.layers.add("Frozen", color=6).freeze()
    doc.layers.add("Text", color=7)


def add_common(doc, msp):
    """The entity kinds every format version holds."""
    msp.add_line((0, 0, 0), (10, 0, 0), dxfattribs={"layer": "Walls"})
    msp.add_line((10, 0, 0), (10, 8, 0), dxfattribs={"layer": "Walls", "color": 2,
                                                       "thickness": 2.5})
    msp.add_line((0, 8, 0), (0, 0, 0), dxfattribs={"layer": "Hidden", "linetype": "DASHED",
                                                     "ltscale": 0.5})
    msp.add_circle((5, 4), 1.5, dxfattribs={"layer": "Doors"})
    msp.add_circle((2, 2, 1.25), 0.5, dxfattribs={"layer": "Frozen"})
    msp.add_arc((5, 4), 3, 30, 150, dxfattribs={"layer": "Doors", "color": 4})
    msp.add_text("Room 1", dxfattribs={"layer": "Text", "height": 0.5, "insert": (1, 6)})
    msp.add_polyline2d([(0, 10), (4, 10), (4, 12), (0, 12)], close=True,
                       dxfattribs={"layer": "Walls"})
    door = doc.blocks.new("DOOR")
    door.add_line((0, 0), (1, 0))
    door.add_arc((0, 0), 1, 0, 90)
    door.add_attdef("NUMBER", (0, -0.5), dxfattribs={"height": 0.25})
    ref = msp.add_blockref("DOOR", (3, 0), dxfattribs={"layer": "Doors", "rotation": 90})
    ref.add_attrib("NUMBER", "D-01", (3, -0.5), dxfattribs={"height": 0.25})
    tagged = msp.add_point((7, 7), dxfattribs={"layer": "Walls"})
    tagged.set_xdata(APP, [(1000, "tagged"), (1040, 1.5), (1070, 3), (1010, (1, 2, 3))])


def add_modern(doc, msp, material=True):
    """Kinds of the 2000 format and later."""
    msp.add_lwpolyline([(20, 0), (25, 0), (25, 5)], dxfattribs={"layer": "Walls",
                                                                "const_width": 0.1})
    msp.add_mtext("Two\\Plines", dxfattribs={"layer": "Text", "char_height": 0.4,
                                            "insert": (20, 8)})
    msp.add_ellipse((30, 0), major_axis=(2, 0), ratio=0.5, dxfattribs={"layer": "Doors"})
    if material:
        steel = doc.materials.new("Steel")
        c = msp.add_circle((30, 10), 2, dxfattribs={"layer": "Walls", "true_color": 0x336699})
        c.dxf.material_handle = steel.dxf.handle
        c.transparency = 0.5


def save(doc, path):
    fixed_header(doc)
    doc.saveas(path)


def write_sample(out):
    """sample.dxf: the drawing the README's main command opens (2018 format)."""
    doc = ezdxf.new("R2018", setup=True)
    doc.appids.new(APP)
    add_layers(doc)
    msp = doc.modelspace()
    add_common(doc, msp)
    add_modern(doc, msp)
    msp.add_text("Größe Ω", dxfattribs={"layer": "Text", "height": 0.3, "insert": (1, 14)})
    doc.layers.add("Wände", color=30)
    msp.add_line((0, 16), (5, 16), dxfattribs={"layer": "Wände"})
    psp = doc.layout()
    psp.add_line((0, 0), (100, 0), dxfattribs={"layer": "0"})
    psp.add_text("Title", dxfattribs={"height": 5, "insert": (10, 10)})
    save(doc, os.path.join(out, "sample.dxf"))


def write_2000(out):
    """sample_2000.dxf: the 2000 format in code page 1252, a character outside it escaped."""
    doc = ezdxf.new("R2000", setup=True)
    doc.appids.new(APP)
    add_layers(doc)
    doc.layers.add("Küche", color=2)
    msp = doc.modelspace()
    add_common(doc, msp)
    add_modern(doc, msp, material=False)
    # Ω is not in code page 1252: ezdxf writes it as \U+03A9.
    msp.add_text("Maß Ω", dxfattribs={"layer": "Küche", "height": 0.3, "insert": (1, 14)})
    save(doc, os.path.join(out, "sample_2000.dxf"))


def write_2018(out):
    """sample_2018.dxf: the 2018 format (UTF-8) with a Cyrillic layer and text."""
    doc = ezdxf.new("R2018", setup=True)
    doc.appids.new(APP)
    add_layers(doc)
    doc.layers.add("Стены", color=1)
    msp = doc.modelspace()
    add_common(doc, msp)
    add_modern(doc, msp)
    msp.add_text("Дверь №1", dxfattribs={"layer": "Стены", "height": 0.3, "insert": (1, 14)})
    doc.layout().add_circle((50, 50), 10)
    save(doc, os.path.join(out, "sample_2018.dxf"))


def write_r12(out):
    """sample_r12.dxf: the 1992 format without handles, in code page 1251."""
    doc = ezdxf.new("R12", setup=True)
    doc.header["$DWGCODEPAGE"] = "ANSI_1251"
    doc.encoding = "cp1251"
    doc.appids.new(APP)
    add_layers(doc)
    doc.layers.add("Стены", color=1)
    msp = doc.modelspace()
    add_common(doc, msp)
    msp.add_text("Дверь №1", dxfattribs={"layer": "Стены", "height": 0.3, "insert": (1, 14)})
    doc.layout().add_line((0, 0), (50, 0))
    path = os.path.join(out, "sample_r12.dxf")
    save(doc, path)
    strip_handles(path)


def strip_handles(path):
    """Removes every handle (group 5 and the dimension style's 105) and $HANDSEED, and turns
    $HANDLING off, as files of writers without handles have them."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n" if b"\r\n" in open(path, "rb").read(200) else b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = []
    i = 0
    while i + 1 < len(lines):
        code, value = lines[i].strip(), lines[i + 1]
        if code in (b"5", b"105"):
            i += 2
            continue
        if code == b"9" and value.strip() == b"$HANDSEED":
            i += 4  # the name and its group 5
            continue
        if code == b"9" and value.strip() == b"$HANDLING":
            out += [lines[i], value, lines[i + 2], b"     0"]
            i += 4
            continue
        out += [lines[i], value]
        i += 2
    out += lines[i:]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(out) + b"\r\n")


def write_counts(out, names):
    """expected_counts.txt: FILE SPACE TYPE COUNT, as ezdxf reads the files."""
    rows = []
    for name in names:
        doc = ezdxf.readfile(os.path.join(out, name))
        spaces = [("model", doc.modelspace())]
        spaces += [("paper", layout) for layout in doc.layouts if layout.is_any_paperspace]
        for space, layout in spaces:
            counts = collections.Counter(e.dxftype() for e in layout)
            for kind, n in sorted(counts.items()):
                rows.append(f"{name} {space} {kind} {n}")
    with open(os.path.join(out, "expected_counts.txt"), "w", encoding="ascii") as f:
        f.write("# FILE SPACE TYPE COUNT as ezdxf reads each sample; made by make_samples.py\n")
        f.write("\n".join(rows) + "\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_sample(out)
    write_2000(out)
    write_2018(out)
    write_r12(out)
    write_counts(out, ["sample.dxf", "sample_2000.dxf", "sample_2018.dxf", "sample_r12.dxf"])


if __name__ == "__main__":
    # ezdxf writes some objects in the order of hashed sets: fix the hash seed.
    if os.environ.get("PYTHONHASHSEED") != "0":
        os.execve(sys.executable, [sys.executable] + sys.argv,
                  dict(os.environ, PYTHONHASHSEED="0"))
    main()
