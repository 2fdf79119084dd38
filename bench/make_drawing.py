#!/usr/bin/python3
"""Writes a deterministic DXF drawing of N objects for the benchmarks (Debian's python3-ezdxf).

usage: /usr/bin/python3 bench/make_drawing.py N OUT.dxf [--format R12|R2000|R2018] [--seed S]
                                                  [--block K] [--precise]

The objects cycle through lines, circles, arcs, texts, multi-line texts, lightweight polylines,
points, block references, ellipses, hatches and splines (the 1992 format, which lacks the newer
kinds, gets old-style polylines, texts, lines and circles in their place), spread over twenty
layers with explicit and by-layer colours and linetypes; some have a thickness, some extended
data of the application ZVBENCH, some a transparency. Coordinates are tenths of a unit and
radii and thicknesses short decimals ("2547.4"), or with --precise reals of full precision
("2547.412702214378") as a drawing holds them after its objects were moved, rotated or
scaled: the same objects in a file some 40 % larger. The same N, format, seed, block and
precision always give the same file.

Up to 1,000,000 objects ezdxf writes the whole drawing (75 to 115 s and 1 to 1.5 GB of memory
at 1,000,000; 5,000,000 in the 2018 format took 343 s and 5.2 GB). Above that, or with
--block K, ezdxf writes a drawing of K objects (default 100,000) and its ENTITIES section is
repeated as text until there are N objects (5,000,000: 20 to 30 s and 0.7 GB): each repeat j
gets fresh handles (every handle of the block's objects moved up by j times the block's handle
span, references among them remapped alike), its absolute x coordinates moved by j * 12000 drawing
units (the block spans 0 to about 10,006), the object numbers in its texts and extended data
("Text 3", "id3") moved up by j * K; the last repeat is cut after the object that makes N, and
$HANDSEED is raised above the last handle. The first K objects are those of the drawing ezdxf
writes straight; --block 0 makes ezdxf write any size straight.
"""
import argparse
import io
import os
import random
import re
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


# Objects above which the drawing is written as repeats of a block (see the module text).
STRAIGHT_LIMIT = 1000000
DEFAULT_BLOCK = 100000


