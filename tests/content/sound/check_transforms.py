#!/usr/bin/env python3
"""Checks SoundTransforms' mix: every sounding frame is the root's sound at
25 hundredths (2500, -1500), the child's at 12 (1200, -720) or both
(3700, -2220), and each sounds 4410 frames. Both sounds start with the
first frame (time 0), heard after the output's silence at open (1056
frames: a buffer, then 32), before the constructor sets the transforms in
the next tick (42 ms, frame 1852): the mixes made up to that time were
made before it, so the first 2048 frames heard are both sounds
untransformed (20000, -12000).

usage: check_transforms.py MIX.wav
"""
import struct
import sys

UNTRANSFORMED = 2048
OPEN = 1056


def main():
    data = open(sys.argv[1], "rb").read()[44:]
    frames = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    if any(frames[:OPEN * 2]):
        print("sound within the %d frames of silence at open" % OPEN)
        sys.exit(1)
    frames = frames[OPEN * 2:]
    counts = {}
    if any(frames[i:i + 2] != (20000, -12000) for i in range(0, UNTRANSFORMED * 2, 2)):
        print("the first %d frames are not both sounds untransformed" % UNTRANSFORMED)
        sys.exit(1)
    for i in range(UNTRANSFORMED * 2, len(frames), 2):
        f = (frames[i], frames[i + 1])
        if f != (0, 0):
            counts[f] = counts.get(f, 0) + 1
    root = counts.get((2500, -1500), 0) + counts.get((3700, -2220), 0)
    child = counts.get((1200, -720), 0) + counts.get((3700, -2220), 0)
    allowed = {(2500, -1500), (1200, -720), (3700, -2220)}
    if set(counts) - allowed or root != 4410 - UNTRANSFORMED or child != 4410 - UNTRANSFORMED:
        print("frames by value:", sorted(counts.items()))
        sys.exit(1)


if __name__ == "__main__":
    main()
