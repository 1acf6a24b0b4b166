#!/usr/bin/env python3
"""Camera files for the camera tests, written as YUV4MPEG2.

make_y4m.py OUT_DIR
  motion.y4m     64x48 4:2:0, 15 frames of a white square jumping over black, then
                 45 still frames (the camera loops the file)
  truncated.y4m  3 whole frames and a fourth cut short
  damaged.y4m    2 whole frames, then a frame header that is not one
  empty.y4m      a header and no frame
  notone.y4m     not a YUV4MPEG2 file
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402


W, H = 64, 48


def frame(square_x):
    y = bytearray([16] * (W * H))
    if square_x is not None:
        for row in range(8, 40):
            for col in range(square_x, min(W, square_x + 32)):
                y[row * W + col] = 235
    return bytes(y) + bytes([128] * ((W // 2) * (H // 2) * 2))


def header():
    return b"YUV4MPEG2 W%d H%d F15:1 Ip A1:1 C420jpeg\n" % (W, H)


def main():
    check_arguments("make_y4m.py OUT_DIR", len(sys.argv) == 2)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    frames = [frame(i * 16 % 48) for i in range(15)] + [frame(None)] * 45
    with open(os.path.join(out, "motion.y4m"), "wb") as f:
        f.write(header())
        for fr in frames:
            f.write(b"FRAME\n" + fr)
    with open(os.path.join(out, "truncated.y4m"), "wb") as f:
        f.write(header())
        for fr in frames[:3]:
            f.write(b"FRAME\n" + fr)
        f.write(b"FRAME\n" + frames[3][:1000])
    with open(os.path.join(out, "damaged.y4m"), "wb") as f:
        f.write(header())
        for fr in frames[:2]:
            f.write(b"FRAME\n" + fr)
        f.write(b"FRXME\n" + frames[2])
    with open(os.path.join(out, "empty.y4m"), "wb") as f:
        f.write(header())
    with open(os.path.join(out, "notone.y4m"), "wb") as f:
        f.write(b"RIFF\0\0\0\0WAVEfmt ")


if __name__ == "__main__":
    main()
