#!/usr/bin/env python3
"""Writes the fixture fonts the tests' font configuration installs, made from
the Latin fixture font:
- damaged-tables.ttf, family "QEL Damaged Tables": the directory entries of
  its "GPOS" and "OS/2" tables point past the end of the file;
- symbol-pages.ttf, family "QEL Symbol Pages": a symbol map (3, 0) holding
  'A' at U+F041, 'e' at U+F165 and 'o' at U+F26F;
- no-os2.ttf, family "QEL No OS2": without its "OS/2" table;
- font-tables.ttf, family "QEL Font Tables", made from Noto Sans (a second
  argument): the letters of "office flow AV" with its ligatures; ligature
  carets moved off the even split ("fi" at 180, "ffi" at 200 and 700 units),
  none for "ff" (split evenly) and a contour-point caret for "fl" (the engine
  does not read those); an
  "hdmx" table at 20 pixels whose widths are each glyph's scaled width plus
  3 pixels; a Macintosh version string of the form the layout's
  backtrack-order check recognises.
- vertical-addition.ttf, family "QEL Vertical Addition": TrueType outlines
  whose only "vert" lies under the script "kana" (A becomes V, a becomes
  o), the Latin script having other features only ("salt": e becomes c);
- vertical-kerning.otf, family "QEL Vertical Kerning", made from Noto Sans
  CJK JP (a third argument, the collection): the characters of
  "\u6F22\u5B57\u30AB\u30CA" with their vertical forms and metrics, and
  a "vkrn" feature of two pairs: the two ideographs 200 units closer, and the
  vertical forms of the two kana 100 units closer with the first moved 50
  units up.
- vertical-marks.otf, family "QEL Vertical Marks", from the same
  collection: "\u6F22\u5B57" and the combining voiced sound mark U+3099
  (a GDEF mark) and the collection's "BASE", with a "mark" feature that sets the mark's anchor
  (500, 900) on the ideographs' anchor (700, 1000).
Usage: make_fonts.py ../fonts/latin-subset.ttf . [NotoSans-Regular.ttf [NotoSansCJK-Regular.ttc]]"""
import io
import os
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402


from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def named(font, family):
    name = newTable('name')
    name.names = []
    ps = family.replace(' ', '')
    for nid, text in ((1, family), (2, 'Regular'), (4, family), (6, ps)):
        name.setName(text, nid, 3, 1, 0x409)
    font['name'] = name


def save(font):
    buf = io.BytesIO()
    font.save(buf)
    return bytearray(buf.getvalue())


def main():
    src, out = sys.argv[1], sys.argv[2]
    font = TTFont(src, recalcTimestamp=False)
    named(font, 'QEL Damaged Tables')
    data = save(font)
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        rec = 12 + 16 * i
        if data[rec:rec + 4] in (b'GPOS', b'OS/2'):
            struct.pack_into('>I', data, rec + 8, len(data) + 64)
    open(os.path.join(out, 'damaged-tables.ttf'), 'wb').write(bytes(data))

    font = TTFont(src, recalcTimestamp=False)
    named(font, 'QEL Symbol Pages')
    best = font.getBestCmap()
    sub = CmapSubtable.newSubtable(4)
    sub.platformID, sub.platEncID, sub.language = 3, 0, 0
    sub.cmap = {0xF041: best[0x41], 0xF165: best[0x65], 0xF26F: best[0x6F]}
    font['cmap'].tables = [sub]
    open(os.path.join(out, 'symbol-pages.ttf'), 'wb').write(bytes(save(font)))

    font = TTFont(src, recalcTimestamp=False)
    named(font, 'QEL No OS2')
    del font['OS/2']
    open(os.path.join(out, 'no-os2.ttf'), 'wb').write(bytes(save(font)))

    vertical_addition(src, out)


