#!/usr/bin/env python3
"""Runs a movie twice against one application peer, in one storage folder,
and lists the ".sor" files of remote shared objects kept on the device
after each run, read with the reader of this folder (name, flag word and
each property with its value and state byte). The combined output is
compared with the expected file.

usage: run_stored_movie.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import glob
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_movie_with_peer as peers  # noqa: E402
import sol_file  # noqa: E402


def describe(out, lines):
    for path in sorted(glob.glob(os.path.join(out, "data", "**", "*.so[rl]"), recursive=True)):
        rel = os.path.relpath(path, os.path.join(out, "data"))
        # The application's folder varies: the part from the storage root on
        # is shown.
        shown = rel[rel.index("Local Store"):] if "Local Store" in rel else rel
        try:
            s = sol_file.read(path)
            props = ", ".join("%s=%r state %d" % (p[0], p[1], p[2]) for p in sorted(s["properties"]))
            lines.append("file %s: name %s flags %d encoding %d properties %s" % (
                shown, s["name"], s["flags"], s["encoding"], props))
        except Exception as e:  # noqa: BLE001
            lines.append("file %s: unreadable (%s)" % (shown, e))


def main():
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    proc, port = peers.start_app_peer(out)
    lines = []
    ok = True
    try:
        for run in (1, 2):
            r = peers.run_copied_movie(qel, movie, out, options, {"rtmp-port.txt": port})
            ok = ok and r.returncode == 0
            lines.append("run %d:" % run)
            lines.extend(r.stdout.splitlines())
            if r.returncode != 0:
                lines.append("status %d: %s" % (r.returncode, r.stderr))
            describe(out, lines)
    finally:
        peers.stop_peer(proc)
    got = "\n".join(lines) + "\n"
    want = open(expected).read()
    if not ok or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got)
        sys.exit(1)


if __name__ == "__main__":
    main()
