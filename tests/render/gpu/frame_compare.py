#!/usr/bin/env python3
"""Compares the frames a movie drew in renderMode gpu with the frames the
software renderer drew (renderMode cpu), pixel by pixel, within tolerances:

  --interior N   a pixel whose 3x3 neighbourhood is flat in the software
                 frame (away from edges) differs by at most N per channel
  --edge-share F at most this share of the pixels differs by more than
                 --edge N per channel (anti-aliased edges, where the two
                 renderers cover a pixel slightly differently)
  --edge N

Usage: frame_compare.py [options] CPU_DIR GPU_DIR
Exits 1 naming the first frame out of tolerance."""
import argparse
import os
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlace")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out.append(bytes(line))
        prev = line
    rgb = [[tuple(row[x * channels:x * channels + 3]) for x in range(width)] for row in out]
    return width, height, rgb


measured = []


def compare(cpu, gpu, interior, edge, edge_share):
    w, h, a = cpu
    w2, h2, b = gpu
    if (w, h) != (w2, h2):
        return f"sizes differ: {w}x{h} and {w2}x{h2}"
    worst_interior, over_edge = 0, 0
    for y in range(h):
        for x in range(w):
            d = max(abs(p - q) for p, q in zip(a[y][x], b[y][x]))
            if d == 0:
                continue
            flat = all(a[yy][xx] == a[y][x] for yy in range(max(0, y - 1), min(h, y + 2))
                       for xx in range(max(0, x - 1), min(w, x + 2)))
            if flat:
                worst_interior = max(worst_interior, d)
            if d > edge:
                over_edge += 1
    share = over_edge / float(w * h)
    measured.append((worst_interior, share))
    if worst_interior > interior:
        return f"an interior pixel differs by {worst_interior} (tolerance {interior})"
    if share > edge_share:
        return f"{share:.4%} of the pixels differ by more than {edge} (tolerance {edge_share:.4%})"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--interior", type=int, default=8)
    ap.add_argument("--edge", type=int, default=32)
    ap.add_argument("--edge-share", type=float, default=0.01)
    ap.add_argument("cpu")
    ap.add_argument("gpu")
    args = ap.parse_args()
    frames = sorted(f for f in os.listdir(args.cpu) if f.endswith(".png"))
    if not frames:
        print("no frames", file=sys.stderr)
        return 1
    for f in frames:
        fault = compare(read_png(os.path.join(args.cpu, f)), read_png(os.path.join(args.gpu, f)),
                        args.interior, args.edge, args.edge_share)
        if fault:
            print(f"{f}: {fault}", file=sys.stderr)
            return 1
    worst = max(m[0] for m in measured)
    share = max(m[1] for m in measured)
    print(f"{len(frames)} frames within tolerance (worst interior difference {worst}, "
          f"at most {share:.4%} of the pixels over {args.edge})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
