"""Reads AMF3 values, written from the published AMF3 format, for the test
peers that check what the player writes (".sol" files, RTMP messages, the
telemetry stream): undefined, null, booleans, integers (29-bit, signed),
doubles, strings, XML documents and XML, dates, arrays (dense part and named
keys), objects with their traits (sealed and dynamic members; externalizable
ones are refused), byte arrays, the four vector kinds and dictionaries, with
the string, object and traits reference tables, which last as long as the
reader does.

Values, unless a subclass makes them otherwise (the make_* methods): Python
numbers, str, None, bools, the `undefined` given to the reader; ("date",
ms); ("xml", text) and ("xmldoc", text); ("bytes", hex); a list for an array
without named keys, else a dict with its dense part under "<dense>"; a dict
for an anonymous object, (alias, dict) for a typed one; ("vector.<int>",
[...]) and likewise "uint", "Number" and "<alias>" for object vectors;
("dictionary", [(key, value), ...])."""
import struct

UNDEFINED = object()


class Reader:
    def __init__(self, data=b"", at=0, depth_limit=1000, undefined=UNDEFINED):
        self.data = data
        self.at = at
        self.strings = []
        self.objects = []
        self.traits = []
        self.depth_limit = depth_limit
        self.undefined = undefined

    # ---- What short or damaged input raises (a subclass may choose) ----

    def short(self):
        return EOFError("short AMF3")

    def malformed(self, text):
        return ValueError(text)

    # ---- What values are made of (a subclass may choose) ----

    def make_blob(self, marker, data):
        """Markers 7 and 11 (XML document, XML) and 12 (byte array)."""
        if marker == 12:
            return ("bytes", data.hex())
        return ("xml" if marker == 11 else "xmldoc", data.decode("utf-8", "replace"))

    def make_date(self, ms):
        return ("date", ms)

    def make_array(self):
        """The array entered into the table before its members are read."""
        return {}

    def set_named(self, array, key, value):
        array[key] = value

    def end_array(self, array, dense):
        """The array's value; when it is another object than make_array
        gave, the table's entry becomes it."""
        if array:
            array["<dense>"] = dense
            return array
        return dense

    def make_object(self, alias):
        """(the value, the dict its members go in)."""
        members = {}
        return ((alias, members) if alias else members), members

    def make_vector(self, marker, kind, fixed):
        """(the value, the list its items go in); kind is "int", "uint",
        "Number" or "<alias>"."""
        items = []
        return ("vector." + kind, items), items

    def make_dictionary(self):
        """(the value, a function taking each key and value)."""
        pairs = []
        return ("dictionary", pairs), lambda k, v: pairs.append((k, v))

    # ---- Reading ----

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise self.short()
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
            raise self.malformed("reference %d past the table" % index)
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
            raise self.malformed("nested too deep")
        m = self.take(1)[0]
        if m == 0:
            return self.undefined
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
        if m > 17:
            raise self.malformed("AMF3 marker %d" % m)
        h = self.u29()
        if not h & 1:
            return self.ref(self.objects, h >> 1)
        if m in (7, 11, 12):
            v = self.make_blob(m, self.take(h >> 1))
            self.objects.append(v)
            return v
        if m == 8:
            v = self.make_date(struct.unpack(">d", self.take(8))[0])
            self.objects.append(v)
            return v
        if m == 9:
            array = self.make_array()
            self.objects.append(array)
            at = len(self.objects) - 1
            while True:
                k = self.string()
                if k == "":
                    break
                self.set_named(array, k, self.value(depth + 1))
            v = self.end_array(array, [self.value(depth + 1) for _ in range(h >> 1)])
            self.objects[at] = v
            return v
        if m == 10:
            if not h & 2:
                alias, external, dynamic, names = self.ref(self.traits, h >> 2)
            else:
                external, dynamic = bool(h & 4), bool(h & 8)
                alias = self.string()
                names = [] if external else [self.string() for _ in range(h >> 4)]
                self.traits.append((alias, external, dynamic, names))
            if external:
                raise self.malformed("externalizable " + alias)
            v, members = self.make_object(alias)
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
        if m in (13, 14, 15, 16):
            n = h >> 1
            fixed = self.take(1)[0]
            kind = {13: "int", 14: "uint", 15: "Number"}.get(m)
            if kind is None:
                kind = "<%s>" % self.string()
            v, items = self.make_vector(m, kind, fixed)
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
        self.take(1)  # weak keys
        v, add = self.make_dictionary()
        self.objects.append(v)
        for _ in range(h >> 1):
            k = self.value(depth + 1)
            add(k, self.value(depth + 1))
        return v
