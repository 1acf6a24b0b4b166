#!/usr/bin/env python3
"""Turned elements of the text engine against the font.

Runs the VerticalRuns movie of tests/content/textengine through qel and
recomputes every glyph id and position it traces for Noto Sans CJK JP at
1000 pixels (one pixel a font unit):
- elements turned in their line (their own textRotation or their group's):
  the text shaped left to right (hb-shape), laid along its own roman
  baseline and turned whole about the pen: a quarter turn advances by the
  font's ascent and descent (its OS/2 typographic values) and stands the
  run's length across the line centred on the line's ideographic centre
  ("BASE"); a half turn stands upside down in the run's own box; unturned
  elements are plain left-to-right text;
- "turned" lines: ideographs upright by "auto" around digits turned
  "rotate270" in a line turned "rotate90" (the two parts as below); with
  another baselineZero ("zero" lines) every position counts from that
  baseline of the font, the run's origin and own extents too;
- "nested" lines: a group turned inside a turned group is a run nested in
  the outer run, shaped left to right, standing its length across the
  outer run centred on the outer run's ideographic centre (its horizontal
  "BASE" record) and advancing the outer run by its own ascent and
  descent; its glyphs turn by both rotations, and no line ends inside it;
- "graphic group" lines: a graphic box between the texts of a turned
  group lies in the group's run (standing on its roman baseline, turned
  within it by its own rotation), widens its ascent and turns with it: the
  glyphs, the sprite's box and the run's own extents.
The line's own ascent and descent stay the font's (a turned run standing
out of them does not change them).
"settings" lines: text in a format with digitWidth "proportional", locale
"ja" and ligatureLevel "exotic" is set as hb-shape sets it without "palt"
(along a row) and "vpal" (down a column), whose proportional advances would
differ.
"vertical addition" lines: the glyphs of Latin text standing upright (format
"rotate270") in a TrueType font whose only "vert" lies under another script,
as hb-shape sets it top to bottom (it looks for "vert" under every script),
and the same text along the line.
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
FIXTURES = {"QEL Vertical Kerning": os.path.join(HERE, "fonts-installed", "vertical-kerning.otf"),
            "QEL Vertical Marks": os.path.join(HERE, "fonts-installed", "vertical-marks.otf")}


def unescape(s):
    s = re.sub(r"%u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)
    return re.sub(r"%([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), s)


def hb(text, ttb, kerning=False, path=FONT, index=INDEX, extra=()):
    args = ["hb-shape", "--font-size=1000", "--face-index=%d" % index, "--output-format=json", "--no-glyph-names"]
    if not kerning:
        args.append("--features=-kern,-vkrn")
    elif ttb:
        args.append("--features=+vkrn")
    if ttb:
        args.append("--direction=ttb")
    args += list(extra)  # (a --features of its own replaces the one above)
    out = subprocess.run(args + [path, text], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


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


def segment(font, path, index, upright_set, fmt, line_code, dominant, text, pen, zero=3):
    """The glyphs (id, dump x, dump y, dump rotation) of text whose format
    turns its characters (fmt "auto" or "rotate270"), from pen on; zero is
    the block's baselineZero code."""
    order = font.getGlyphOrder()
    vorg = font["VORG"]
    horizontal, vertical = base_records(font)
    record = vertical if line_code & 1 else horizontal
    table = {k: v - record[zero] for k, v in record.items()}  # from the zero baseline
    def stands_upright(ch):
        return fmt == "rotate270" or (fmt == "auto" and line_code == 3 and ord(ch) in upright_set)
    runs = []
    for ch in text:
        up = stands_upright(ch)
        if runs and runs[-1][0] == up:
            runs[-1][1] += ch
        else:
            runs.append([up, ch])
    want = []
    for up, run in runs:
        base = None
        for e in hb(run, up, True, path, index):
            name = order[e["g"]]
            if up:
                across = font["hmtx"][name][0]
                # A mark attached to its base (no advance, the base's
                # cluster) stands by the base's box, moved across the line by
                # hb's x offset from the base's (minus half its advance).
                attached = across == 0 and base is not None and base[0] == e["cl"]
                shift = e["dx"] + base[1] // 2 if attached else 0
                if attached:
                    across = base[1]
                else:
                    base = (e["cl"], across)
                at = across if dominant == 0 else across // 2 if dominant == 1 else 0
                origin = vorg.VOriginRecords.get(name, vorg.defaultVertOriginY)
                # hb's y offset is minus the origin plus the y placement,
                # which moves the glyph back along the line.
                placement = -e["dy"] - origin
                x, y = pen + origin + placement, table[dominant] - at + shift
                pen -= e["ay"]
            else:
                x, y = pen + e["dx"], e["dy"] + table[dominant] - (horizontal[dominant] - horizontal[3])
                pen += e["ax"]
            want.append(dumped(e["g"], x, y, line_code, 1 if up else 0))
    return want, pen


