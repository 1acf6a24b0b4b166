#!/usr/bin/env python3
"""A text line on the stage against the reference shaper's own rendering.

Runs a movie of tests/content/textengine (ArabicOnStage, DevanagariOnStage)
through qel with --png and renders the same text in the same font and size
with hb-view; the two ink
masks (grey below 128), aligned at their bounding boxes, must overlap by
at least 88 % (intersection over union) and their boxes agree within 2 px,
so joined Arabic stands right to left and the conjuncts form as the
reference draws them. Measured with the line's glyph images: Arabic 0.916,
Devanagari 0.930 (0.864 and 0.915 when lines were filled script shapes);
composited in linear light, against the reference taken the same way:
0.906 and 0.917.

Usage: textline_stage_reference.py QEL MOVIE arabic|devanagari
"""
import os
import shutil
import subprocess
import sys
import tempfile

NOTO = "/usr/share/fonts/truetype/noto/"
# The movies' lines: font file and text.
LINES = {
    "arabic": (NOTO + "NotoNaskhArabic-Regular.ttf", "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645"),
    "devanagari": (NOTO + "NotoSansDevanagari-Regular.ttf",
                   "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940"),
}


def mask(path, linear_light=False):
    from PIL import Image
    im = Image.open(path).convert("L")
    if linear_light:
        # The player composites a line's glyph images with the text colour
        # in linear light (gamma 1.8) over opaque pixels, the reference
        # blends coverage straight: black over white, coverage c gives
        # 255 (1 - c)^(1/1.8) in the player.
        im = im.point(lambda v: round(255.0 * (v / 255.0) ** (1 / 1.8)))
    w, h = im.size
    px = im.load()
    pts = {(x, y) for y in range(h) for x in range(w) if px[x, y] < 128}
    if not pts:
        return set(), (0, 0, 0, 0)
    x0 = min(p[0] for p in pts)
    y0 = min(p[1] for p in pts)
    x1 = max(p[0] for p in pts)
    y1 = max(p[1] for p in pts)
    return {(x - x0, y - y0) for x, y in pts}, (x0, y0, x1 - x0, y1 - y0)


def main():
    qel, movie = sys.argv[1], sys.argv[2]
    font, text = LINES[sys.argv[3]]
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("python3-pil missing")
        return 77
    if shutil.which("hb-view") is None:
        print("hb-view missing")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        stage = os.path.join(tmp, "stage.png")
        ref = os.path.join(tmp, "ref.png")
        subprocess.run([qel, "--frames", "2", "--png", stage, movie], check=True, capture_output=True)
        subprocess.run(["hb-view", "--font-size=48", "--margin=10", "-O", "png", "-o", ref, font, text], check=True)
        a, box_a = mask(stage)
        b, box_b = mask(ref, linear_light=True)
    if not a:
        print("nothing drawn")
        return 1
    iou = len(a & b) / len(a | b)
    size_ok = abs(box_a[2] - box_b[2]) <= 2 and abs(box_a[3] - box_b[3]) <= 2
    print("ink box %s reference %s, overlap %.3f" % (box_a[2:], box_b[2:], iou))
    ok = iou >= 0.88 and size_ok
    print("%d passed, %d failed" % (1 if ok else 0, 0 if ok else 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
