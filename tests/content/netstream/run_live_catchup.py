#!/usr/bin/env python3
"""Live catch-up: ffmpeg publishes two streams in real time (-re) into
nginx's RTMP live application on a free loopback port: "av" (colour bars in
Sorenson and a 440 Hz tone in Nellymoser) and "vo" (the bars alone).
LiveCatchUp plays both with a buffer longer than its bufferTimeMax; its trace
(less its "figures" lines, which are printed) is compared with
LiveCatchUp.published.

  run_live_catchup.py QEL MOVIE.swf SOURCE_DIR OUT
"""
import os
import sys

from run_ffmpeg_live import play_live


def main():
    qel, movie, source, out = sys.argv[1:5]
    player = play_live(qel, movie, out, [("av", True), ("vo", False)], seconds=100)
    lines = player.stdout.splitlines(keepends=True)
    got = "".join(l for l in lines if " figures: " not in l)
    want = open(os.path.join(source, "LiveCatchUp.published")).read()
    sys.stdout.write("".join(l for l in lines if " figures: " in l))
    if got != want:
        sys.stdout.write("--- expected\n" + want + "--- got\n" + got + "--- player stderr\n" + player.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
