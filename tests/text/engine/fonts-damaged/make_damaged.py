#!/usr/bin/env python3
"""Writes damaged-tables.ttf: the Latin fixture font under the family name
"QEL Damaged Tables", with the directory entries of its "GPOS" and "OS/2"
tables pointing past the end of the file.
Usage: make_damaged.py ../fonts/latin-subset.ttf damaged-tables.ttf"""
import io
import struct
import sys

from fontTools.ttLib import TTFont, newTable


def main():
    font = TTFont(sys.argv[1])
    name = newTable('name')
    name.names = []
    for nid, text in ((1, 'QEL Damaged Tables'), (2, 'Regular'), (4, 'QEL Damaged Tables'), (6, 'QELDamagedTables')):
        name.setName(text, nid, 3, 1, 0x409)
    font['name'] = name
    buf = io.BytesIO()
    font.save(buf)
    data = bytearray(buf.getvalue())
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        rec = 12 + 16 * i
        if data[rec:rec + 4] in (b'GPOS', b'OS/2'):
            struct.pack_into('>I', data, rec + 8, len(data) + 64)
    open(sys.argv[2], 'wb').write(bytes(data))


if __name__ == '__main__':
    main()