def dumped(gid, x, y, line_code, rotation):
    """A glyph at engine position (x, y) (y up) as the dump gives it: turned
    with the line, in 1/2048 pixel."""
    dx, dy = {0: (x, -y), 1: (-y, -x), 2: (-x, y), 3: (y, x)}[line_code]
    return (gid, round(dx * 2048), round(dy * 2048), DEGREES[(line_code + rotation) & 3])


def line_extents(font):
    """A line's ascent and descent (21.11): its font's, from the roman
    baseline, whatever its turned runs stand out."""
    return [round(font["OS/2"].sTypoAscender * 2048), round(-font["OS/2"].sTypoDescender * 2048)]


def turned_run(font, rotation, line_code, text, pen, zero=3, info=None):
    """The glyphs of an element turned whole (rotation code 1 to 3), the pen
    after it and the run's extent across the line (top, bottom). text: a
    string, or a list of strings and graphic boxes (width, height) standing
    on the run's roman baseline. The run's own zero baseline is its font's
    baselineZero (zero); info, when given, gets the run's origin and own
    extents ("origin", "ascent", "descent") and the boxes of its graphics
    ("graphics": (left, bottom, right, top) in the line, y up)."""
    horizontal, vertical = base_records(font)
    record = vertical if line_code & 1 else horizontal
    centre = record[1] - record[zero]
    asc, desc = font["OS/2"].sTypoAscender, -font["OS/2"].sTypoDescender
    # A nested run stands its length across this run centred on this run's
    # ideographic centre (its horizontal record, from the roman baseline).
    inner_centre = horizontal[1] - horizontal[3]
    items = []
    for piece in text if isinstance(text, list) else [text]:
        if isinstance(piece, tuple):
            items.append(piece)
            asc = max(asc, piece[1])
        elif isinstance(piece, dict):
            sub = hb(piece["text"], False, extra=["--script=latn", "--language=en"])
            w = sum(e["ax"] for e in sub)
            a, d = font["OS/2"].sTypoAscender, -font["OS/2"].sTypoDescender
            turn = piece["turn"]
            if turn & 1:
                bottom, top = inner_centre - w / 2, inner_centre - w / 2 + w
                asc, desc = max(asc, top), max(desc, -bottom)
                origin = (a, inner_centre - w / 2) if turn == 1 else (d, inner_centre + w - w / 2)
            else:
                asc, desc = max(asc, a), max(desc, d)
                origin = (w, a - d) if turn == 2 else (0, 0)
            items.append({"turn": turn, "glyphs": sub, "origin": origin, "advance": a + d if turn & 1 else w})
        else:
            # Digits alone take the Latin script and the locale's language
            # (the font's Latin "locl" gives its proportional digits).
            items += hb(piece, False, extra=["--script=latn", "--language=en"])
    z = horizontal[zero] - horizontal[3]
    asc, desc = asc - z, desc + z
    width = sum(e[0] if isinstance(e, tuple) else e["advance"] if "turn" in e else e["ax"] for e in items)
    if rotation == 1:
        ox, oy, top, bottom = pen + asc, centre - width / 2, centre + width / 2, centre - width / 2
    elif rotation == 3:
        ox, oy, top, bottom = pen + desc, centre + width / 2, centre + width / 2, centre - width / 2
    else:
        ox, oy, top, bottom = pen + width, asc - desc, asc, -desc
    def turn(lx, ly):
        return {1: (ox - ly, oy + lx), 2: (ox - lx, oy - ly), 3: (ox + ly, oy - lx)}[rotation]
    want, local, graphics, nested = [], 0, [], []
    for e in items:
        if isinstance(e, dict) and "turn" in e:
            t, (cx, cy), inner = e["turn"], e["origin"], 0
            spin = {0: lambda x, y: (x, y), 1: lambda x, y: (-y, x), 2: lambda x, y: (-x, -y), 3: lambda x, y: (y, -x)}[t]
            nested.append((turn(local + cx, cy - z), (rotation + t) & 3))
            for g in e["glyphs"]:
                rx, ry = spin(inner + g["dx"], g["dy"])
                x, y = turn(local + cx + rx, cy + ry - z)
                want.append(dumped(g["g"], x, y, line_code, rotation + t))
                inner += g["ax"]
            local += e["advance"]
            continue
        if isinstance(e, tuple):
            corners = [turn(local + dx, dy - z) for dx in (0, e[0]) for dy in (0, e[1])]
            graphics.append((min(c[0] for c in corners), min(c[1] for c in corners),
                             max(c[0] for c in corners), max(c[1] for c in corners)))
            local += e[0]
            continue
        x, y = turn(local + e["dx"], e["dy"] - z)
        want.append(dumped(e["g"], x, y, line_code, rotation))
        local += e["ax"]
    if info is not None:
        info.update(origin=(ox, oy), ascent=asc, descent=desc, graphics=graphics, nested=nested)
    pen += asc + desc if rotation & 1 else width
    return want, pen, top, bottom


