#!/usr/bin/env python3
"""Reads the frame pictures of content.stage3d.StageLayers and checks that
the presented Stage3D frame is seen under the display list: where the
Stage3D stands, hidden, shown again; the display list's red square opaque
over it and its half-black square blended over it.
usage: check_layers.py FRAMES_DIR"""
import struct
import sys
import zlib

WHITE, RED, GREEN, CLEAR = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0x33, 0x66, 0x99)
HALF_CLEAR = tuple(c // 2 for c in CLEAR)
HALF_WHITE = (127, 127, 127)


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG')
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(path + ': unexpected PNG form')
            bpp = 4 if colour == 6 else 3
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])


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
