#!/usr/bin/env python3
"""Runs one movie in two players at once against one application peer:
each in a scratch folder of its own (OUTDIR/A, OUTDIR/B) beside
"rtmp-port.txt" and "role.txt" (A or B). The output, "A:", A's trace, "B:",
B's trace, is compared with the expected file.

usage: run_movie_pair.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_movie_with_peer as peers  # noqa: E402


def main():
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    peer, port = peers.start_app_peer(out)
    runs = {}
    try:
        for role in ("A", "B"):
            folder = os.path.join(out, role)
            os.makedirs(folder)
            copy = os.path.join(folder, os.path.basename(movie))
            shutil.copyfile(movie, copy)
            for name, text in (("rtmp-port.txt", str(port)), ("role.txt", role)):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "data"))
            runs[role] = subprocess.Popen([qel, "--trace"] + options + [copy], stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True, env=env)
        results = {role: p.communicate(timeout=90) for role, p in runs.items()}
    finally:
        for p in runs.values():
            if p.poll() is None:
                p.kill()
        peers.stop_peer(peer)
    got = "".join("%s:\n%s" % (role, results[role][0]) for role in ("A", "B"))
    want = open(expected).read()
    failed = [role for role, p in runs.items() if p.returncode != 0]
    if failed or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got)
        for role in ("A", "B"):
            sys.stdout.write("--- stderr of %s (status %s)\n%s" % (role, runs[role].returncode, results[role][1]))
        sys.exit(1)


if __name__ == "__main__":
    main()