def line_box(box, line_code):
    """An engine box (left, bottom, right, top; y up) in the line's space as
    the movie's box() gives it: x, y, width, height."""
    corners = [dumped(0, x, y, line_code, 0)[1:3] for x in (box[0], box[2]) for y in (box[1], box[3])]
    xs, ys = [c[0] / 2048 for c in corners], [c[1] / 2048 for c in corners]
    return "%d %d %d %d" % (round(min(xs)), round(min(ys)), round(max(xs) - min(xs)), round(max(ys) - min(ys)))


def TEXT_FIXED(v):
    """A value in 1/2048 pixel as the dump writes it (eleven decimals)."""
    v = round(v)
    sign, v = ("-", -v) if v < 0 else ("", v)
    return "%s%d.%011d" % (sign, v // 2048, (v % 2048) * 48828125)


def placed_glyphs(text):
    got = []
    for p in text.split():
        gid, rest = p.split("@")
        x, y, r = rest.split(",")
        got.append((int(gid), round(float(x) * 2048), round(float(y) * 2048), int(r)))
    return got


def main():
    out = movie_trace(sys.argv[1], sys.argv[2], 2, dict(os.environ, FONTCONFIG_FILE=CONF))
    if out is None:
        return 77
    from fontTools.ttLib import TTFont
    font = TTFont(FONT, fontNumber=INDEX, lazy=True)
    order = font.getGlyphOrder()
    assert font["head"].unitsPerEm == 1000
    vorg = font["VORG"]
    checked, bad = [0], []
    upright_set = upright_characters()

    def check(what, got, want):
        checked[0] += 1
        if got != want:
            bad.append("%s: %s, expected %s" % (what.split(" |")[0], got, want))
    pending = None  # what the next line of a two-line figure must say
    later = []  # what a later line of a figure must say (the first that matches)
    for line in out.splitlines():
        for item in list(later):
            what, pattern, want = item
            m = re.match(pattern, line)
            if m:
                later.remove(item)
                check(what, m.groups(), want)
        if pending is not None:
            what, pattern, want = pending
            pending = None
            m = re.match(pattern, line)
            check(what + " (next line)", m.groups() if m else line, want)
            continue
        m = re.match(r"settings (\S+) (\S+) (\S+) (\S+): width (\S+) \| (.*)$", line)
        if m:
            # As hb-shape sets it with its default features: no "palt" nor
            # "vpal" (which would change these advances, as checked too).
            line_code, text = LINE_CODES[m.group(2)], unescape(m.group(4))
            want, pen = segment(font, FONT, INDEX, upright_set, m.group(1), line_code, BASELINES[m.group(3)], text, 0)
            check(line, placed_glyphs(m.group(6)), want)
            check(line + " width", round(float(m.group(5)) * 2048), pen * 2048)
            ttb = line_code == 3
            plain = [(e["g"], e["ax"], e["ay"]) for e in hb(text, ttb, True)]
            alternates = [(e["g"], e["ax"], e["ay"]) for e in hb(text, ttb, True, extra=["--features=+vkrn,+vpal" if ttb else "--features=+palt"])]
            check(line + " (alternates would show)", plain != alternates, True)
            continue
        m = re.match(r"vertical addition (rotate\d+) (\S+): (.*)$", line)
        if m:
            # hb-shape looks for "vert" under every script when it sets text
            # top to bottom.
            ttb = m.group(1) == "rotate270"
            path = os.path.join(HERE, "fonts-installed", "vertical-addition.ttf")
            want = [str(e["g"]) for e in hb(m.group(2), ttb, False, path, 0)]
            check(line, m.group(3).split(), want)
            continue
        m = re.match(r"nested (rotate\d+) (rotate\d+) (rotate\d+) (\S+) (\S+) (\S+): width (\S+) ascent (\S+) "
                     r"descent (\S+) \| (.*)$", line)
        if m:
            outer, inner, line_code = (LINE_CODES[m.group(k)] for k in (1, 2, 3))
            pieces = [unescape(m.group(4)), {"turn": inner, "text": unescape(m.group(5))}, unescape(m.group(6))]
            info = {}
            want, pen, top, bottom = turned_run(font, outer, line_code, pieces, 0, 3, info)
            check(line, placed_glyphs(m.group(10)), want)
            check(line + " width, ascent, descent", [round(float(m.group(k)) * 2048) for k in (7, 8, 9)],
                  [round(pen * 2048)] + line_extents(font))
            (nx, ny), nturn = info["nested"][0]
            origin = dumped(0, nx, ny, line_code, 0)
            later.append((line + " (dump)", r"  dump: embedded run rotation (\d+) ascent (\S+) descent (\S+), .*; "
                          r"nested at (\S+),(\S+) rotation (\d+) ",
                          (str(DEGREES[(line_code + outer) & 3]), TEXT_FIXED(info["ascent"] * 2048),
                           TEXT_FIXED(info["descent"] * 2048), TEXT_FIXED(origin[1]), TEXT_FIXED(origin[2]),
                           str(DEGREES[(line_code + nturn) & 3]))))
            # No line ends inside the outer run, nor inside the nested one.
            later.append((line + " (lines)", r"  lines at width 500: (.*)$", (m.group(4) + m.group(5) + m.group(6),)))
            continue
        m = re.match(r"zero (\S+) turned (rotate\d+) (rotate\d+) (\S+) (\S+) (\S+) (\S+): width (\S+) ascent \S+ "
                     r"descent \S+ \| (.*)$", line)
        if m:
            zero = BASELINES[m.group(1)]
            rotation, line_code, dominant = LINE_CODES[m.group(2)], LINE_CODES[m.group(3)], BASELINES[m.group(4)]
            before, run, after = (unescape(m.group(k)) for k in (5, 6, 7))
            want, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, dominant, before, 0, zero)
            info = {}
            middle, pen, _, _ = turned_run(font, rotation, line_code, run, pen, zero, info)
            rest, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, dominant, after, pen, zero)
            check(line, placed_glyphs(m.group(9)), want + middle + rest)
            check(line + " width", round(float(m.group(8)) * 2048), round(pen * 2048))
            origin = dumped(0, info["origin"][0], info["origin"][1], line_code, 0)
            pending = (line, r"  embedded run at (\S+),(\S+) ascent (\S+) descent (\S+),",
                       tuple(TEXT_FIXED(v * 2048) for v in (origin[1] / 2048, origin[2] / 2048, info["ascent"],
                                                            info["descent"])))
            continue
        m = re.match(r"graphic group (rotate\d+) (rotate\d+) (\S+) (\S+) (\d+)x(\d+)(?: (rotate\d+))? (\S+) (\S+): "
                     r"width (\S+) ascent \S+ descent \S+ \| (.*)$", line)
        if m:
            rotation, line_code = LINE_CODES[m.group(1)], LINE_CODES[m.group(2)]
            before, after = unescape(m.group(3)), unescape(m.group(9))
            # A graphic turned a quarter within the group lays its height
            # along the run, its width standing up.
            w, h = int(m.group(5)), int(m.group(6))
            own = LINE_CODES[m.group(7)] if m.group(7) else 0
            pieces = [unescape(m.group(4)), (h, w) if own & 1 else (w, h), unescape(m.group(8))]
            want, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, 3, before, 0)
            info = {}
            middle, pen, _, _ = turned_run(font, rotation, line_code, pieces, pen, 3, info)
            rest, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, 3, after, pen)
            check(line, placed_glyphs(m.group(11)), want + middle + rest)
            check(line + " width", round(float(m.group(10)) * 2048), round(pen * 2048))
            g = info["graphics"][0]
            pending = (line, r"  sprite (\S+ \S+ \S+ \S+), .*, (\d+) embedded run: ascent (\S+) "
                             r"descent ([^,]+),", (line_box(g, line_code), "1", TEXT_FIXED(info["ascent"] * 2048),
                                                 TEXT_FIXED(info["descent"] * 2048)))
            continue
        m = re.match(r"format (\S+) (\S+) (\S+) (\S+)(?: (\S+))?: width (\S+) ascent \S+ descent \S+ \| (.*)$",
                     line)
        if m:
            path, index, face = FONT, INDEX, font
            if m.group(5):
                path, index = FIXTURES[unescape(m.group(5))], 0
                face = TTFont(path)
            want, pen = segment(face, path, index, upright_set, m.group(1), LINE_CODES[m.group(2)],
                                BASELINES[m.group(3)], unescape(m.group(4)), 0)
            check(line, placed_glyphs(m.group(7)), want)
            check(line + " width", round(float(m.group(6)) * 2048), pen * 2048)
            continue
        m = re.match(r"(?:element|group) (rotate\d+) (rotate\d+) (\S+): width (\S+) ascent (\S+) descent (\S+) \| (.*)$",
                     line)
        if m:
            rotation, line_code, text = LINE_CODES[m.group(1)], LINE_CODES[m.group(2)], unescape(m.group(3))
            figures = [round(float(m.group(k)) * 2048) for k in (4, 5, 6)]
            if rotation == 0:
                want, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, 3, text, 0)
                expected = [pen * 2048] + figures[1:]
            else:
                want, pen, top, bottom = turned_run(font, rotation, line_code, text, 0)
                expected = [round(pen * 2048)] + line_extents(font)
            check(line, placed_glyphs(m.group(7)), want)
            check(line + " width, ascent, descent", figures, expected)
            continue
        m = re.match(r"turned (rotate\d+) (rotate\d+) (\S+) (\S+) (\S+) (\S+): width (\S+) ascent \S+ descent \S+ \| (.*)$",
                     line)
        if m:
            rotation, line_code, dominant = LINE_CODES[m.group(1)], LINE_CODES[m.group(2)], BASELINES[m.group(3)]
            before, run, after = (unescape(m.group(k)) for k in (4, 5, 6))
            want, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, dominant, before, 0)
            middle, pen, _, _ = turned_run(font, rotation, line_code, run, pen)
            rest, pen = segment(font, FONT, INDEX, upright_set, "auto", line_code, dominant, after, pen)
            check(line, placed_glyphs(m.group(8)), want + middle + rest)
            check(line + " width", round(float(m.group(7)) * 2048), round(pen * 2048))
    for what, _, _ in later:
        bad.append("%s: not traced" % what)
    return report(checked[0], bad, out, 20)


if __name__ == "__main__":
    sys.exit(main())