def build(count, fmt="R2018", seed=1, precise=False):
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
        if precise:
            return rnd.uniform(0, 10000)
        return rnd.randrange(100000) / 10.0

    def tenths(n):
        """A length of 0.1 to n / 10 units."""
        if precise:
            return rnd.uniform(0.1, n / 10.0)
        return rnd.randrange(1, n) / 10.0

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
                attribs["thickness"] = tenths(50)
            e = msp.add_line((x, y), (coord(), coord()), dxfattribs=attribs)
        elif kind == "CIRCLE":
            if rnd.random() < 0.2:
                attribs["thickness"] = tenths(50)
            e = msp.add_circle((x, y), tenths(100), dxfattribs=attribs)
        elif kind == "ARC":
            e = msp.add_arc((x, y), tenths(100), rnd.randrange(360),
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
    return doc


def make(count, path, fmt="R2018", seed=1, precise=False):
    build(count, fmt, seed, precise).saveas(path)


# Group codes whose value is a handle (own handle, references, extended-data handles).
def is_handle_code(code):
    return code in (5, 105, 1005) or 320 <= code <= 369 or 390 <= code <= 399 or \
        480 <= code <= 481


# Per object type, the group codes that hold an absolute x coordinate (WCS or, with the default
# extrusion these objects have, OCS). An ellipse's 11 and a multi-line text's 11 are vectors,
# a polyline's 10 is its elevation point: they stay. A hatch's first 10 is its elevation point;
# every later 10 (boundary vertices, seed points) is moved.
X_CODES = {
    "LINE": (10, 11), "CIRCLE": (10,), "ARC": (10,), "POINT": (10,), "INSERT": (10,),
    "ELLIPSE": (10,), "TEXT": (10, 11), "ATTRIB": (10, 11), "MTEXT": (10,),
    "LWPOLYLINE": (10,), "SPLINE": (10, 11), "VERTEX": (10,), "HATCH": (10,),
}
CHILD_TYPES = ("VERTEX", "SEQEND", "ATTRIB")
SHIFT_X = 12000.0
# The texts and extended data that carry the object's number (see build): a repeat j numbers
# its objects from j * K on, so that the texts stay as different as in a drawing written
# straight.
NUMBERED = re.compile(r"^(Text |Note |id)([0-9]+)(.*)$")


class Template:
    """Text of a run of objects with slots for what a repeat changes: handles, x coordinates and
    the object numbers in texts and extended data."""

    HANDLE, X, NUMBER = range(3)

    def __init__(self, pairs, own):
        self.consts = []
        self.slots = []  # (kind, original text, value, decimals | (prefix, suffix))
        text = []
        kind = None
        seen10 = 0
        for code_line, value in pairs:
            code = int(code_line)
            if code == 0:
                kind = value
                seen10 = 0
            slot = None
            if is_handle_code(code):
                h = int(value, 16)
                if h in own:
                    slot = (self.HANDLE, value, h, None)
            elif code in X_CODES.get(kind, ()):
                skip = kind == "HATCH" and code == 10 and seen10 == 0
                if code == 10:
                    seen10 += 1
                if not skip:
                    decimals = len(value) - value.index(".") - 1 if "." in value and \
                        "e" not in value.lower() else -1
                    slot = (self.X, value, float(value), decimals)
            elif code in (1, 1000):
                m = NUMBERED.match(value)
                if m:
                    slot = (self.NUMBER, value, int(m.group(2)), (m.group(1), m.group(3)))
            text.append(code_line + "\n")
            if slot is None:
                text.append(value + "\n")
            else:
                self.consts.append("".join(text))
                text = ["\n"]
                self.slots.append(slot)
        self.consts.append("".join(text))

    def write(self, out, hoff, xoff, noff):
        if hoff == 0 and xoff == 0 and noff == 0:
            values = [orig for _, orig, _, _ in self.slots]
        else:
            values = []
            add = values.append
            for kind, orig, v, extra in self.slots:
                if kind == self.HANDLE:
                    add("%X" % (v + hoff))
                elif kind == self.NUMBER:
                    add("%s%d%s" % (extra[0], v + noff, extra[1]))
                elif extra >= 0:
                    add("%.*f" % (extra, v + xoff))
                else:
                    add(repr(v + xoff))
        consts = self.consts
        out.write("".join(c + v for c, v in zip(consts, values)))
        out.write(consts[-1])


def make_tiled(count, path, fmt="R2018", seed=1, block=DEFAULT_BLOCK, precise=False):
    """Writes N objects as repeats of an ezdxf drawing of `block` objects (module text)."""
    block = min(block, count)
    doc = build(block, fmt, seed, precise)
    stream = io.StringIO()
    doc.write(stream)
    lines = stream.getvalue().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    pairs = list(zip(lines[0::2], lines[1::2]))
    start = end = seed_at = None
    for k, (code, value) in enumerate(pairs):
        if code.strip() == "9" and value == "$HANDSEED":
            seed_at = k + 1
        elif code.strip() == "2" and value == "ENTITIES" and pairs[k - 1][1] == "SECTION":
            start = k + 1
        elif start is not None and end is None and code.strip() == "0" and value == "ENDSEC":
            end = k
    if seed_at is None or start is None or end is None:
        sys.exit("make_drawing: no $HANDSEED or ENTITIES section in the block drawing")
    handseed = int(pairs[seed_at][1], 16)
    # Objects: a top-level record with the records that belong to it (vertices, attributes,
    # the sequence end).
    objects = []
    for pair in pairs[start:end]:
        if pair[0].strip() == "0" and (pair[1] not in CHILD_TYPES or not objects):
            objects.append([])
        objects[-1].append(pair)
    if len(objects) != block:
        sys.exit("make_drawing: the block drawing holds %d objects, not %d" %
                 (len(objects), block))
    # The handles of the block's objects (and their vertices...): each repeat moves these and
    # references to them; a reference to anything else (the model space's record) stays.
    own = {int(v, 16) for obj in objects for c, v in obj if c.strip() == "5"}
    span = handseed - min(own)
    repeats = (count + block - 1) // block
    last = count - (repeats - 1) * block

    def template(objs):
        return Template([(c, v) for obj in objs for c, v in obj], own)

    whole = template(objects)
    part = whole if last == block else template(objects[:last])
    head = pairs[:start]
    head[seed_at] = (head[seed_at][0], "%X" % (handseed + (repeats - 1) * span))
    with open(path, "w", encoding=doc.output_encoding, errors="dxfreplace") as out:
        out.write("".join(c + "\n" + v + "\n" for c, v in head))
        for j in range(repeats):
            (part if j == repeats - 1 else whole).write(out, j * span, j * SHIFT_X, j * block)
        out.write("".join(c + "\n" + v + "\n" for c, v in pairs[end:]))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int)
    parser.add_argument("out")
    parser.add_argument("--format", default="R2018", choices=["R12", "R2000", "R2018"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--block", type=int, default=None,
                        help="write the drawing as repeats of K objects (default: %d above %d "
                        "objects; 0: straight)" % (DEFAULT_BLOCK, STRAIGHT_LIMIT))
    parser.add_argument("--precise", action="store_true",
                        help="coordinates, radii and thicknesses as reals of full precision")
    args = parser.parse_args(argv[1:])
    block = args.block
    if block is None:
        block = DEFAULT_BLOCK if args.count > STRAIGHT_LIMIT else 0
    if block < 0 or args.count < 0:
        parser.error("N and K must not be negative")
    if block and args.count > 0:
        make_tiled(args.count, args.out, args.format, args.seed, block, args.precise)
    else:
        make(args.count, args.out, args.format, args.seed, args.precise)


if __name__ == "__main__":
    # ezdxf writes some objects in the order of hashed sets: fix the hash seed.
    if os.environ.get("PYTHONHASHSEED") != "0":
        os.execve(sys.executable, [sys.executable] + sys.argv,
                  dict(os.environ, PYTHONHASHSEED="0"))
    main(sys.argv)
