#!/usr/bin/env python3
"""The delay of live play: ffmpeg publishes "ff" (bars and a tone) in real
time into nginx's RTMP live application, and LiveDelay plays it with buffer
times 0 and 1 s, measuring each frame's delay against the publishers' start.
Its trace (less its "figures" lines, which are printed) is compared with
LiveDelay.published.

  run_live_delay.py QEL MOVIE.swf SOURCE_DIR OUT
"""
import os
import sys

from run_ffmpeg_live import play_live


def main():
    qel, movie, source, out = sys.argv[1:5]
    player = play_live(qel, movie, out, [("ff", True)])
    lines = player.stdout.splitlines(keepends=True)
    got = "".join(l for l in lines if not l.startswith("figures "))
    want = open(os.path.join(source, "LiveDelay.published")).read()
    sys.stdout.write("".join(l for l in lines if l.startswith("figures ")))
    if got != want:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got + "--- player stderr\n" + player.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
