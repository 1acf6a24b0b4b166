#!/usr/bin/env python3
"""Timeline video against ffmpeg: ffmpeg writes a SWF with a video character
(DefineVideoStream and VideoFrame tags), qel plays it and writes every frame
as a PNG, and each PNG must match ffmpeg's own decode of the frame it shows
at a PSNR of 45 dB or more.

check_frames.py QEL OUT_DIR CODEC_ARGS...
"""
import math
import os
import shutil
import subprocess
import sys

W, H, FRAMES = 176, 144, 12


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True,
                   stdin=subprocess.DEVNULL)


def psnr(a, b):
    se = sum((x - y) * (x - y) for x, y in zip(a, b))
    return math.inf if se == 0 else 10 * math.log10(255 * 255 * len(a) / se)


def main():
    qel, out, codec = sys.argv[1], sys.argv[2], sys.argv[3:]
    if shutil.which("ffmpeg") is None:
        print("ffmpeg missing")
        return 0
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out + "/png")
    swf = out + "/video.swf"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=12" % (W, H), "-frames:v", str(FRAMES), *codec, swf)
    ffmpeg("-i", swf, "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/ref.raw")
    # One loop and a half: the timeline comes back to its first frame.
    runs = FRAMES + FRAMES // 2
    subprocess.run([qel, swf, "--frames", str(runs), "--png-every", "1", out + "/png"], check=True,
                   stdout=subprocess.DEVNULL)
    ffmpeg("-i", out + "/png/frame-%05d.png", "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/ours.raw")
    ref = open(out + "/ref.raw", "rb").read()
    ours = open(out + "/ours.raw", "rb").read()
    n = W * H * 3
    if len(ref) != n * FRAMES or len(ours) != n * runs:
        print("wrong sizes: reference %d, ours %d bytes" % (len(ref), len(ours)))
        return 1
    failed = 0
    for i in range(runs):
        # The picture after host frame i is the timeline's frame i + 1.
        shown = (i + 1) % FRAMES
        db = psnr(ours[i * n:(i + 1) * n], ref[shown * n:(shown + 1) * n])
        if db < 45:
            print("frame %d (video frame %d): %.2f dB" % (i + 1, shown, db))
            failed += 1
    print("%d of %d frames below 45 dB" % (failed, runs))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
