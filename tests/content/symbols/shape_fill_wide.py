#!/usr/bin/env python3
"""Writes ShapeFillWideTranslation.expected: what the movie reads back at
each local grid point of its fills whose translations reach past 0x8000
twips. A point is read at the device pixel it falls in, and that pixel's
centre, taken back into the shape's space, is where the fill is sampled.

Bitmap fills: the texel under the sample, wrapped to the 8 x 8 bitmap.
Gradients: the fill matrix takes a gradient square (-16384..16384 each way)
to twips; when the gradient spreads (reflect, repeat) its own translation
counts 255/256 of itself, while the object's matrix counts whole. A linear
gradient's ratio runs from the left side of the square to the right, a
radial one's from the centre to the circle; four flat bands of 64 ratios
each. Every sample is checked to lie clear of a texel or band edge, both at
the pixel's centre and at its corner, so rounding cannot change it."""
import math
import os

PLACES = [(1, 0, 0, 1, 0, 0), (1, 0, 0, 1, 1000, 0), (2, 0, 0, 2, 37, 5),
          (0.8660254, 0.5, -0.5, 0.8660254, 30, 5)]

BITMAPS = [(20, 0, 0, 20, 40020, 60), (20, 0, 0, 20, -40060, 65540), (40, 0, 0, 40, 32780, 40000),
           (0, 20, -20, 0, 50000, -36000)]

# Library shapes' gradients: kind, spread, the side of the gradient square
# in pixels, its translation in twips.
SHAPE_GRADIENTS = [("linear", "reflect", 40, 40000, 400), ("linear", "repeat", 40, -60400, 400),
                   ("radial", "reflect", 160, 40154, -19846)]
# The script's: kind, spread, side, and the gradient box's corner in pixels.
DRAWN = [("linear", "repeat", 40, 1980, 0), ("linear", "reflect", 40, 1980, 0), ("linear", "repeat", 40, -3020, 0),
         ("linear", "reflect", 40, -3020, 0), ("radial", "reflect", 160, 1982, -998),
         ("radial", "repeat", 160, -3011, 1659)]


def invert(m):
    a, b, c, d, tx, ty = m
    det = a * d - b * c
    ia, ib, ic, id_ = d / det, -b / det, -c / det, a / det
    return (ia, ib, ic, id_, -(ia * tx + ic * ty), -(ib * tx + id_ * ty))


def apply(m, x, y):
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


def samples(place):
    """For each grid point: the local points of the centre and corner of the
    pixel it falls in."""
    inv = invert(place)
    rows = []
    for y in range(2, 36, 9):
        row = []
        for x in range(4, 36, 5):
            px, py = apply(place, x + 0.5, y + 0.5)
            px, py = math.floor(px), math.floor(py)
            row.append((apply(inv, px + 0.5, py + 0.5), apply(inv, px, py)))
        rows.append(row)
    return rows


def texel(fill, local):
    a, b, c, d, tx, ty = fill
    u, v = apply(invert((a, b, c, d, tx, ty)), local[0] * 20, local[1] * 20)
    return u, v


def edge_clear(v, margin):
    return abs(v - round(v)) >= margin


def bitmap_lines(i, fill):
    out = []
    for p in range(3):
        cells = []
        for row in samples(PLACES[p]):
            r = []
            for centre, corner in row:
                u, v = texel(fill, centre)
                assert edge_clear(u, 0.12) and edge_clear(v, 0.12), (i, p, u, v)
                r.append("%d,%d" % (math.floor(u) % 8, math.floor(v) % 8))
            cells.append(" ".join(r))
        for how in ("direct", "cached"):
            out.append("bitmap %d at %d %s: %s" % (i, p, how, " / ".join(cells)))
    return out


def ratio_at(kind, spread, side, tx, ty, local):
    own = 255 / 256 if spread != "pad" else 1
    scale = side * 20 / 32768
    gx = (local[0] * 20 - tx * own) / scale
    gy = (local[1] * 20 - ty * own) / scale
    t = (gx + 16384) / 32768 if kind == "linear" else math.hypot(gx, gy) / 16384
    if spread == "repeat":
        t -= math.floor(t)
    elif spread == "reflect":
        t %= 2
        if t > 1:
            t = 2 - t
    return 4 * t


def gradient_lines(name, kind, spread, side, tx, ty):
    out = []
    for p, place in enumerate(PLACES):
        cells = []
        for row in samples(place):
            r = []
            for centre, corner in row:
                q = ratio_at(kind, spread, side, tx, ty, centre)
                q2 = ratio_at(kind, spread, side, tx, ty, corner)
                inner = 0 < round(q) < 4
                assert min(int(q), 3) == min(int(q2), 3) and (not inner or edge_clear(q, 0.04)), (name, p, q, q2)
                r.append(str(min(int(q), 3)))
            cells.append(" ".join(r))
        for how in ("direct", "cached"):
            out.append("%s at %d %s: %s" % (name, p, how, " / ".join(cells)))
    return out


lines = []
for i, f in enumerate(BITMAPS):
    lines += bitmap_lines(i, f)
for i, (kind, spread, side, tx, ty) in enumerate(SHAPE_GRADIENTS):
    lines += gradient_lines("gradient %d" % i, kind, spread, side, tx, ty)
for kind, spread, side, bx, by in DRAWN:
    lines += gradient_lines("drawn %s %s %d %d %d" % (kind, spread, side, bx, by), kind, spread, side,
                            (bx + side / 2) * 20, (by + side / 2) * 20)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "ShapeFillWideTranslation.expected"), "w") as f:
    f.write("\n".join(lines) + "\n")
