#!/usr/bin/env python3
"""The text engine's baselines against the fonts themselves.

Runs the Baselines movie of tests/content/textengine through qel and checks
every baseline position it traces (TextLine.getBaselinePosition for each
baselineZero, from the line's font, the largest font of the line or the
block's baseline font) and every element placement (dominantBaseline on the
line's alignmentBaseline, plus baselineShift) against values computed here
from the font files with fontTools: the "BASE" table's "romn", "ideo" and
"idtp" coordinates where the font has them, else the ascent and descent
lines of the font's "OS/2" or "hhea" metrics. Positions agree to 1/1024
pixel (the engine keeps 1/2048); a graphic's sprite position to a twip.

Usage: baselines_reference.py QEL MOVIE
"""
import re
import sys

from reference_report import movie_trace, report

FONTS = {
    "DejaVu Sans": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0),
    "Noto Sans CJK JP": ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0),
}
CODES = ["ideographicTop", "ideographicCenter", "ideographicBottom", "roman", "ascent", "descent"]


def base_value(font, tag):
    if "BASE" not in font:
        return None
    axis = font["BASE"].table.HorizAxis
    if axis is None or axis.BaseTagList is None or axis.BaseScriptList is None:
        return None
    tags = axis.BaseTagList.BaselineTag
    if tag not in tags or not axis.BaseScriptList.BaseScriptRecord:
        return None
    values = axis.BaseScriptList.BaseScriptRecord[0].BaseScript.BaseValues
    if values is None:
        return None
    return values.BaseCoord[tags.index(tag)].Coordinate


def font_units(name):
    from fontTools.ttLib import TTFont
    path, index = FONTS[name]
    f = TTFont(path, fontNumber=index, lazy=True)
    upem = f["head"].unitsPerEm
    os2 = f["OS/2"] if "OS/2" in f else None
    hhea = f["hhea"] if "hhea" in f else None
    if os2 is not None and os2.sTypoDescender < os2.sTypoAscender:
        asc, desc = os2.sTypoAscender, os2.sTypoDescender
        if hhea is not None and desc > 0 and hhea.descent < 0:
            desc = -desc
    else:
        asc, desc = hhea.ascent, hhea.descent
    roman = base_value(f, "romn") or 0
    ascent, descent = asc + roman, roman + desc
    top, bottom = ascent, descent
    ideo, idtp = base_value(f, "ideo"), base_value(f, "idtp")
    if idtp is not None:
        top = idtp
    elif ideo is not None:
        top = ideo + upem
    if ideo is not None:
        bottom = ideo
    centre = int((top + bottom) / 2)
    return [top, centre, bottom, roman, ascent, descent], upem


def positions(name, size):
    """The six positions in pixels, y up, as the engine rounds them (1/2048)."""
    units, upem = font_units(name)
    return [round(u * size * 2048 / upem) / 2048 for u in units]


def graphic_positions(height):
    return [height, height / 2, 0, 0, height, 0]


def line_positions(name, size, zero):
    p = positions(name, size)
    z = p[CODES.index(zero)]
    return [-(v - z) for v in p]  # y down, from baselineZero


def close(a, b, tol=1 / 1024):
    return abs(a - b) <= tol


def main():
    out = movie_trace(sys.argv[1], sys.argv[2], 3)
    if out is None:
        return 77
    checked, bad = 0, []

    def expect(label, got, want, tol=1 / 1024):
        nonlocal checked
        checked += 1
        if not close(got, want, tol):
            bad.append("%s: %.5f, expected %.5f" % (label, got, want))

    for line in out.splitlines():
        m = re.match(r"(?:line|baseline font|largest) (.+?) ([0-9.]+) zero (\w+): (.*)$", line)
        if m:
            got = [float(v) for v in m.group(4).split()]
            want = line_positions(m.group(1), float(m.group(2)), m.group(3))
            for k in range(6):
                expect("%s %s" % (line.split(":")[0], CODES[k]), got[k], want[k])
            continue
        m = re.match(r"element (\w+) (\w+) (-?[0-9.]+): latin y (\S+) cjk y (\S+)", line)
        if m:
            dominant, align, shift = m.group(1), m.group(2), float(m.group(3))
            if align == "useDominantBaseline":
                align = dominant
            table = line_positions("DejaVu Sans", 20, "roman")  # the first run's font, y down
            own = positions("Noto Sans CJK JP", 20)             # y up
            want = table[CODES.index(align)] + own[CODES.index(dominant)] + shift
            expect(line.split(":")[0], float(m.group(5)), want, 1 / 512)
            expect(line.split(":")[0] + " latin", float(m.group(4)), 0)
            continue
        m = re.match(r"graphic 10x12 centre on centre: top (\S+)", line)
        if m:
            table = line_positions("DejaVu Sans", 20, "roman")
            origin = table[1] + graphic_positions(12)[1]
            expect("graphic top", float(m.group(1)), origin - 12, 0.05 + 1 / 1024)
    return report(checked, bad, out, 20)


if __name__ == "__main__":
    sys.exit(main())
