#!/usr/bin/env python3
"""Reads the frame pictures of content.stage3d.PresentedFrames: in each
frame the Stage3D layer at 0,0 (the presented frame as the window's display
samples it) matches, pixel for pixel, the same frame read back and drawn by
the display list at 200,0; the triangle moves from frame to frame; a frame
drawn but not presented changes nothing on the stage.
usage: check_presented.py FRAMES_DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from png_read import read_png  # noqa: E402

CLEAR = (64, 128, 191)  # 0.25, 0.5, 0.75 of 255, opaque on the stage


def block(pixel, x0, y0):
    return [pixel(x0 + x, y0 + y) for y in range(64) for x in range(64)]


def main():
    folder = sys.argv[1]
    failures = []
    pictures = {}
    # The context comes in frame 2; frames 3 to 5 present frames 1 to 3;
    # frame 6 draws without presenting.
    for frame in (3, 4, 5):
        pixel = read_png('%s/frame-%05d.png' % (folder, frame))
        layer, soft = block(pixel, 0, 0), block(pixel, 200, 0)
        differing = [i for i in range(len(layer)) if layer[i] != soft[i]]
        if differing:
            i = differing[0]
            failures.append('frame %d: %d pixels differ, first at %d,%d: layer %s, read back %s'
                            % (frame, len(differing), i % 64, i // 64, layer[i], soft[i]))
        corner = layer[63 * 64 + 63]
        if any(abs(g - w) > 1 for g, w in zip(corner, CLEAR)):
            failures.append('frame %d: the clear colour is %s, expected %s' % (frame, corner, CLEAR))
        if len(set(layer)) < 6:
            failures.append('frame %d: the triangle shows %d colours' % (frame, len(set(layer))))
        pictures[frame] = layer
    if pictures.get(3) == pictures.get(4) or pictures.get(4) == pictures.get(5):
        failures.append('the triangle does not move from frame to frame')
    pixel = read_png('%s/frame-%05d.png' % (folder, 6))
    if block(pixel, 0, 0) != pictures.get(5):
        failures.append('frame 6: a frame drawn but not presented changed the stage')
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
