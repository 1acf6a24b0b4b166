"""Reads AMF3 values, written from the published AMF3 format, for the
checks of the files and messages the player writes: undefined, null,
booleans, integers (29-bit, signed), doubles, strings, XML documents and
XML, dates, arrays (dense part and named keys), objects with their traits
(sealed and dynamic members; externalizable ones are refused), byte arrays,
the four vector kinds and dictionaries, with the string, object and traits
reference tables of one value.

Values: Python numbers, str, None, bools, amf0.UNDEFINED; ("date", ms);
("xml", text) and ("xmldoc", text); ("bytes", hex); a list for an array
without named keys, else a dict with its dense part under "<dense>"; a dict
for an anonymous object, (alias, dict) for a typed one; ("vector.<int>",
[...]) and likewise "uint", "Number" and "<alias>" for object vectors;
("dictionary", [(key, value), ...])."""
import struct
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from amf0 import UNDEFINED  # noqa: E402


class Reader:
    def __init__(self, data, at=0, depth_limit=1000):
        self.data = data
        self.at = at
        self.strings = []
        self.objects = []
        self.traits = []
        self.depth_limit = depth_limit

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise EOFError("short AMF3")
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u29(self):
        v = 0
        for _ in range(3):
            b = self.take(1)[0]
            v = (v << 7) | (b & 0x7F)
            if not b & 0x80:
                return v
        return (v << 8) | self.take(1)[0]

    def ref(self, table, index):
        if index >= len(table):
            raise ValueError("reference %d past the table" % index)
        return table[index]

    def string(self):
        h = self.u29()
        if not h & 1:
            return self.ref(self.strings, h >> 1)
        s = self.take(h >> 1).decode("utf-8", "replace")
        if s:
            self.strings.append(s)
        return s

    def value(self, depth=0):
        if depth > self.depth_limit:
            raise ValueError("nested too deep")
        m = self.take(1)[0]
        if m == 0:
            return UNDEFINED
        if m == 1:
            return None
        if m in (2, 3):
            return m == 3
        if m == 4:
            v = self.u29()
            return v - (1 << 29) if v & (1 << 28) else v
        if m == 5:
            return struct.unpack(">d", self.take(8))[0]
        if m == 6:
            return self.string()
        h = self.u29()
        if not h & 1:
            return self.ref(self.objects, h >> 1)
        if m in (7, 11):
            v = ("xml" if m == 11 else "xmldoc", self.take(h >> 1).decode("utf-8", "replace"))
            self.objects.append(v)
            return v
        if m == 8:
            v = ("date", struct.unpack(">d", self.take(8))[0])
            self.objects.append(v)
            return v
        if m == 9:
            named = {}
            self.objects.append(named)
            at = len(self.objects) - 1
            while True:
                k = self.string()
                if k == "":
                    break
                named[k] = self.value(depth + 1)
            dense = [self.value(depth + 1) for _ in range(h >> 1)]
            if named:
                named["<dense>"] = dense
                return named
            self.objects[at] = dense
            return dense
        if m == 10:
            if not h & 2:
                alias, external, dynamic, names = self.ref(self.traits, h >> 2)
            else:
                external, dynamic = bool(h & 4), bool(h & 8)
                alias = self.string()
                names = [] if external else [self.string() for _ in range(h >> 4)]
                self.traits.append((alias, external, dynamic, names))
            if external:
                raise ValueError("externalizable " + alias)
            members = {}
            v = (alias, members) if alias else members
            self.objects.append(v)
            for n in names:
                members[n] = self.value(depth + 1)
            if dynamic:
                while True:
                    k = self.string()
                    if k == "":
                        break
                    members[k] = self.value(depth + 1)
            return v
        if m == 12:
            v = ("bytes", self.take(h >> 1).hex())
            self.objects.append(v)
            return v
        if m in (13, 14, 15, 16):
            n = h >> 1
            self.take(1)  # fixed
            kind = {13: "int", 14: "uint", 15: "Number"}.get(m)
            if kind is None:
                kind = "<%s>" % self.string()
            items = []
            v = ("vector." + kind, items)
            self.objects.append(v)
            for _ in range(n):
                if m == 13:
                    items.append(struct.unpack(">i", self.take(4))[0])
                elif m == 14:
                    items.append(struct.unpack(">I", self.take(4))[0])
                elif m == 15:
                    items.append(struct.unpack(">d", self.take(8))[0])
                else:
                    items.append(self.value(depth + 1))
            return v
        if m == 17:
            self.take(1)  # weak keys
            pairs = []
            v = ("dictionary", pairs)
            self.objects.append(v)
            for _ in range(h >> 1):
                pairs.append((self.value(depth + 1), self.value(depth + 1)))
            return v
        raise ValueError("AMF3 marker %d" % m)
