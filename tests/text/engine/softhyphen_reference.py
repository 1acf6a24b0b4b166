#!/usr/bin/env python3
"""The hyphen of a line broken at a soft hyphen against the reference shaper.

Runs tests/content/textengine/SoftHyphens.swf through qel and compares the
glyph ids and x positions of its "glyphs:" and "hebrew:" lines with hb-shape
on the same font, at the same size, of the line's text with "-" in place of
the soft hyphen (positions within 0.01 px).

Usage: softhyphen_reference.py QEL MOVIE
"""
import re
import shutil
import subprocess
import sys

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SIZE = 20.0
# Trace line prefix, the line's text as hb-shape gets it, direction.
LINES = [
    ("glyphs: ", "aaaa bbbb-", "ltr"),
    ("hebrew: ", "\u05D0\u05D1\u05D2 \u05D3\u05D4-", "rtl"),
]


def reference(text, direction):
    out = subprocess.run(["hb-shape", "--no-glyph-names", "--direction=" + direction, FONT, text],
                         capture_output=True, text=True, check=True).stdout.strip()
    upem = 2048.0
    glyphs, pen = [], 0
    for item in out.strip("[]").split("|"):
        m = re.match(r"(\d+)=\d+(?:@(-?\d+),(-?\d+))?\+(-?\d+)", item)
        gid, dx, adv = int(m.group(1)), int(m.group(2) or 0), int(m.group(4))
        glyphs.append((gid, (pen + dx) * SIZE / upem))
        pen += adv
    return glyphs


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not shutil.which("hb-shape"):
        print("hb-shape not found")
        return 77
    trace = subprocess.run([sys.argv[1], "--trace", "--frames", "3", sys.argv[2]], capture_output=True, text=True,
                           timeout=120).stdout.splitlines()
    bad = 0
    for prefix, text, direction in LINES:
        found = [t for t in trace if t.startswith(prefix)]
        if not found:
            print("missing trace line", prefix)
            bad += 1
            continue
        ours = [(int(g), float(x)) for g, x in re.findall(r"(\d+)@(-?[\d.]+)", found[0].split(" / ")[0])]
        ref = reference(text, direction)
        same = len(ours) == len(ref) and all(a[0] == b[0] and abs(a[1] - b[1]) <= 0.01 for a, b in zip(ours, ref))
        print(("ok " if same else "DIFFERS ") + prefix.strip(), ours if not same else "", ref if not same else "")
        bad += 0 if same else 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
