#!/usr/bin/env python3
"""Writes ShapeBitmapFillMapping.expected: the texel each grid pixel shows
for the movie's six bitmap fills and the band for its three gradients, with
the device-to-fill mapping worked out the way the shape reader does it for
fill translations below 0x8000 twips in a movie of float matrices (see
fill_mapping). An unsmoothed bitmap fill shows, at pixel (x, y), the texel
at the mapping of the pixel's corner moved by the start offsets (min(a, c,
0) plus half the length of (a, c), and likewise for v), wrapped to the 8 x 8
bitmap; a linear gradient the ratio at the pixel's corner. Every grid sample
lies clear of a texel or band edge (checked), so the result holds at every
anti-aliasing factor."""
import math
import os
import struct


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def near(v):
    return int(round(v))


def fill_mapping(fill, aa, fill_scale, base_scale, at=(0, 0)):
    """Device pixels to the fill's space: the fill matrix and the object's
    (twips to device units, float elements, its origin at the pixel `at`)
    with their translations times fill_scale and base_scale (65536 and
    65536 for bitmaps; 256 and 256 for padded gradients, 255 and 256 for
    spread ones), multiplied in single precision, divided by the
    anti-aliasing factor and inverted in single precision; the elements
    taken to 16.16, the translation keeping its scale."""
    a, b, c, d, tx, ty = fill
    assert tx < 0x8000 and ty < 0x8000
    oa = od = f32(aa / 20.0)
    otx, oty = at[0] * aa * base_scale, at[1] * aa * base_scale
    fa, fb, fc, fd = (f32(v / 65536.0) for v in (a, b, c, d))
    pa, pb, pc, pd = f32(oa * fa), f32(od * fb), f32(oa * fc), f32(od * fd)
    ptx = near(f32(oa * (tx * fill_scale))) + otx
    pty = near(f32(od * (ty * fill_scale))) + oty
    s = f32(1.0 / aa)
    pa, pb, pc, pd = f32(s * pa), f32(s * pb), f32(s * pc), f32(s * pd)
    ptx, pty = near(f32(s * ptx)), near(f32(s * pty))
    if pb == 0 and pc == 0:
        ia, ib, ic, id_ = f32(1 / pa), 0.0, 0.0, f32(1 / pd)
        itx, ity = -near(f32(ia * ptx)), -near(f32(pty * id_))
    else:
        det = f32(f32(pd * pa) - f32(pb * pc))
        ia, ib, ic, id_ = f32(pd / det), f32(-pb / det), f32(-pc / det), f32(pa / det)
        itx = -near(f32(f32(ia * ptx) + f32(ic * pty)))
        ity = -near(f32(f32(ptx * ib) + f32(id_ * pty)))
    return tuple(near(v * 65536) for v in (ia, ib, ic, id_)) + (itx, ity)


def fx(v):
    return int(round(v * 65536))


TURN = math.radians(30)
FILLS = [
    (fx(20), 0, 0, fx(20), 7, 3),
    (fx(20 * 1.03), 0, 0, fx(20 * 1.03), -13, -29),
    (fx(60), 0, 0, fx(60), -257, 131),
    (fx(30 * math.cos(TURN)), fx(30 * math.sin(TURN)), fx(-30 * math.sin(TURN)), fx(30 * math.cos(TURN)), 100, -50),
    (fx(20 * 0.97), fx(20 * 0.05), fx(-20 * 0.11), fx(20 * 1.02), 51, -7),
    (fx(-30), 0, 0, fx(25), 797, -43),
]
XS, YS = range(1, 40, 5), range(2, 40, 5)


def texels(m):
    a, b, c, d, tx, ty = m
    # Unsmoothed, a pixel samples from its corner moved by the start offsets.
    du0 = min(a, c, 0) + near(math.sqrt(a * a + c * c) / 2)
    dv0 = min(b, d, 0) + near(math.sqrt(b * b + d * d) / 2)
    rows = []
    for y in YS:
        row = []
        for x in XS:
            u = a * x + c * y + tx + du0
            v = b * x + d * y + ty + dv0
            assert min(abs(u - 65536 * round(u / 65536)), abs(v - 65536 * round(v / 65536))) > 300, (m, x, y)
            row.append("%d,%d" % ((u >> 16) % 8, (v >> 16) % 8))
        rows.append(" ".join(row))
    return "\n".join(rows)


GRADIENTS = [
    (1600, 0, 0, 1600, 407, 397),
    (1524, 880, -880, 1524, 469, 410),
    (-1440, 0, 0, 1600, 380, -13),
]


def bands(m, repeat=False):
    """The band (four of 64 ramp entries each) at each grid pixel: a pixel
    shows the ratio at its corner, (u >> 15) + 128 with u the corner's
    mapping, clamped (pad) or wrapped to 0 .. 255 (repeat); the grid lies
    clear of the band edges."""
    a, b, c, d, tx, ty = m
    rows = []
    for y in YS:
        row = []
        for x in XS:
            u = (a * x + c * y) / 256.0 + tx
            r = u / 32768.0 + 128
            if repeat:
                r %= 256
            edges = (0, 64, 128, 192, 256) if repeat else (64, 128, 192)
            assert min(abs(r - e) for e in edges) > 1.0, (m, x, y, r)
            row.append(str(min(3, max(0, int(math.floor(r)) // 64))))
        rows.append(" ".join(row))
    return "\n".join(rows)


# A repeating gradient (the library shape's, then the drawing's: a 40-pixel
# box at (-3, 0)), drawn with its object at these pixels.
REPEATING = (1600, 0, 0, 1600, 359, 397)
DRAWN = (1600, 0, 0, 1600, 340, 400)
PLACES = [(0, 0), (1000, 0)]


lines = []
for i, fill in enumerate(FILLS):
    shown = {aa: texels(fill_mapping(fill, aa, 65536, 65536)) for aa in (1, 2, 4, 8, 16)}
    assert len(set(shown.values())) == 1
    for how in ("direct", "cached"):
        lines.append("case %d %s\n%s" % (i, how, shown[4]))
for i, fill in enumerate(GRADIENTS):
    shown = {aa: bands(fill_mapping(fill, aa, 256, 256)) for aa in (1, 2, 4, 8, 16)}
    assert len(set(shown.values())) == 1
    for how in ("direct", "cached"):
        lines.append("gradient %d %s\n%s" % (i, how, shown[4]))
for name, fill in (("repeating", REPEATING), ("drawn repeating", DRAWN)):
    for x0, y0 in PLACES:
        shown = {aa: bands(fill_mapping(fill, aa, 255, 256, (x0, y0)), True) for aa in (1, 2, 4, 8, 16)}
        assert len(set(shown.values())) == 1
        for how in ("direct", "cached"):
            lines.append("%s at %d %s\n%s" % (name, x0, how, shown[4]))
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "ShapeBitmapFillMapping.expected"), "w") as f:
    f.write("\n".join(lines) + "\n")
