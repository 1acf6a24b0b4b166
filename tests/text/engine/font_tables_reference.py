#!/usr/bin/env python3
"""Ligature carets and device widths of the text engine against the font.

Runs the FontTables movie of tests/content/textengine through qel (with the
tests' font configuration, which installs the "QEL Font Tables" fixture) and
recomputes its figures here: glyph ids and advances from hb-shape (kerning
off), the ligature carets from the font's "GDEF" table and the device widths
from its "hdmx" table, both read with fontTools.
- A ligature's atoms: one per component, split at the carets when the glyph
  has exactly one caret per inner component (format 1 or 3), left whole when
  a caret is a contour point, else split evenly over the glyph's advance.
- At 20 pixels with non-linear scaling every glyph advances by its "hdmx"
  width (in font units: width x units per em / 20, rounded), else by its
  scaled advance.
Positions are in the engine's 1/2048 pixel and must agree exactly.

Usage: font_tables_reference.py QEL MOVIE
"""
import json
import os
import re
import subprocess
import sys

from reference_report import movie_trace, report

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "fonts-installed", "font-tables.ttf")
CONF = os.path.join(HERE, "fontconfig", "fonts.conf")


def scaled(units, size, upem):
    v, h = units * size, upem // 2
    return (v + h) // upem if v >= 0 else -((-v + h) // upem)


def shape(text):
    out = subprocess.run(["hb-shape", "--features=-kern", "--font-size=1000", "--output-format=json",
                          "--no-glyph-names", FONT, text], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    env = dict(os.environ, FONTCONFIG_FILE=CONF)
    out = movie_trace(sys.argv[1], sys.argv[2], 3, env)
    if out is None:
        return 77
    from fontTools.ttLib import TTFont
    font = TTFont(FONT)
    upem = font["head"].unitsPerEm
    order = font.getGlyphOrder()
    lig = font["GDEF"].table.LigCaretList
    carets = {order.index(g): [(c.Format, getattr(c, "Coordinate", None)) for c in lg.CaretValue]
              for g, lg in zip(lig.Coverage.glyphs, lig.LigGlyph)}
    hdmx = font["hdmx"].hdmx[20]
    checked, bad = 0, []

    def expect(label, got, want):
        nonlocal checked
        checked += 1
        if got != want:
            bad.append("%s: %s, expected %s" % (label, got, want))

    def layout(text, px, device=False):
        glyphs, atoms, pen = [], [], 0
        g = shape(text)
        for k, e in enumerate(g):
            adv = e["ax"]
            if device:
                adv = (hdmx[order[e["g"]]] * upem + 10) // 20
            width = scaled(adv, px * 2048, upem)
            glyphs.append((e["g"], pen))
            start = e["cl"]
            end = g[k + 1]["cl"] if k + 1 < len(g) else len(text)
            n = end - start
            c = carets.get(e["g"], [])
            if n < 2 or any(f == 2 for f, _ in c):
                atoms.append((start, end, pen, pen + width))
            else:
                if len(c) == n - 1:
                    edges = [pen] + [pen + scaled(x, px * 2048, upem) for _, x in sorted(c, key=lambda v: v[1])]
                else:
                    edges = [pen + j * width // n for j in range(n)]
                edges.append(pen + width)
                for j in range(n):
                    atoms.append((start + j, start + j + 1, edges[j], edges[j + 1]))
            pen += width
        return glyphs, atoms, pen

    def glyph_list(s):
        return [(int(a), round(float(b) * 2048)) for a, b in (p.split("@") for p in s.split())]

    got_atoms = []
    for line in out.splitlines():
        m = re.match(r"(carets|ff): (\d+) atoms \| (.*)$", line)
        if m:
            text = "office flow" if m.group(1) == "carets" else "ff"
            glyphs, atoms, _ = layout(text, 100)
            expect(m.group(1) + " glyphs", glyph_list(m.group(3)), glyphs)
            expect(m.group(1) + " atom count", int(m.group(2)), len(atoms))
            if text == "ff":
                ff_atoms = atoms
            else:
                want_atoms = atoms
            continue
        m = re.match(r"atom (\d+) \[(\d+),(\d+)\) left (-?\d+) center \S+ right (-?\d+)", line)
        if m:
            got_atoms.append(tuple(int(v) for v in m.groups()[1:]))
            continue
        m = re.match(r"ff atom (\d+) left (-?\d+) right (-?\d+)", line)
        if m:
            i = int(m.group(1))
            expect("ff atom %d" % i, (int(m.group(2)), int(m.group(3))), ff_atoms[i][2:])
            continue
        m = re.match(r"20 px nonLinear (\w+): width (\d+) \| (.*)$", line)
        if m:
            glyphs, _, width = layout("office flow", 20, m.group(1) == "true")
            expect("20 px %s width" % m.group(1), int(m.group(2)), width)
            expect("20 px %s glyphs" % m.group(1), glyph_list(m.group(3)), glyphs)
    expect("atoms", got_atoms, want_atoms)
    return report(checked, bad, out, 8)


if __name__ == "__main__":
    sys.exit(main())
