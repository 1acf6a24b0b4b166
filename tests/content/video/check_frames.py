#!/usr/bin/env python3
"""Timeline video against ffmpeg: ffmpeg writes a SWF with a video character
(DefineVideoStream and VideoFrame tags), qel plays it and writes every frame
as a PNG, and each PNG must match ffmpeg's own decode of the frame it shows
at a PSNR of 45 dB or more, as the stage shows it: content before version 8
samples a bitmap fill at the corners of device pixels, not their centres, so
a frame drawn through a stage scale a little above one shows each pixel's
left and upper neighbour (as_shown(); at the default quality's four samples
a pixel the scale rounds down and every pixel shows itself).

check_frames.py QEL OUT_DIR [--script SWF] CODEC_ARGS...

With --script, the script blocks of SWF (a movie whose document class moves
the playhead and traces "shows N", the frame each tick leaves it on) are
joined with ffmpeg's timeline, and each picture must be the one that plain
play shows for the frame traced before it (and nearest ffmpeg's decode of
that frame).
"""
import math
import os
import shutil
import struct
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402


W, H, FRAMES = 176, 144, 12


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True,
                   stdin=subprocess.DEVNULL)


def psnr(a, b):
    se = sum((x - y) * (x - y) for x, y in zip(a, b))
    return math.inf if se == 0 else 10 * math.log10(255 * 255 * len(a) / se)


