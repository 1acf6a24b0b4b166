#!/usr/bin/env python3
"""Runs a shared-object movie twice in one fresh storage folder and checks
its ".sol" files with the reader of this folder between the runs.

Between the runs it also stores, beside the movie's own files, a file of
format version 3 ("legacy3"), one of version 5 ("future") and a truncated
one ("short"), which the second run opens. The combined output (the two
traces and the files' descriptions) is compared with the expected file.

usage: run_sol_movie.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import glob
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sol_file  # noqa: E402


def describe(out, lines):
    for path in sorted(glob.glob(os.path.join(out, "data", "**", "*.sol"), recursive=True)):
        rel = os.path.relpath(path, os.path.join(out, "data"))
        # The application's folder and the store's random name vary: the part
        # from the storage root on is shown.
        shown = rel[rel.index("Local Store"):] if "Local Store" in rel else rel
        try:
            s = sol_file.read(path)
            # AMF3 values are not decoded by the reader: AMF0 properties are
            # listed by name.
            props = "(AMF3)" if s["encoding"] > 2 else ", ".join(
                "%s=%r" % (p[0], p[1]) for p in sorted(s["properties"]))
            lines.append("file %s: version %d name %s encoding %d properties %s" % (
                shown, s["version"], s["name"], s["encoding"], props))
        except Exception as e:  # noqa: BLE001
            lines.append("file %s: unreadable (%s)" % (shown, e))
    return lines


def main():
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    lines = []
    ok = True
    for run in (1, 2):
        r = subprocess.run([qel, "--trace"] + options + [movie], capture_output=True, text=True, timeout=60, env=env)
        ok = ok and r.returncode == 0
        lines.append("run %d:" % run)
        lines.extend(r.stdout.splitlines())
        if r.returncode != 0:
            lines.append("status %d: %s" % (r.returncode, r.stderr))
        describe(out, lines)
        if run == 1:
            files = glob.glob(os.path.join(out, "data", "**", "save.sol"), recursive=True)
            if files:
                folder = os.path.dirname(files[0])
                sol_file.write(os.path.join(folder, "legacy3.sol"), "legacy3", [("answer", 42.0)], version=3)
                sol_file.write(os.path.join(folder, "future.sol"), "future", [("answer", 42.0)], version=5)
                sol_file.write(os.path.join(folder, "short.sol"), "short", [("answer", 42.0)])
                with open(os.path.join(folder, "short.sol"), "r+b") as f:
                    f.truncate(20)
    got = "\n".join(lines) + "\n"
    want = open(expected).read()
    if not ok or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got)
        sys.exit(1)


if __name__ == "__main__":
    main()