def vertical_addition(src, out):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    font = TTFont(src, recalcTimestamp=False)
    named(font, 'QEL Vertical Addition')
    for tag in ('GSUB', 'GPOS', 'GDEF', 'MATH'):
        if tag in font:
            del font[tag]
    addOpenTypeFeaturesFromString(font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem kana dflt;
feature salt {
    script DFLT;
    sub e by c;
    script latn;
    sub e by c;
} salt;
feature vert {
    script kana;
    sub A by V;
    sub a by o;
} vert;
""", tables=["GSUB"])
    font.save(os.path.join(out, 'vertical-addition.ttf'))


def font_tables(src, out):
    from fontTools import subset
    from fontTools.ttLib.tables import otTables
    opts = subset.Options()
    opts.layout_features = ['liga', 'kern']
    opts.name_IDs = []
    opts.hinting = False
    opts.notdef_outline = True
    font = TTFont(src, recalcTimestamp=False)
    sub = subset.Subsetter(opts)
    sub.populate(text='office flow AV')
    sub.subset(font)
    named(font, 'QEL Font Tables')
    font['name'].setName('OTF 1.000;PS 1.000;Core 1.0.35;fixture', 5, 1, 0, 0)
    carets = {'fi': [180], 'f_f_i': [200, 700]}
    lig = font['GDEF'].table.LigCaretList
    for name, glyph in zip(lig.Coverage.glyphs, lig.LigGlyph):
        if name in carets:
            glyph.CaretValue = []
            for x in carets[name]:
                cv = otTables.CaretValue()
                cv.Format = 1
                cv.Coordinate = x
                glyph.CaretValue.append(cv)
        elif name == 'f_f':
            glyph.CaretValue = []
        elif name == 'fl':
            cv = otTables.CaretValue()
            cv.Format = 2
            cv.CaretValuePoint = 0
            glyph.CaretValue = [cv]
        glyph.CaretCount = len(glyph.CaretValue)
    upem = font['head'].unitsPerEm
    hdmx = newTable('hdmx')
    hdmx.hdmx = {20: {g: int(font['hmtx'][g][0] * 20 / upem + 0.5) + 3 for g in font.getGlyphOrder()}}
    font['hdmx'] = hdmx
    font.save(os.path.join(out, 'font-tables.ttf'))


def cjk_subset(src, text, family):
    """The first face of the collection src cut to the characters of text
    with their vertical forms, named family."""
    from fontTools import subset
    opts = subset.Options()
    opts.layout_features = ['vert']
    opts.name_IDs = []
    opts.hinting = False
    opts.notdef_outline = True
    opts.font_number = 0
    font = TTFont(src, fontNumber=0, recalcTimestamp=False, lazy=False)
    sub = subset.Subsetter(opts)
    sub.populate(text=text)
    sub.subset(font)
    named(font, family)
    return font


def vertical_kerning(src, out):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    text = '\u6F22\u5B57\u30AB\u30CA'
    font = cjk_subset(src, text, 'QEL Vertical Kerning')
    cmap = font.getBestCmap()
    vert = {}
    gsub = font['GSUB'].table
    for fr in gsub.FeatureList.FeatureRecord:
        if fr.FeatureTag == 'vert':
            for li in fr.Feature.LookupListIndex:
                for st in gsub.LookupList.Lookup[li].SubTable:
                    st = getattr(st, 'ExtSubTable', st)
                    vert.update(getattr(st, 'mapping', {}))
    kan, ji, ka, na = (cmap[ord(c)] for c in text)
    addOpenTypeFeaturesFromString(font, """
languagesystem DFLT dflt;
languagesystem hani dflt;
languagesystem kana dflt;
feature vkrn {
    pos %s %s <0 0 0 -200>;
    pos %s <0 50 0 -100> %s <0 0 0 0>;
} vkrn;
""" % (kan, ji, vert.get(ka, ka), vert.get(na, na)), tables=["GPOS"])
    font.save(os.path.join(out, 'vertical-kerning.otf'))


def vertical_marks(src, out):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    text = '\u6F22\u5B57\u3099'
    font = cjk_subset(src, text, 'QEL Vertical Marks')
    # The collection's baselines (its "BASE" names no glyph).
    font['BASE'] = TTFont(src, fontNumber=0, lazy=False)['BASE']
    cmap = font.getBestCmap()
    kan, ji, mark = (cmap[ord(c)] for c in text)
    if 'GDEF' in font:
        del font['GDEF']
    addOpenTypeFeaturesFromString(font, """
languagesystem DFLT dflt;
languagesystem hani dflt;
languagesystem kana dflt;
markClass %s <anchor 500 900> @TOP;
feature mark {
    pos base [%s %s] <anchor 700 1000> mark @TOP;
} mark;
""" % (mark, kan, ji), tables=["GPOS", "GDEF"])
    font.save(os.path.join(out, 'vertical-marks.otf'))


if __name__ == '__main__':
    check_arguments("make_fonts.py LATIN.ttf OUT_DIR [NotoSans-Regular.ttf [NotoSansCJK-Regular.ttc]]", 3 <= len(sys.argv) <= 5)
    if len(sys.argv) > 4:
        vertical_kerning(sys.argv[4], sys.argv[2])
        vertical_marks(sys.argv[4], sys.argv[2])
    elif len(sys.argv) > 3:
        font_tables(sys.argv[3], sys.argv[2])
    else:
        main()
