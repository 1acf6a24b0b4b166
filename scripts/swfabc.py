"""Reading the ABC blocks of SWF movies for the corpus scripts: the tags
that hold ABC, the constant pool's qualified names and the definitions of a
block's scripts."""
import lzma
import re
import struct
import zlib

PACKAGES = re.compile(r'^(tevix|vexli|skarvel)(\.|$)')


class Reader:
    def __init__(self, data):
        self.d = data
        self.p = 0

    def u8(self):
        v = self.d[self.p]
        self.p += 1
        return v

    def u16(self):
        v = struct.unpack_from('<H', self.d, self.p)[0]
        self.p += 2
        return v

    def u30(self):
        v = 0
        for i in range(5):
            b = self.d[self.p]
            self.p += 1
            v |= (b & 0x7F) << (7 * i)
            if not b & 0x80:
                break
        return v & 0xFFFFFFFF

    def skip(self, n):
        if self.p + n > len(self.d):
            raise ValueError('truncated')
        self.p += n


class Abc:
    """The constant pool's qualified names and the script-level definitions."""

    def __init__(self, data):
        r = Reader(data)
        r.skip(4)  # minor, major
        n = r.u30()
        for _ in range(max(0, n - 1)):
            r.u30()
        n = r.u30()
        for _ in range(max(0, n - 1)):
            r.u30()
        n = r.u30()
        r.skip(8 * max(0, n - 1))
        n = r.u30()
        self.strings = ['']
        for _ in range(max(0, n - 1)):
            size = r.u30()
            start = r.p
            r.skip(size)
            self.strings.append(data[start:start + size].decode('utf-8', 'replace'))
        n = r.u30()
        self.namespaces = [(0, '')]
        for _ in range(max(0, n - 1)):
            kind = r.u8()
            self.namespaces.append((kind, self.string(r.u30())))
        n = r.u30()
        for _ in range(max(0, n - 1)):
            for _ in range(r.u30()):
                r.u30()
        n = r.u30()
        self.multinames = [None]
        for _ in range(max(0, n - 1)):
            kind = r.u8()
            if kind in (0x07, 0x0D):
                ns, name = r.u30(), r.u30()
                self.multinames.append(('q', ns, name))
            elif kind in (0x0F, 0x10):
                r.u30()
                self.multinames.append(None)
            elif kind in (0x11, 0x12):
                self.multinames.append(None)
            elif kind in (0x09, 0x0E):
                r.u30()
                r.u30()
                self.multinames.append(None)
            elif kind in (0x1B, 0x1C):
                r.u30()
                self.multinames.append(None)
            elif kind == 0x1D:
                r.u30()
                for _ in range(r.u30()):
                    r.u30()
                self.multinames.append(None)
            else:
                raise ValueError('multiname kind %d' % kind)
        # Method signatures, metadata, instances and classes come before the
        # scripts, whose traits are the definitions.
        for _ in range(r.u30()):
            count = r.u30()
            r.u30()
            for _ in range(count):
                r.u30()
            r.u30()
            flags = r.u8()
            if flags & 0x08:
                for _ in range(r.u30()):
                    r.u30()
                    r.u8()
            if flags & 0x80:
                for _ in range(count):
                    r.u30()
        for _ in range(r.u30()):
            r.u30()
            for _ in range(r.u30()):
                r.u30()
                r.u30()
        classes = r.u30()
        for _ in range(classes):
            r.u30()
            r.u30()
            flags = r.u8()
            if flags & 0x08:
                r.u30()
            for _ in range(r.u30()):
                r.u30()
            r.u30()
            self.traits(r)
        for _ in range(classes):
            r.u30()
            self.traits(r)
        self.definitions = set()
        for _ in range(r.u30()):
            r.u30()
            for name in self.traits(r):
                q = self.qname(name)
                if q:
                    self.definitions.add(q)

    def string(self, i):
        return self.strings[i] if i < len(self.strings) else ''

    def qname(self, index):
        m = self.multinames[index] if index < len(self.multinames) else None
        if not m:
            return None
        kind, uri = self.namespaces[m[1]] if m[1] < len(self.namespaces) else (0, '')
        return (kind, uri, self.string(m[2]))

    def traits(self, r):
        names = []
        for _ in range(r.u30()):
            names.append(r.u30())
            kind = r.u8()
            k = kind & 0x0F
            if k in (0, 6):
                r.u30()
                r.u30()
                if r.u30():
                    r.u8()
            else:
                r.u30()
                r.u30()
            if kind & 0x40:
                for _ in range(r.u30()):
                    r.u30()
        return names

    def package_references(self):
        for i in range(1, len(self.multinames)):
            q = self.qname(i)
            if q and q[0] == 0x16 and PACKAGES.match(q[1]):
                yield q[1], q[2]


def swf_blocks(data):
    if data[:3] == b'CWS':
        body = zlib.decompress(data[8:])
    elif data[:3] == b'ZWS':
        props = data[12:17]
        body = lzma.LZMADecompressor(lzma.FORMAT_ALONE).decompress(props + b'\xff' * 8 + data[17:])
    elif data[:3] == b'FWS':
        body = data[8:]
    else:
        raise ValueError('not a SWF')
    r = Reader(body)
    nbits = body[0] >> 3
    r.skip((5 + 4 * nbits + 7) // 8 + 4)
    blocks = []
    while r.p + 2 <= len(body):
        code_len = r.u16()
        code, size = code_len >> 6, code_len & 0x3F
        if size == 0x3F:
            size = struct.unpack_from('<I', body, r.p)[0]
            r.p += 4
        start = r.p
        r.skip(size)
        if code == 82:
            q = start + 4
            while body[q] != 0:
                q += 1
            blocks.append(body[q + 1:start + size])
        elif code == 72:
            blocks.append(body[start:start + size])
        elif code == 0:
            break
    return blocks
