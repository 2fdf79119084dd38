#!/usr/bin/python3
"""Writes every drawing with the host's writer and checks the result.

usage: roundtrip_with_ezdxf.py DXF_ROUNDTRIP_TOOL [--root DIR] [--list FILE] [--dir DIR]
                               [DXF ...]

--dir takes every .dxf file under DIR (and its folders); drawings that the host's reader
refuses (the broken test drawings) are reported and left out.

1. The tool (tools/dxf_roundtrip.cpp) reads each drawing, writes it, reads what it wrote and
   compares the two group for group; it keeps the written files in a temporary folder.
2. Every drawing that ezdxf reads in its strict mode (ezdxf.readfile) as input must read the
   same way once written, hold the same entities per type in model space, and its audit()
   must report no error that the input's audit did not.
Prints each file that fails and a summary with the figures; exit 0 when all pass, 1 when one
fails, 77 when ezdxf or the listed files are not there (the test is then skipped).
"""
import collections
import os
import subprocess
import sys
import tempfile


def audit_errors(doc):
    auditor = doc.audit()
    return collections.Counter(e.code for e in auditor.errors)


def modelspace_counts(doc):
    return collections.Counter(e.dxftype() for e in doc.modelspace())


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    tool = argv[1]
    args = argv[2:]
    root = ""
    if "--root" in args:
        i = args.index("--root")
        root = args[i + 1]
        del args[i:i + 2]
    paths = []
    i = 0
    while i < len(args):
        if args[i] == "--list":
            with open(args[i + 1], encoding="utf-8") as f:
                names = [l.strip() for l in f if l.strip() and not l.startswith("#")]
            paths += [os.path.join(root, n) for n in names]
            i += 2
        elif args[i] == "--dir":
            paths += sorted(os.path.join(d, f) for d, _, fs in os.walk(args[i + 1])
                            for f in fs if f.lower().endswith(".dxf"))
            i += 2
        else:
            paths.append(args[i])
            i += 1
    try:
        import ezdxf
    except ImportError:
        print("ezdxf is not installed: skipped")
        return 77
    if not paths or not all(os.path.exists(p) for p in paths):
        print("some drawings are missing: skipped")
        return 77

    failures = 0
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run([tool, "--out", out] + paths, capture_output=True, text=True,
                             errors="replace")
        written = {}
        unreadable = set()
        for line in run.stdout.splitlines():
            if line.startswith("UNREADABLE "):
                unreadable.add(line[len("UNREADABLE "):].split(": ", 1)[0])
            if line.startswith("WRITTEN "):
                _, dest, src = line.split(" ", 2)
                written[src] = dest
            elif line.startswith("DIFFERS ") or line.startswith("UNREADABLE "):
                print(line)
        summary = run.stdout.strip().splitlines()[-1] if run.stdout.strip() else "(no output)"
        print("host reader, writer, reader:", summary)
        if run.returncode != 0:
            failures += 1

        checked = skipped = 0
        for src in paths:
            if src in unreadable:
                continue  # the host refuses it: nothing is written
            try:
                before = ezdxf.readfile(src)
            except Exception:
                skipped += 1  # ezdxf's strict mode refuses the input already
                continue
            dest = written.get(src)
            if dest is None:
                print("NOT WRITTEN", src)
                failures += 1
                continue
            try:
                after = ezdxf.readfile(dest)
            except Exception as e:
                print("EZDXF REFUSES the written", src, ":", type(e).__name__, e)
                failures += 1
                continue
            checked += 1
            if modelspace_counts(before) != modelspace_counts(after):
                print("MODEL SPACE DIFFERS", src, modelspace_counts(before),
                      modelspace_counts(after))
                failures += 1
            new = audit_errors(after) - audit_errors(before)
            if new:
                print("NEW AUDIT ERRORS", src, dict(new))
                failures += 1
        print(f"ezdxf: {checked} written drawings read in strict mode with the same model space "
              f"and no new audit error; {skipped} inputs that ezdxf's strict mode refuses; "
              f"{len(unreadable)} inputs the host refuses; "
              f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
