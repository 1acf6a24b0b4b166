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
Lines whose ElementFormat turns its characters ("format" lines): each
character upright in vertical text (VerticalOrientation.txt: U or Tu)
stands upright when the format's textRotation is "auto" and the line is
turned "rotate90", or always when the format says "rotate270"; runs of
upright characters are shaped top to bottom (hb-shape --direction=ttb),
advance by hb's vertical advances and stand at their "VORG" origins, and
align across the line by their horizontal advance (the ideographic centre
of the line on the glyph's middle, the roman baseline on its near side);
the other runs are shaped left to right and align by their own horizontal
"BASE" record. The line's record is the vertical one in turned lines.
Positions must agree exactly (the dump's fixed point, 1/2048 pixel).

Usage: vertical_runs_reference.py QEL MOVIE
"""
import json
import os
import re
import subprocess
import sys

from reference_report import movie_trace, report

FONT, INDEX = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0
HERE = os.path.dirname(os.path.abspath(__file__))
CONF = os.path.join(HERE, "fontconfig", "fonts.conf")
FIXTURES = {"QEL Vertical Kerning": os.path.join(HERE, "fonts-installed", "vertical-kerning.otf")}


def unescape(s):
    s = re.sub(r"%u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)
    return re.sub(r"%([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), s)


def hb(text, ttb, kerning=False, path=FONT, index=INDEX):
    args = ["hb-shape", "--font-size=1000", "--face-index=%d" % index, "--output-format=json", "--no-glyph-names"]
    if not kerning:
        args.append("--features=-kern,-vkrn")
    elif ttb:
        args.append("--features=+vkrn")
    if ttb:
        args.append("--direction=ttb")
    out = subprocess.run(args + [path, text], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def shape(text, ttb):
    return [e["g"] for e in hb(text, ttb)]


def upright_characters():
    upright = set()
    for line in open("/usr/share/unicode/VerticalOrientation.txt"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        cps, value = (p.strip() for p in line.split(";"))
        if value in ("U", "Tu"):
            a, _, b = cps.partition("..")
            upright.update(range(int(a, 16), int(b or a, 16) + 1))
    return upright


def base_records(font):
    """The horizontal and vertical baseline records {code: position} of the
    font's BASE table: ideographic top (0), centre (1), bottom (2), roman (3)."""
    out = []
    if "BASE" not in font:
        return [{3: 0}, {3: 0}]  # only the roman baseline is asked of fonts without one
    for axis in (font["BASE"].table.HorizAxis, font["BASE"].table.VertAxis):
        tags = axis.BaseTagList.BaselineTag
        coords = axis.BaseScriptList.BaseScriptRecord[0].BaseScript.BaseValues.BaseCoord
        value = {t: c.Coordinate for t, c in zip(tags, coords)}
        top = value["idtp"] if "idtp" in value else value["ideo"] + font["head"].unitsPerEm
        bottom = value["ideo"]
        out.append({0: top, 1: int((top + bottom) / 2), 2: bottom, 3: value.get("romn", 0)})
    return out


BASELINES = {"ideographicTop": 0, "ideographicCenter": 1, "ideographicBottom": 2, "roman": 3}
LINE_CODES = {"rotate0": 0, "rotate270": 1, "rotate180": 2, "rotate90": 3}
DEGREES = [0, 270, 180, 90]


def format_line(font, path, index, upright_set, m):
    """The glyphs (id, dump x, dump y, dump rotation) of a "format" line."""
    order = font.getGlyphOrder()
    vorg = font["VORG"]
    fmt, line_rotation, dominant, text = m.group(1), m.group(2), BASELINES[m.group(3)], unescape(m.group(4))
    line_code = LINE_CODES[line_rotation]
    horizontal, vertical = base_records(font)
    record = vertical if line_code & 1 else horizontal
    table = {k: v - record[3] for k, v in record.items()}  # from the roman baseline
    def stands_upright(ch):
        return fmt == "rotate270" or (fmt == "auto" and line_code == 3 and ord(ch) in upright_set)
    runs = []
    for ch in text:
        up = stands_upright(ch)
        if runs and runs[-1][0] == up:
            runs[-1][1] += ch
        else:
            runs.append([up, ch])
    want, pen = [], 0
    for up, run in runs:
        for e in hb(run, up, True, path, index):
            name = order[e["g"]]
            if up:
                across = font["hmtx"][name][0]
                at = across if dominant == 0 else across // 2 if dominant == 1 else 0
                origin = vorg.VOriginRecords.get(name, vorg.defaultVertOriginY)
                # hb's y offset is minus the origin plus the y placement,
                # which moves the glyph back along the line.
                placement = -e["dy"] - origin
                x, y = pen + origin + placement, table[dominant] - at
                pen -= e["ay"]
            else:
                x, y = pen + e["dx"], e["dy"] + table[dominant] - (horizontal[dominant] - horizontal[3])
                pen += e["ax"]
            rotation = 1 if up else 0
            # Turned with the line as the dump gives it.
            dx, dy = {0: (x, -y), 1: (-y, -x), 2: (-x, y), 3: (y, x)}[line_code]
            want.append((e["g"], dx * 2048, dy * 2048, DEGREES[(line_code + rotation) & 3]))
    return want, pen


def main():
    out = movie_trace(sys.argv[1], sys.argv[2], 2, dict(os.environ, FONTCONFIG_FILE=CONF))
    if out is None:
        return 77
    from fontTools.ttLib import TTFont
    font = TTFont(FONT, fontNumber=INDEX, lazy=True)
    order = font.getGlyphOrder()
    assert font["head"].unitsPerEm == 1000
    vorg = font["VORG"]
    checked, bad = 0, []
    upright_set = upright_characters()
    for line in out.splitlines():
        m = re.match(r"format (\S+) (\S+) (\S+) (\S+)(?: (\S+))?: width (\S+) ascent \S+ descent \S+ \| (.*)$",
                     line)
        if m:
            path, index, face = FONT, INDEX, font
            if m.group(5):
                path, index = FIXTURES[unescape(m.group(5))], 0
                face = TTFont(path)
            got = []
            for p in m.group(7).split():
                gid, rest = p.split("@")
                x, y, r = rest.split(",")
                got.append((int(gid), round(float(x) * 2048), round(float(y) * 2048), int(r)))
            want, pen = format_line(face, path, index, upright_set, m)
            checked += 1
            if got != want:
                bad.append("%s: %s, expected %s" % (line.split(":")[0], got, want))
            checked += 1
            if round(float(m.group(6)) * 2048) != pen * 2048:
                bad.append("%s width: %s, expected %d" % (line.split(":")[0], m.group(6), pen))
            continue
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
    return report(checked, bad, out, 20)


if __name__ == "__main__":
    sys.exit(main())
