#!/usr/bin/env python3
"""Writes the CFF fonts of the CffFonts movie with fontTools:
make_cff_fonts.py Cff2048.otf CffSlant.otf [CffDecorations.otf CffBare.otf]

Cff2048.otf: a name-keyed CFF of 2048 units; its glyphs A to D use hint
stems, local and global subroutines, hint masks, curves and flex.
CffSlant.otf: 1000 units, one square glyph, a FontMatrix that shears.
CffDecorations.otf: Cff2048.otf with the underline at -120, 60 units thick
("post"), and its own strikeout, subscript and superscript ("OS/2").
CffBare.otf: Cff2048.otf without "OS/2", "hhea" and "post".
"""
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402
check_arguments("make_cff_fonts.py OUT.otf [SLANT.otf]", 2 <= len(sys.argv) <= 3)

from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.cffLib import SubrsIndex, GlobalSubrsIndex

def build(path, upm, progs, cmap, widths, subrs=None, gsubrs=None, private=None, name="Probe"):
    fb = FontBuilder(upm, isTTF=False)
    order = [".notdef"] + sorted(k for k in progs if k != ".notdef")
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    cs = {g: T2CharString(program=progs[g]) for g in order}
    priv = {"BlueValues": [-20, 0, 1400, 1420], "StdVW": 160, "StdHW": 120}
    if private: priv.update(private)
    fb.setupCFF(name, {"FullName": name}, cs, priv)
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    if subrs:
        s = SubrsIndex()
        for p in subrs: s.append(T2CharString(program=p))
        top.Private.Subrs = s
    if gsubrs:
        g = cff.GlobalSubrs
        for p in gsubrs: g.append(T2CharString(program=p))
    for gname in order:
        c = top.CharStrings[gname]
        c.private = top.Private
        c.globalSubrs = cff.GlobalSubrs
    fb.setupHorizontalMetrics({g: (widths.get(g, upm // 2), 0) for g in order})
    fb.setupHorizontalHeader(ascent=int(upm * 0.8), descent=-int(upm * 0.2))
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=int(upm * 0.8), sTypoDescender=-int(upm * 0.2), usWinAscent=int(upm * 0.8), usWinDescent=int(upm * 0.2))
    fb.setupPost()
    fb.save(path)

W = 1200
progs = {
    ".notdef": [W, 0, "hmoveto", "endchar"],
    # A: rectangle with hstem and vstems 100..1300 tall
    "A": [W, 0, 120, 1300 - 120, 120, "hstem", 100, 160, 840, 160, "vstem",
          100, 0, "rmoveto", 1000, 0, -1000, 1300, "rlineto", 0, -1300 + 0, "rlineto", "endchar"],
    # B: square through a local subr and a global subr
    "B": [W, 100, 0, "rmoveto", -107 + 0, "callsubr", -107 + 0, "callgsubr", "endchar"],
    # C: an O of curves via hvcurveto/vhcurveto and flex
    "C": [W, 600, 0, "rmoveto", 300, 0, 200, 300, 400, "hvcurveto", 0, 400, -200, 300, -300, "vhcurveto",
          -300, 0, -200, -300, -400, "hvcurveto", 0, -400, 200, -300, 300, "vhcurveto", "endchar"],
    # D: flex into a line and hintmask replacement
    "D": [W, 0, 100, 1200, 100, "hstemhm", 100, 200, "hintmask", bytes([0x80]) , 100, 0, "rmoveto", 1000, 0, "rlineto",
          "hintmask", bytes([0x40]), 0, 1300, "rlineto", -500, 0, -300, 0, 0, 0, 0, 0, 0, -0, -200, 0, 50, "flex",
          "endchar"],
}
build(sys.argv[1], 2048, {k: v for k, v in progs.items()}, {0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D"},
      {".notdef": W, "A": W, "B": W, "C": W, "D": W},
      subrs=[[0, 800, "rlineto", "return"]], gsubrs=[[800, 0, 0, -800, "rlineto", "return"]])

def slant(path):
    build(path, 1000, {".notdef": [600, 0, "hmoveto", "endchar"],
                       "A": [600, 100, 0, "rmoveto", 400, 0, 0, 700, -400, 0, "rlineto", "endchar"]},
          {0x41: "A"}, {".notdef": 600, "A": 600}, name="Slant")
    from fontTools.ttLib import TTFont
    f = TTFont(path)
    f["CFF "].cff.topDictIndex[0].FontMatrix = [0.001, 0, 0.00025, 0.001, 0, 0]
    f.save(path)
if len(sys.argv) > 2: slant(sys.argv[2])


def decorations(src, path):
    from fontTools.ttLib import TTFont
    f = TTFont(src)
    f['post'].underlinePosition, f['post'].underlineThickness = -120, 60
    os2 = f['OS/2']
    os2.yStrikeoutPosition, os2.yStrikeoutSize = 600, 90
    os2.ySubscriptYSize, os2.ySubscriptYOffset = 1400, 300
    os2.ySuperscriptYSize, os2.ySuperscriptYOffset = 1200, 800
    f.save(path)


def bare(src, path):
    from fontTools.ttLib import sfnt
    reader = sfnt.SFNTReader(open(src, 'rb'))
    tags = sorted(t for t in reader.keys() if t not in ('OS/2', 'hhea', 'post'))
    with open(path, 'wb') as out:
        writer = sfnt.SFNTWriter(out, len(tags), reader.sfntVersion)
        for t in tags:
            writer[t] = reader[t]
        writer.close()


if len(sys.argv) > 4:
    decorations(sys.argv[1], sys.argv[3])
    bare(sys.argv[1], sys.argv[4])
