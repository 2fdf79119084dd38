#!/usr/bin/python3
"""Has ezdxf read what `zvfilter edit` and `zvfilter extract` write.

usage: edits_with_ezdxf.py ZVFILTER LISTS.nfl DRAWING.dxf ...

For every drawing and every list of LISTS.nfl that the host accepts: `extract` of the list and
`edit --erase` of it, each written to a temporary folder, must read in ezdxf's strict mode
(ezdxf.readfile) with no audit() error the input does not have, and hold in model and paper
space exactly the objects `select` printed (extract) or all the others (erase): the same
handles, or, for a drawing of the 1992 format without handles (where ezdxf and the host number
the objects each in their own way), the same count of each type. Prints each failure and a
summary; exit 0 when all pass, 1 when one fails, 77 without ezdxf.
"""
import collections
import json
import os
import subprocess
import sys
import tempfile


def run(args, env):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", env=env)


def list_names(path):
    names = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith(":ai_lisp|"):
                names.append(line[len(":ai_lisp|"):].rstrip("\n"))
    return names


def entities_of(doc):
    out = list(doc.modelspace())
    for layout in doc.layouts:
        if layout.name != "Model":
            out += list(layout)
    return out


def has_handles(path):
    with open(path, "rb") as f:
        data = f.read()
    return b"\n  5\n" in data or b"\n5\n" in data


def audit_errors(doc):
    return collections.Counter(e.code for e in doc.audit().errors)


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    tool, lists, drawings = argv[1], argv[2], argv[3:]
    try:
        import ezdxf
    except ImportError:
        print("ezdxf is not installed: skipped")
        return 77
    failures = checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, ZVHOST_ROOT=os.path.join(tmp, "root"))
        env.pop("ZVHOST_SUPPORT", None)
        for drawing in drawings:
            before = ezdxf.readfile(drawing)
            everything = [(e.dxf.handle, e.dxftype()) for e in entities_of(before)]
            handles = has_handles(drawing)
            base_errors = audit_errors(before)
            for name in list_names(lists):
                sel = run([tool, "select", drawing, "--filters", lists, "--list", name,
                           "--format", "json"], env)
                if sel.returncode != 0:
                    continue  # a list the host rejects writes nothing (the C++ tests check it)
                chosen = json.loads(sel.stdout)
                picked = collections.Counter(o["type"] for o in chosen)
                total = collections.Counter(t for _, t in everything)
                ids = {o["handle"] for o in chosen}
                cases = (("extract", [h for h, _ in everything if h.upper() in ids], picked),
                         ("erase", [h for h, _ in everything if h.upper() not in ids],
                          total - picked))
                for verb, want, want_types in cases:
                    out = os.path.join(tmp, "out.dxf")
                    args = ([tool, "extract", drawing] if verb == "extract"
                            else [tool, "edit", drawing, "--erase"])
                    r = run(args + ["--filters", lists, "--list", name, "-o", out], env)
                    label = f"{os.path.basename(drawing)} {verb} '{name}'"
                    if r.returncode != 0:
                        print("FAILED", label, r.stderr.strip())
                        failures += 1
                        continue
                    try:
                        doc = ezdxf.readfile(out)
                    except Exception as e:
                        print("EZDXF REFUSES", label, type(e).__name__, e)
                        failures += 1
                        continue
                    checked += 1
                    got = entities_of(doc)
                    if handles:
                        same = [e.dxf.handle for e in got] == want
                    else:
                        same = collections.Counter(e.dxftype() for e in got) == want_types
                    if not same:
                        print("OBJECTS DIFFER", label, [e.dxf.handle for e in got], want)
                        failures += 1
                    new = audit_errors(doc) - base_errors
                    if new:
                        print("NEW AUDIT ERRORS", label, dict(new))
                        failures += 1
    print(f"ezdxf read {checked} files written by extract and edit --erase in strict mode; "
          f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