def as_shown(ref, version, w=W, h=H, aa=4):
    """ref (rgb24 frames of w x h) as the stage shows them 1:1 at aa samples
    a pixel. The stage's scale is the window's device units over the movie's
    twips in 16.16, rounded to nearest (aa x 65536 / 20: 6554 for two
    samples, 13107 for four); the video's 20 twips a pixel times that scale, in device units,
    is inverted into the fill's step per device pixel, 65536 x 65536 / (20 x
    scale / aa). Version 8 content and later samples at the pixel centres
    (half a step added), older content at the corners."""
    scale = (aa * 65536 * 2 + 20) // 40
    step = round(65536 * 65536 * aa / (20 * scale))
    start = (step + 1) // 2 if version >= 8 else 0
    cols = [min((x * step + start) >> 16, w - 1) for x in range(w)]
    rows = [min((y * step + start) >> 16, h - 1) for y in range(h)]
    if cols == list(range(w)) and rows == list(range(h)):
        return ref
    n = w * h * 3
    out = bytearray(len(ref))
    for f in range(len(ref) // n):
        for y in range(h):
            src = f * n + rows[y] * w * 3
            dst = f * n + y * w * 3
            for x in range(w):
                out[dst + 3 * x:dst + 3 * x + 3] = ref[src + 3 * cols[x]:src + 3 * cols[x] + 3]
    return bytes(out)


def tags(swf):
    """The version, the header after the file length, and the tags of an
    uncompressed SWF."""
    bits = swf[8] >> 3
    start = 8 + (5 + 4 * bits + 7) // 8 + 4
    out, p = [], start
    while p < len(swf):
        code, length = struct.unpack("<H", swf[p:p + 2])[0] >> 6, swf[p] & 63
        p += 2
        if length == 63:
            length = struct.unpack("<I", swf[p:p + 4])[0]
            p += 4
        out.append((code, swf[p:p + length]))
        p += length
    return swf[3], swf[8:start], out


def join_script(script, video, out):
    """The script movie's tags but its frames' ends, then ffmpeg's timeline,
    under ffmpeg's stage size and rate and the script's version."""
    version, _, first = tags(open(script, "rb").read())
    _, header, second = tags(open(video, "rb").read())
    body = bytearray(header)
    for code, data in [t for t in first if t[0] not in (0, 1)] + second:
        body += struct.pack("<HI", code << 6 | 63, len(data)) + data
    open(out, "wb").write(b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body)


def scripted(qel, out, swf, script, ref, n):
    """The scripted run: each picture must equal the one the plain run shows
    for the frame traced before it, and be nearer ffmpeg's decode of that
    frame than of any other."""
    joined = out + "/joined.swf"
    join_script(script, swf, joined)
    # Plain play of the same content version as the joined movie's.
    data = bytearray(open(swf, "rb").read())
    data[3] = open(script, "rb").read()[3]
    swf = out + "/plain.swf"
    open(swf, "wb").write(data)
    subprocess.run([qel, swf, "--frames", str(FRAMES), "--png-every", "1", out + "/plain"], check=True,
                   stdout=subprocess.DEVNULL)
    runs = FRAMES * 2
    trace = subprocess.run([qel, joined, "--trace", "--frames", str(runs), "--png-every", "1", out + "/png"],
                           check=True, capture_output=True, text=True).stdout.split()
    shown = [1] + [int(trace[i + 1]) for i in range(len(trace) - 1) if trace[i] == "shows"]
    ffmpeg("-i", out + "/plain/frame-%05d.png", "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/plain.raw")
    ffmpeg("-i", out + "/png/frame-%05d.png", "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/ours.raw")
    plain = open(out + "/plain.raw", "rb").read()
    ours = open(out + "/ours.raw", "rb").read()
    if len(ours) != n * runs or len(plain) != n * FRAMES or len(shown) < runs:
        print("wrong sizes: %d and %d pictures, %d frames traced" % (len(plain) // n, len(ours) // n, len(shown)))
        return 1
    # The plain run's picture i + 1 shows the timeline's frame i + 2.
    plain_of = {(i + 1) % FRAMES: plain[i * n:(i + 1) * n] for i in range(FRAMES)}
    failed = 0
    for i in range(runs):
        frame = shown[i] - 1
        picture = ours[i * n:(i + 1) * n]
        scores = [psnr(picture, ref[k * n:(k + 1) * n]) for k in range(FRAMES)]
        nearest = max(range(FRAMES), key=lambda k: scores[k])
        if picture != plain_of[frame] or nearest != frame:
            print("picture %d (video frame %d): %s the plain run's, %.2f dB, nearest frame %d" %
                  (i + 1, frame, "equals" if picture == plain_of[frame] else "differs from", scores[frame], nearest))
            failed += 1
    print("frames shown: %s; %d of %d pictures wrong" % (" ".join(map(str, shown[:runs])), failed, runs))
    return 1 if failed else 0


def main():
    check_arguments("check_frames.py QEL OUT_DIR [--script FILE] [CODEC...]", len(sys.argv) >= 3, 2)
    qel, out, codec = sys.argv[1], sys.argv[2], sys.argv[3:]
    script = None
    if codec[:1] == ["--script"]:
        script, codec = codec[1], codec[2:]
    if shutil.which("ffmpeg") is None:
        print("ffmpeg missing")
        return 0
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out + "/png")
    swf = out + "/video.swf"
    # A scripted run turns the hues as well: every frame differs from the
    # others all over, so a frame decoded on the wrong reference shows.
    source = "testsrc2=size=%dx%d:rate=12" % (W, H) + (",hue=H=t*3" if script else "")
    ffmpeg("-f", "lavfi", "-i", source, "-frames:v", str(FRAMES), *codec, swf)
    ffmpeg("-i", swf, "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/ref.raw")
    if script:
        return scripted(qel, out, swf, script, open(out + "/ref.raw", "rb").read(), W * H * 3)
    # One loop and a half: the timeline comes back to its first frame.
    runs = FRAMES + FRAMES // 2
    subprocess.run([qel, swf, "--frames", str(runs), "--png-every", "1", out + "/png"], check=True,
                   stdout=subprocess.DEVNULL)
    ffmpeg("-i", out + "/png/frame-%05d.png", "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/ours.raw")
    ref = as_shown(open(out + "/ref.raw", "rb").read(), open(swf, "rb").read()[3])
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
