#!/usr/bin/env python3
"""Runs MixerAccess beside nginx: the application's movie loads
MixerAccessChild from http://127.0.0.1, a sandbox of its own.

usage: run_mixer_access.py QEL MOVIE CHILD EXPECTED OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_sound_access import run_with_child  # noqa: E402


def main():
    qel, movie, child, expected, out = sys.argv[1:6]
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    run_with_child(qel, movie, child, out, media, expected)


if __name__ == "__main__":
    main()
