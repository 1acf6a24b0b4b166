#!/usr/bin/env python3
"""Writes the fixture fonts the tests' font configuration installs, made from
the Latin fixture font:
- damaged-tables.ttf, family "QEL Damaged Tables": the directory entries of
  its "GPOS" and "OS/2" tables point past the end of the file;
- symbol-pages.ttf, family "QEL Symbol Pages": a symbol map (3, 0) holding
  'A' at U+F041, 'e' at U+F165 and 'o' at U+F26F;
- no-os2.ttf, family "QEL No OS2": without its "OS/2" table.
Usage: make_fonts.py ../fonts/latin-subset.ttf ."""
import io
import os
import struct
import sys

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


if __name__ == '__main__':
    main()
