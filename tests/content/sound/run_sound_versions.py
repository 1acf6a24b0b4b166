#!/usr/bin/env python3
"""Runs a SoundVersions movie against nginx on a free loopback port, with
tone22050.mp3 (a minute of a tone, 22050 Hz, 64 kbit/s, written here by
ffmpeg, longer than the blocks a load hands
over) in the served folder, and compares its trace.

usage: run_sound_versions.py QEL MOVIE EXPECTED OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netstream"))
from run_netstream_movie import ffmpeg, run_beside_nginx  # noqa: E402


def main():
    qel, movie, expected, out = sys.argv[1:5]
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=60", "-ac", "1", "-ar", "22050", "-c:a", "libmp3lame",
           "-b:a", "64k", "-write_xing", "0", "-id3v2_version", "0", os.path.join(media, "tone22050.mp3"))
    want = open(expected).read()
    run = run_beside_nginx(qel, movie, out, media, ["--frames", "200"])
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
