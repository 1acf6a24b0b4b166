"""AMF0 values for the test peers: the markers the runtime writes and reads.

Numbers are floats, strings str, objects dicts (member order kept), arrays
lists (strict arrays), None is null and UNDEFINED undefined. A marker 17
(switch to AMF3) ends decoding: the rest is handed back as raw bytes.
"""
import struct


class Undefined:
    def __repr__(self):
        return "undefined"


UNDEFINED = Undefined()


class Raw:
    """Bytes written as they are (for example 0x11 followed by AMF3)."""

    def __init__(self, data):
        self.data = data


def _utf(s):
    b = s.encode("utf-8")
    return struct.pack(">H", len(b)) + b


def encode(v):
    if isinstance(v, Raw):
        return v.data
    if v is UNDEFINED:
        return b"\x06"
    if v is None:
        return b"\x05"
    if isinstance(v, bool):
        return b"\x01" + (b"\x01" if v else b"\x00")
    if isinstance(v, (int, float)):
        return b"\x00" + struct.pack(">d", float(v))
    if isinstance(v, str):
        b = v.encode("utf-8")
        if len(b) < 65536:
            return b"\x02" + struct.pack(">H", len(b)) + b
        return b"\x0c" + struct.pack(">I", len(b)) + b
    if isinstance(v, dict):
        out = b"\x03"
        for k, x in v.items():
            out += _utf(k) + encode(x)
        return out + b"\x00\x00\x09"
    if isinstance(v, list):
        return b"\x0a" + struct.pack(">I", len(v)) + b"".join(encode(x) for x in v)
    raise TypeError(v)


def read_u29(b, i):
    """An AMF3 variable-length integer at b[i]: (value, the index after it)."""
    v = 0
    for k in range(4):
        c = b[i]
        i += 1
        if k == 3:
            return (v << 8) | c, i
        v = (v << 7) | (c & 0x7F)
        if not c & 0x80:
            break
    return v, i


class Reader:
    def __init__(self, data, at=0):
        self.data = data
        self.at = at
        # Objects, arrays and dates in the order read: what references name.
        self.objects = []

    def more(self):
        return self.at < len(self.data)

    def take(self, n):
        if self.at + n > len(self.data):
            raise EOFError("short AMF0")
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def utf(self, long=False):
        n = struct.unpack(">I" if long else ">H", self.take(4 if long else 2))[0]
        return self.take(n).decode("utf-8", "replace")

    def value(self):
        m = self.take(1)[0]
        if m == 0:
            return struct.unpack(">d", self.take(8))[0]
        if m == 1:
            return self.take(1)[0] != 0
        if m == 2:
            return self.utf()
        if m == 12:
            return self.utf(True)
        if m == 5:
            return None
        if m in (6, 13):
            return UNDEFINED
        if m in (3, 8, 16):
            if m == 8:
                self.take(4)
            if m == 16:
                self.utf()
            obj = {}
            self.objects.append(obj)
            while True:
                k = self.utf()
                if self.data[self.at] == 9:
                    self.at += 1
                    return obj
                obj[k] = self.value()
        if m == 10:
            n = struct.unpack(">I", self.take(4))[0]
            items = []
            self.objects.append(items)
            for _ in range(n):
                items.append(self.value())
            return items
        if m == 11:
            t = struct.unpack(">d", self.take(8))[0]
            self.take(2)
            self.objects.append(("date", t))
            return ("date", t)
        if m == 15:
            # Numbered in the object list as the player's reader does.
            x = ("xml", self.utf(True))
            self.objects.append(x)
            return x
        if m == 7:
            i = struct.unpack(">H", self.take(2))[0]
            if i >= len(self.objects):
                raise ValueError("reference %d past the table" % i)
            return self.objects[i]
        if m == 17:
            self.at -= 1
            raise StopIteration
        raise ValueError("marker %d" % m)

    def values(self, limit=64):
        out = []
        while self.more() and len(out) < limit:
            try:
                out.append(self.value())
            except StopIteration:
                break
        return out
