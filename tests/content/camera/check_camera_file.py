#!/usr/bin/env python3
"""The y4m camera against ffmpeg, and camera files that cannot serve.

check_camera_file.py QEL BUILD_DIR SOURCE_DIR

1. ffmpeg writes YUV4MPEG2 files (testsrc2, 176x144) in each sample layout
   and range a camera file may have (4:2:0 limited and full range, 4:2:2,
   4:4:4, mono); qel plays CameraFile with each as the camera and writes
   every stage picture; the Video's corner of each picture must match one
   of ffmpeg's own decodes of the file's frames (rgb24) at 40 dB or more,
   the frames shown in the file's order, one a stage frame.
2. Files cut short or with a damaged frame header: qel says so on standard
   error and the camera shows the frames before; files with no frame, not
   YUV4MPEG2 files and missing files: qel says so and the device has no
   camera (CameraNone's trace); the movie runs to its end either way.
"""
import math
import os
import shutil
import subprocess
import sys

# ffmpeg and psnr are the timeline video check's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "video"))
from check_frames import ffmpeg, psnr  # noqa: E402

W, H, FRAMES = 176, 144, 10


def against_ffmpeg(qel, build, out, pix_fmt):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out + "/png")
    y4m = out + "/camera.y4m"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=24" % (W, H), "-frames:v", str(FRAMES),
           "-pix_fmt", pix_fmt, y4m)
    ffmpeg("-i", y4m, "-f", "rawvideo", "-pix_fmt", "rgb24", out + "/ref.raw")
    runs = FRAMES + 6
    r = subprocess.run([qel, build + "/CameraFile.swf", "--camera", "y4m:" + y4m, "--frames", str(runs),
                        "--png-every", "1", out + "/png", "--trace"], capture_output=True, text=True)
    if r.returncode != 0 or "camera 176x144" not in r.stdout:
        print("qel: status %d, %s %s" % (r.returncode, r.stdout, r.stderr))
        return 1
    ffmpeg("-i", out + "/png/frame-%05d.png", "-vf", "crop=%d:%d:0:0" % (W, H), "-f", "rawvideo",
           "-pix_fmt", "rgb24", out + "/ours.raw")
    ref = open(out + "/ref.raw", "rb").read()
    ours = open(out + "/ours.raw", "rb").read()
    n = W * H * 3
    refs = [ref[i * n:(i + 1) * n] for i in range(FRAMES)]
    shown, failed, worst = [], 0, math.inf
    for i in range(len(ours) // n):
        pic = ours[i * n:(i + 1) * n]
        if pic.count(pic[0]) == len(pic):
            continue  # the stage's background, before the first frame
        scores = [psnr(pic, r) for r in refs]
        best = max(range(FRAMES), key=lambda k: scores[k])
        if scores[best] < 40:
            print("stage picture %d: best %.2f dB (file frame %d)" % (i + 1, scores[best], best))
            failed += 1
        shown.append(best)
        worst = min(worst, scores[best])
    # The file's frames in order, looping, one a stage frame (the file's
    # rate is the stage's).
    for a, b in zip(shown, shown[1:]):
        if (b - a) % FRAMES != 1:
            print("frames out of order: %s" % shown)
            failed += 1
            break
    print("%s: file frames shown: %s; %d pictures below 40 dB (lowest %.2f dB)" % (pix_fmt, shown, failed, worst))
    return 1 if failed or len(shown) < FRAMES else 0


def bad_files(qel, build, source):
    failed = 0
    expected_none = open(source + "/CameraNone.expected").read()
    cases = [
        ("truncated.y4m", "frame 4 is cut short; the camera shows the 3 frames before it", True),
        ("damaged.y4m", "frame 3 has a damaged header at byte", True),
        ("empty.y4m", "no whole frame", False),
        ("notone.y4m", "is not a YUV4MPEG2 file", False),
        ("missing.y4m", "cannot open", False),
    ]
    for name, message, camera in cases:
        r = subprocess.run([qel, build + "/CameraNone.swf", "--camera", "y4m:" + build + "/" + name, "--frames",
                            "3", "--trace"], capture_output=True, text=True)
        ok = r.returncode == 0 and ("qel: camera: " in r.stderr and message in r.stderr)
        if camera:
            ok = ok and "names 1" in r.stdout and "getCamera() [object Camera]" in r.stdout
        else:
            ok = ok and r.stdout == expected_none
        print("%s: %s" % (name, "ok" if ok else "FAILED: status %d\n%s%s" % (r.returncode, r.stdout, r.stderr)))
        failed += not ok
    return 1 if failed else 0


def main():
    qel, build, source = sys.argv[1], sys.argv[2], sys.argv[3]
    a = 0
    if shutil.which("ffmpeg") is None:
        print("ffmpeg missing")
    else:
        # "XCOLORRANGE=FULL" for yuvj420p; mono keeps its grey levels.
        for pix_fmt in ("yuv420p", "yuvj420p", "yuv422p", "yuv444p", "gray"):
            a |= against_ffmpeg(qel, build, build + "/CameraFile.check-" + pix_fmt, pix_fmt)
    b = bad_files(qel, build, source)
    return 1 if a or b else 0


if __name__ == "__main__":
    sys.exit(main())
