#!/usr/bin/env python3
"""Runs MixerAccess beside nginx: the application's movie loads
MixerAccessChild from http://127.0.0.1, a sandbox of its own.

usage: run_mixer_access.py QEL MOVIE CHILD EXPECTED OUTDIR
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netstream"))
from run_netstream_movie import run_beside_nginx  # noqa: E402


def main():
    qel, movie, child, expected, out = sys.argv[1:6]
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    shutil.copyfile(child, os.path.join(media, os.path.basename(child)))
    run = run_beside_nginx(qel, movie, out, media, ["--seconds", "30", "--end-on-trace", "done"])
    want = open(expected).read()
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr[-4000:])
        sys.exit(1)


if __name__ == "__main__":
    main()
