#!/usr/bin/env python3
"""Turned elements of the text engine against the font.

Runs the VerticalRuns movie of tests/content/textengine through qel and
recomputes every glyph id and position it traces for Noto Sans CJK JP at
1000 pixels (one pixel a font unit):
- "rotate270" (upright in a line turned to run down the page): the glyphs
  hb-shape picks for top-to-bottom text (which applies the vertical forms),
  each advancing by its "vmtx" height and standing at its "VORG" vertical
  origin from its start;
- "rotate90": the horizontal glyphs, advancing by their heights, standing
  at height minus origin;
- "rotate180": horizontal glyphs and advances, each at the end of its
  advance; "rotate0": horizontal glyphs at their starts.
Positions must agree exactly (the dump's fixed point, 1/2048 pixel).

Usage: vertical_runs_reference.py QEL MOVIE
"""
import json
import re
import subprocess
import sys

from reference_report import movie_trace, report

FONT, INDEX = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0


def unescape(s):
    s = re.sub(r"%u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)
    return re.sub(r"%([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), s)


def shape(text, ttb):
    args = ["hb-shape", "--font-size=1000", "--face-index=%d" % INDEX, "--output-format=json", "--no-glyph-names",
            "--features=-kern,-vkrn"]
    if ttb:
        args.append("--direction=ttb")
    out = subprocess.run(args + [FONT, text], check=True, capture_output=True, text=True).stdout
    return [e["g"] for e in json.loads(out)]


def main():
    out = movie_trace(sys.argv[1], sys.argv[2], 2)
    if out is None:
        return 77
    from fontTools.ttLib import TTFont
    font = TTFont(FONT, fontNumber=INDEX, lazy=True)
    order = font.getGlyphOrder()
    assert font["head"].unitsPerEm == 1000
    vorg = font["VORG"]
    checked, bad = 0, []
    for line in out.splitlines():
        m = re.match(r"(rotate\d+) (\S+): width (\S+) \| (.*)$", line)
        if not m:
            continue
        rotation, text = m.group(1), unescape(m.group(2))
        got = [(int(a), round(float(b) * 2048)) for a, b in (p.split("@") for p in m.group(4).split())]
        gids = shape(text, rotation == "rotate270")
        want, pen = [], 0
        for g in gids:
            name = order[g]
            if rotation in ("rotate90", "rotate270"):
                h = font["vmtx"][name][0]
                o = vorg.VOriginRecords.get(name, vorg.defaultVertOriginY)
                want.append((g, (pen + (o if rotation == "rotate270" else h - o)) * 2048))
                pen += h
            else:
                a = font["hmtx"][name][0]
                want.append((g, (pen + (a if rotation == "rotate180" else 0)) * 2048))
                pen += a
        checked += 1
        if got != want:
            bad.append("%s %r: %s, expected %s" % (rotation, text, got, want))
        checked += 1
        if round(float(m.group(3)) * 2048) != pen * 2048:
            bad.append("%s %r width: %s, expected %d" % (rotation, text, m.group(3), pen))
    return report(checked, bad, out, 8)


if __name__ == "__main__":
    sys.exit(main())
