#!/usr/bin/env python3
"""The glyphs of TextLine.dump() against the reference shaper.

Runs tests/content/textengine/ComplexScripts.swf through qel: its lines
are set at a font size of one em in font units, so every glyph id and
position of a dump can be compared with hb-shape on the same font file and
text (positions within one unit).

Usage: textline_dump_reference.py QEL MOVIE
"""
import re
import shutil
import subprocess
import sys

NOTO = "/usr/share/fonts/truetype/noto/"
# The movie's lines, in its order: font file, text.
LINES = [
    (NOTO + "NotoNaskhArabic-Regular.ttf",
     "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 \u0644\u0627 \u0628\u064E\u0628\u0650"),
    (NOTO + "NotoSansDevanagari-Regular.ttf",
     "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940 \u0930\u094D\u0915"),
]


def reference(font, text):
    out = subprocess.run(["hb-shape", "--no-glyph-names", font, text], capture_output=True, text=True,
                         check=True).stdout.strip()
    glyphs = []
    pen = 0
    for item in out.strip("[]").split("|"):
        m = re.match(r"(\d+)=\d+(?:@(-?\d+),(-?\d+))?\+(-?\d+)", item)
        gid, dx, dy, adv = int(m.group(1)), int(m.group(2) or 0), int(m.group(3) or 0), int(m.group(4))
        glyphs.append((gid, pen + dx, -dy))
        pen += adv
    return glyphs


def main():
    qel, movie = sys.argv[1], sys.argv[2]
    if shutil.which("hb-shape") is None:
        print("hb-shape missing (scripts/install-deps installs it)")
        return 77
    trace = subprocess.run([qel, "--trace", "--frames", "3", movie], capture_output=True, text=True,
                           check=True).stdout
    dumps = trace.split("<?xml")[1:]
    failures = 0
    if len(dumps) != len(LINES):
        print("expected %d dumps, got %d" % (len(LINES), len(dumps)))
        return 1
    for (font, text), dump in zip(LINES, dumps):
        got = [(int(g), float(x), float(y)) for g, x, y in
               re.findall(r"<glyph [^>]*gid='(\d+)'[^>]* x='(-?[0-9.]+)' y='(-?[0-9.]+)'", dump)]
        want = reference(font, text)
        ok = len(got) == len(want) and all(
            g == wg and abs(x - wx) <= 1 and abs(y - wy) <= 1 for (g, x, y), (wg, wx, wy) in zip(got, want))
        if not ok:
            failures += 1
            print("%s: %r\n  want %s\n  got  %s" % (font, text, want, got))
    print("%d passed, %d failed" % (len(LINES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
