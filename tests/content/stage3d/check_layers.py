#!/usr/bin/env python3
"""Reads the frame pictures of content.stage3d.StageLayers and checks that
the presented Stage3D frame is seen under the display list: where the
Stage3D stands, hidden, shown again; the display list's red square opaque
over it and its half-black square blended over it.
usage: check_layers.py FRAMES_DIR"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from png_read import read_png  # noqa: E402

WHITE, RED, GREEN, CLEAR = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0x33, 0x66, 0x99)
HALF_CLEAR = tuple(c // 2 for c in CLEAR)
HALF_WHITE = (127, 127, 127)


def main():
    folder = sys.argv[1]
    # Per frame picture: the Stage3D's place (None: nothing shown). The
    # context comes in frame 2 (its request is served by a timer, after
    # that frame's enterFrame); frames 3 to 6 present.
    states = {2: None, 3: (0, 0), 4: (100, 50), 5: None, 6: (0, 0)}
    failures = []
    for frame, place in states.items():
        pixel = read_png('%s/frame-%05d.png' % (folder, frame))
        expect = [((25, 25), RED), ((150, 140), WHITE)]
        if place is None:
            expect += [((108, 58), WHITE), ((8, 8), WHITE), ((52, 52), HALF_WHITE)]
        else:
            x, y = place
            expect += [((x + 8, y + 8), GREEN), ((x + 60, y + 60), CLEAR), ((x + 40, y + 8), GREEN)]
            # Just outside the layer: the stage colour.
            expect += [((x + 64, y + 10), WHITE), ((x + 10, y + 64), WHITE)]
            if place == (0, 0):
                expect += [((52, 52), HALF_CLEAR), ((108, 58), WHITE)]
            else:
                expect += [((8, 8), WHITE), ((52, 52), HALF_WHITE)]
        for (px, py), want in expect:
            got = pixel(px, py)
            if any(abs(g - w) > 2 for g, w in zip(got, want)):
                failures.append('frame %d pixel %d,%d: %s, expected %s' % (frame, px, py, got, want))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
