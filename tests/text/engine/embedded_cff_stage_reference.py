#!/usr/bin/env python3
"""An "embeddedCFF" text line on the stage against FreeType's rendering.

Runs tests/content/text's EmbeddedCff movie (a DefineFont4 holding a subset
of Noto Sans CJK JP) through qel with --png and draws the same text with the
same font program, size and baseline through PIL's FreeType renderer (both
hint vertically; grey levels of curves and edge pixels differ). Within the
line's box the two grey images must agree: mean difference at most 1.5
levels of 255, at most 0.3 % of the pixels more than 96 levels apart, ink
masks (grey below 128) overlapping by at least 95 % (intersection over
union) and ink boxes within 1 px. Measured with the line's glyph images
(the renderer's hinted grey bitmaps on quarter pixels): mean 0.58, 0 %,
overlap 0.983; composited in linear light, against FreeType's greys taken
the same way: 0.58, 0.01 %, 0.988; when lines were filled script shapes of the hinted
outlines: 2.7, 0.44 %, 0.903; stems placed a pixel off FreeType's gave
4.2, 1.4 % and 0.867.

Usage: embedded_cff_stage_reference.py QEL MOVIE FONT
"""
import os
import subprocess
import sys
import tempfile

TEXT = "\u6F22\u5B57\u306E\u30C6\u30B9\u30C8ABC"
ORIGIN = (20, 100)
SIZE = 48


def main():
    qel, movie, font = sys.argv[1:4]
    try:
        from PIL import Image, ImageDraw, ImageFont
    except ImportError:
        print("python3-pil missing")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        stage = os.path.join(tmp, "stage.png")
        subprocess.run([qel, "--frames", "2", "--png", stage, movie], check=True, capture_output=True)
        ours = Image.open(stage).convert("L")
    ref = Image.new("L", ours.size, 255)
    face = ImageFont.truetype(font, SIZE, layout_engine=ImageFont.Layout.BASIC)
    ImageDraw.Draw(ref).text(ORIGIN, TEXT, font=face, fill=0, anchor="ls")
    # The player composites a line's glyph images with the text colour in
    # linear light (gamma 1.8) over opaque pixels; FreeType's greys are the
    # coverage blended straight. Black over white, coverage c gives
    # 255 (1 - c)^(1/1.8) there: the reference's greys taken the same way.
    ref = ref.point(lambda v: round(255.0 * (v / 255.0) ** (1 / 1.8)))
    a, b = ours.load(), ref.load()
    w, h = ours.size
    box = (ORIGIN[0] - 4, ORIGIN[1] - SIZE - 4, min(w, ORIGIN[0] + 400), min(h, ORIGIN[1] + 16))
    diff = far = n = 0
    ink_a, ink_b = set(), set()
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            d = abs(a[x, y] - b[x, y])
            diff += d
            far += d > 96
            n += 1
            if a[x, y] < 128:
                ink_a.add((x, y))
            if b[x, y] < 128:
                ink_b.add((x, y))
    if not ink_a:
        print("nothing drawn")
        return 1

    def extent(s):
        return (min(p[0] for p in s), min(p[1] for p in s), max(p[0] for p in s), max(p[1] for p in s))

    ea, eb = extent(ink_a), extent(ink_b)
    iou = len(ink_a & ink_b) / len(ink_a | ink_b)
    mean = diff / n
    print("mean %.2f, beyond 96: %.2f %%, ink overlap %.3f, boxes %s %s" % (mean, 100.0 * far / n, iou, ea, eb))
    ok = mean <= 1.5 and far <= 0.003 * n and iou >= 0.95 and all(abs(p - q) <= 1 for p, q in zip(ea, eb))
    print("%d passed, %d failed" % (1 if ok else 0, 0 if ok else 1))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
