#!/usr/bin/env python3
"""Runs SoundAccess beside nginx: the root movie loads SoundAccessChild from
http://127.0.0.1, which loads tagged.mp3 from http://localhost (the same
server under another name, with a policy file that lets everyone read) and
through a redirect from its own host to the other.

usage: run_sound_access.py QEL MOVIE CHILD EXPECTED OUTDIR
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netstream"))
from run_netstream_movie import run_beside_nginx  # noqa: E402
from run_sound_load import make_tagged  # noqa: E402

POLICY = """<?xml version="1.0"?>
<cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>
"""
MOVED = "location = /moved.mp3 { return 302 http://localhost:{port}/tagged.mp3; }"


def main():
    qel, movie, child, expected, out = sys.argv[1:6]
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    make_tagged(os.path.join(media, "tagged.mp3"))
    with open(os.path.join(media, "crossdomain.xml"), "w") as f:
        f.write(POLICY)
    run_with_child(qel, movie, child, out, media, expected, MOVED)


def run_with_child(qel, movie, child, out, media, expected, locations=""):
    """Serves the child beside the movie's media, runs the movie until it
    traces "done" and exits with the difference when its trace is not the
    expected one."""
    shutil.copyfile(child, os.path.join(media, os.path.basename(child)))
    run = run_beside_nginx(qel, movie, out, media, ["--seconds", "60", "--end-on-trace", "done"], locations)
    want = open(expected).read()
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr[-4000:])
        sys.exit(1)


if __name__ == "__main__":
    main()
