"""A small profiler for the telemetry stream, written from the stream's
format: it accepts one player connection on loopback, decodes the AMF3
records the player sends and can send ".request" commands back."""
import math
import os
import socket
import struct
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import amf3  # noqa: E402


class Incomplete(Exception):
    pass


class Malformed(Exception):
    pass


class Obj:
    def __init__(self, cls, members):
        self.cls = cls
        self.members = members  # dict, sealed then dynamic

    def get(self, key, default=None):
        return self.members.get(key, default)

    def __repr__(self):
        return "Obj(%s, %r)" % (self.cls, self.members)


UNDEFINED = object()


class VecList(list):
    """A decoded vector of objects, with its element type name."""
    type = None
    fixed = 0


class Decoder(amf3.Reader):
    """AMF3 reader keeping the string and traits tables of one connection;
    the object table starts again with each record."""

    def __init__(self):
        super().__init__(undefined=UNDEFINED)

    def short(self):
        return Incomplete()

    def malformed(self, text):
        return Malformed(text)

    def make_blob(self, marker, data):
        return data

    def make_array(self):
        return {"dense": [], "assoc": {}}

    def set_named(self, array, key, value):
        array["assoc"][key] = value

    def end_array(self, array, dense):
        array["dense"] = dense
        return array

    def make_object(self, alias):
        obj = Obj(alias, {})
        return obj, obj.members

    def make_vector(self, marker, kind, fixed):
        if marker != 16:
            items = []
            return items, items
        items = VecList()
        items.type = kind[1:-1]
        items.fixed = fixed
        return items, items

    def make_dictionary(self):
        d = {}

        def add(k, v):
            d[repr(k)] = v
        return d, add

    def feed(self, data):
        """Adds bytes; returns the complete top-level values now held."""
        self.data += data
        out = []
        while self.at < len(self.data):
            start = self.at
            strings, traits = len(self.strings), len(self.traits)
            try:
                v = self.value()
            except Incomplete:
                self.at = start
                del self.strings[strings:]
                del self.traits[traits:]
                self.objects = []
                break
            self.objects = []
            out.append(v)
        self.data = self.data[self.at:]
        self.at = 0
        return out


class Date:
    def __init__(self, ms):
        self.ms = ms


class Xml:
    def __init__(self, text):
        self.text = text


class Vec:
    """A vector: marker 0x0D (int), 0x0E (uint), 0x0F (double) or 0x10
    (objects, of element type `type`)."""
    def __init__(self, marker, items, fixed=False, type="*"):
        self.marker, self.items, self.fixed, self.type = marker, items, fixed, type


class Dict:
    def __init__(self, pairs):
        self.pairs = pairs


class Typed:
    """An object of class `cls` with sealed members (name, value pairs)."""
    def __init__(self, cls, sealed):
        self.cls, self.sealed = cls, sealed


class Ref:
    """A reference to the complex value numbered `index` in the message."""
    def __init__(self, marker, index):
        self.marker, self.index = marker, index


class Encoder:
    """Writes requests with inline strings and traits each time (no tables)."""

    @staticmethod
    def u29(v):
        v &= 0x1FFFFFFF
        if v < 0x80:
            return bytes([v])
        if v < 0x4000:
            return bytes([0x80 | (v >> 7), v & 0x7F])
        if v < 0x200000:
            return bytes([0x80 | (v >> 14), 0x80 | ((v >> 7) & 0x7F), v & 0x7F])
        return bytes([0x80 | (v >> 22), 0x80 | ((v >> 15) & 0x7F), 0x80 | ((v >> 8) & 0x7F), v & 0xFF])

    def body(self, s):
        b = s.encode()
        return self.u29(len(b) * 2 + 1) + b if b else b"\x01"

    def value(self, v):
        if v is None:
            return b"\x01"
        if isinstance(v, bool):
            return b"\x03" if v else b"\x02"
        if isinstance(v, int) and -0x10000000 <= v <= 0x0FFFFFFF:
            return b"\x04" + self.u29(v)
        if isinstance(v, (int, float)):
            return b"\x05" + struct.pack(">d", float(v))
        if isinstance(v, str):
            return b"\x06" + self.body(v)
        if isinstance(v, Date):
            return b"\x08\x01" + struct.pack(">d", v.ms)
        if isinstance(v, Xml):
            b = v.text.encode()
            return b"\x0B" + self.u29(len(b) * 2 + 1) + b
        if isinstance(v, bytes):
            return b"\x0C" + self.u29(len(v) * 2 + 1) + v
        if isinstance(v, Vec):
            out = bytes([v.marker]) + self.u29(len(v.items) * 2 + 1) + (b"\x01" if v.fixed else b"\x00")
            if v.marker == 0x10:
                return out + self.body(v.type) + b"".join(self.value(e) for e in v.items)
            fmt = {0x0D: ">i", 0x0E: ">I", 0x0F: ">d"}[v.marker]
            return out + b"".join(struct.pack(fmt, e) for e in v.items)
        if isinstance(v, Dict):
            return (b"\x11" + self.u29(len(v.pairs) * 2 + 1) + b"\x00"
                    + b"".join(self.value(k) + self.value(e) for k, e in v.pairs))
        if isinstance(v, Typed):
            out = b"\x0A" + self.u29(len(v.sealed) * 16 + 3) + self.body(v.cls)
            out += b"".join(self.body(n) for n, _ in v.sealed)
            return out + b"".join(self.value(e) for _, e in v.sealed)
        if isinstance(v, Ref):
            return bytes([v.marker]) + self.u29(v.index << 1)
        if isinstance(v, list):
            return b"\x09" + self.u29(len(v) * 2 + 1) + b"\x01" + b"".join(self.value(e) for e in v)
        if isinstance(v, dict):
            # An anonymous dynamic object.
            out = b"\x0A\x0B\x01"
            for k, e in v.items():
                out += self.body(k) + self.value(e)
            return out + b"\x01"
        raise TypeError(v)

    def request(self, method, params=None, rid=None):
        out = b"\x0A" + self.u29(3 * 16 + 3) + self.body(".request")
        for n in ("method", "params", "id"):
            out += self.body(n)
        return out + self.value(method) + self.value(params) + self.value(rid)


class Profiler:
    """Listens on loopback; records every value the player sends."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(30)
        self.port = self.server.getsockname()[1]
        self.records = []
        self.conn = None
        self.lock = threading.Condition()
        self.closed = False
        self.error = None
        self.on_record = None  # called (profiler, record) on the reading thread
        self.enc = Encoder()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        dec = Decoder()
        try:
            conn, _ = self.server.accept()
            self.conn = conn
            conn.settimeout(60)
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                for rec in dec.feed(data):
                    with self.lock:
                        self.records.append(rec)
                        self.lock.notify_all()
                    if self.on_record:
                        self.on_record(self, rec)
        except Exception as e:  # reported by the test
            self.error = e
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def send(self, method, params=None, rid=None):
        self.conn.sendall(self.enc.request(method, params, rid))

    def wait_closed(self, timeout=60):
        with self.lock:
            self.lock.wait_for(lambda: self.closed, timeout)
        return self.closed


def name_of(rec):
    return rec.get("name") if isinstance(rec, Obj) else None
