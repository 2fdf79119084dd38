#!/usr/bin/python3
"""Compares the host reader's model-space object counts per type with ezdxf's.

usage: compare_with_ezdxf.py DXF_COUNTS_TOOL (--list FILE | DXF ...) [--root DIR]

Every file is read by the tool (the host's reader) and by ezdxf (its recover mode where its
plain reader refuses the file). Each file whose counts differ, or that either side cannot
read, is printed with the difference. Exit code 0 when all agree, 1 otherwise, 77 when ezdxf
or the listed files are not there (the test is then skipped).
"""
import collections
import os
import subprocess
import sys


def ezdxf_counts(path):
    import ezdxf
    from ezdxf import recover
    try:
        doc = ezdxf.readfile(path)
    except Exception:
        doc, _ = recover.readfile(path)
    return collections.Counter(e.dxftype() for e in doc.modelspace())


def tool_counts(tool, paths):
    out = subprocess.run([tool] + paths, capture_output=True, text=True, errors="replace")
    counts = {p: collections.Counter() for p in paths}
    errors = {}
    for line in out.stdout.splitlines():
        # FILE SPACE TYPE COUNT, or FILE error MESSAGE; file names hold no spaces here
        parts = line.split(" ")
        if len(parts) >= 2 and parts[1] == "error":
            errors[parts[0]] = " ".join(parts[2:])
        elif len(parts) == 4 and parts[1] == "model":
            counts[parts[0]][parts[2]] = int(parts[3])
    return counts, errors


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
    if args[0] == "--list":
        with open(args[1], encoding="utf-8") as f:
            names = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        paths = [os.path.join(root, n) for n in names]
    else:
        paths = args
    try:
        import ezdxf  # noqa: F401
    except ImportError:
        print("ezdxf is not installed: comparison skipped")
        return 77
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        print(f"{len(missing)} of the files are not there (first: {missing[0]}): skipped")
        return 77
    bad = 0
    for start in range(0, len(paths), 100):
        chunk = paths[start:start + 100]
        ours, errors = tool_counts(tool, chunk)
        for p in chunk:
            if p in errors:
                print(f"{p}: the host reader refuses it: {errors[p]}")
                bad += 1
                continue
            theirs = ezdxf_counts(p)
            if ours[p] != theirs:
                kinds = sorted(set(ours[p]) | set(theirs))
                diff = ", ".join(f"{k} {ours[p][k]} vs {theirs[k]}" for k in kinds
                                 if ours[p][k] != theirs[k])
                print(f"{p}: model-space counts differ (host vs ezdxf): {diff}")
                bad += 1
    print(f"{len(paths) - bad} passed, {bad} failed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
