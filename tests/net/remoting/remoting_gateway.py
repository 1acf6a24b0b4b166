#!/usr/bin/env python3
"""A small remoting gateway for the NetConnection tests: answers AMF packets
POSTed as "application/x-amf" on a free loopback port, written to the file
named by its argument.

Packet: version u16, header count u16, headers (name u16+bytes, must
understand u8, length u32, value), body count u16, bodies (target, response,
length u32, value). Every request is checked: POST, the content type, a body
that parses to its end, body values that are strict arrays, and, when it is
all AMF0, bytes equal to this peer's own encoding of what it read. A request
that fails a check is answered with an "onStatus" body "Gateway.BadRequest"
for every call, the reason as description.

Calls (body targets):
  add(a, b)      -> a + b
  batch()        -> the number of bodies in this packet
  headers()      -> "name=value,..." of the packet's headers (value: JSON-ish)
  fail()         -> onStatus {level "error", code "Gateway.Fail"}
  point()        -> a typed object "remote.Point" {x 1, y 2}
  echo3(v)       -> the AMF3 value as it came (encoding 3 only)
  note()         -> "noted", with an answer header "serverNote" = "hi"
  mustKnow()     -> "x", with a must-understand header "mustKnow"
  toClient()     -> a body whose target is the client method "pushed"
  toClip(path)   -> a body whose target is path + "/onResult" (a clip's
                    target path in legacy content), value "for the clip"
  shape(v)       -> v written back as text, strict arrays as [..], objects
                    as {..}
  nested()       -> an object holding strict arrays (one of objects with
                    strict arrays of their own) and an empty one
Paths: /stall/<ms> answers as /gateway does after <ms> milliseconds of
silence (at most 10 s); /status500 answers HTTP 500; /bad/<kind> answers a damaged packet
(version, truncated, short, hugecount, hugearray, hugeheaders, deep, badid);
/mutated/<seed> answers a seeded damaged copy of a valid answer.
"""
import http.server
import random
import socketserver
import struct
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402

import threading
import time

sys.path.insert(0, __import__("os").path.join(__import__("os").path.dirname(__file__), "..", "rtmp", "peers"))
import amf0  # noqa: E402


def utf(s):
    b = s.encode("utf-8")
    return struct.pack(">H", len(b)) + b


def packet(version, bodies, headers=()):
    out = struct.pack(">HH", version, len(headers))
    for name, mu, value in headers:
        v = value if isinstance(value, bytes) else amf0.encode(value)
        out += utf(name) + bytes([1 if mu else 0]) + struct.pack(">I", len(v)) + v
    out += struct.pack(">H", len(bodies))
    for target, value in bodies:
        v = value if isinstance(value, bytes) else amf0.encode(value)
        out += utf(target) + utf("null") + struct.pack(">I", len(v)) + v
    return out


class BadRequest(Exception):
    pass


def parse(data):
    r = amf0.Reader(data)
    version, nh = struct.unpack(">HH", r.take(4))
    headers = []
    for _ in range(nh):
        name = r.utf()
        mu = r.take(1)[0]
        n = struct.unpack(">I", r.take(4))[0]
        start = r.at
        raw = r.take(n)
        r.at = start
        value = r.value() if raw[:1] != b"\x11" else amf0.Raw(raw)
        r.at = start + n
        headers.append((name, mu, value, raw))
    nb = struct.unpack(">H", r.take(2))[0]
    bodies = []
    for _ in range(nb):
        target = r.utf()
        response = r.utf()
        n = struct.unpack(">I", r.take(4))[0]
        raw = r.take(n)
        if raw[:1] != b"\x0a":
            raise BadRequest("body %s is not a strict array" % target)
        count = struct.unpack(">I", raw[1:5])[0]
        if b"\x11" in raw[5:6]:
            args = amf3_args(raw[5:], count)
        else:
            sub = amf0.Reader(raw)
            args = sub.value()
            if sub.at != len(raw):
                raise BadRequest("body %s has %d bytes past its value" % (target, len(raw) - sub.at))
            if len(args) != count:
                raise BadRequest("count")
        bodies.append((target, response, args, raw))
    if r.at != len(data):
        raise BadRequest("%d bytes past the last body" % (len(data) - r.at))
    return version, headers, bodies


u29 = amf0.read_u29


def amf3_args(data, count):
    """Elements behind marker 17: AMF3 integers and doubles are read; the
    first other value ends reading, it and the rest kept as raw bytes."""
    out, at = [], 0
    while len(out) < count and at < len(data):
        if data[at] != 0x11:
            raise BadRequest("AMF0 element in an AMF3 call at %d" % at)
        m = data[at + 1]
        if m == 4:
            n, at = u29(data, at + 2)
            out.append(float(n - (1 << 29) if n & (1 << 28) else n))
        elif m == 5:
            out.append(struct.unpack(">d", data[at + 2:at + 10])[0])
            at += 10
        else:
            out.append(amf0.Raw(data[at:]))
            break
    return out


def reencode(version, headers, bodies):
    out = struct.pack(">HH", version, len(headers))
    for name, mu, value, raw in headers:
        v = amf0.encode(value)
        out += utf(name) + bytes([mu]) + struct.pack(">I", len(v)) + v
    out += struct.pack(">H", len(bodies))
    for target, response, args, raw in bodies:
        v = amf0.encode(args)
        out += utf(target) + utf(response) + struct.pack(">I", len(v)) + v
    return out


def show(v):
    if isinstance(v, dict):
        return "{" + ",".join("%s:%s" % (k, show(x)) for k, x in v.items()) + "}"
    if isinstance(v, float) and v == int(v):
        return str(int(v))
    return str(v)


def shape(v):
    # Keys sorted: a dynamic object's keys go out in its hash table's order,
    # which no test may depend on.
    if isinstance(v, list):
        return "[" + ",".join(shape(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join("%s:%s" % (k, shape(x)) for k, x in sorted(v.items())) + "}"
    return show(v)


def typed(alias, members):
    out = b"\x10" + utf(alias)
    for k, v in members.items():
        out += utf(k) + amf0.encode(v)
    return out + b"\x00\x00\x09"


DAMAGED = {
    "version": packet(3, [("/1/onResult", "never")]),
    "truncated": packet(0, [("/1/onResult", "first"), ("/2/onResult", "second")])[:-5],
    "short": b"\x00\x00\x00\x00\x00\x01",
    "hugecount": struct.pack(">HHH", 0, 0, 65535) + utf("/1/onResult") + utf("null") +
                 struct.pack(">I", 0xFFFFFFFF) + amf0.encode("only one"),
    "hugearray": struct.pack(">HHH", 0, 0, 1) + utf("/1/onResult") + utf("null") +
                 struct.pack(">I", 5) + b"\x0a\xff\xff\xff\xff",
    "hugeheaders": struct.pack(">HH", 0, 65535) + utf("h") + b"\x00" + struct.pack(">I", 1),
    "deep": struct.pack(">HHH", 0, 0, 1) + utf("/1/onResult") + utf("null") +
            struct.pack(">I", 0) + b"\x0a\x00\x00\x00\x01" * 100000,
    "badid": packet(0, [("/1x/onResult", "not a responder"), ("/1/onResult", "after the bad id")]),
}


def mutated(seed):
    """A valid answer of three bodies (numbers, strings, objects, a typed
    object, strict and ECMA arrays, a date) damaged by a seeded mix of byte
    edits, 32-bit counts made huge and a cut."""
    rnd = random.Random(seed)
    mixed = b"\x08" + struct.pack(">I", 2) + utf("0") + amf0.encode(1.0) + utf("k") + amf0.encode("v") + b"\x00\x00\x09"
    good = packet(0, [("/1/onResult", {"a": [1.0, "two", None], "b": True}),
                      ("/2/onStatus", {"level": "error", "code": "X"}),
                      ("/1/onResult", typed("remote.Point", {"x": 1.0, "y": 2.0}) + mixed +
                       b"\x0b" + struct.pack(">dh", 0.0, 0))], [("serverNote", False, "hi")])
    data = bytearray(good)
    for _ in range(rnd.randint(1, 6)):
        kind = rnd.randint(0, 3)
        at = rnd.randrange(len(data))
        if kind == 0:
            data[at] = rnd.randrange(256)
        elif kind == 1 and at + 4 <= len(data):
            data[at:at + 4] = b"\xff\xff\xff\xff"
        elif kind == 2:
            data[at] = rnd.choice([3, 7, 8, 10, 11, 12, 15, 16, 17])
        else:
            del data[at:]
            if not data:
                break
    return bytes(data)


FILES = "."


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, ctype="application/x-amf"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        # /files/<name>: a file of the port file's folder (the movies a test
        # loads from the gateway's own origin).
        if self.path.startswith("/files/") and "/" not in self.path[7:] and self.path[7:] not in ("", ".", ".."):
            try:
                with open(os.path.join(FILES, self.path[7:]), "rb") as f:
                    return self.answer(200, f.read(), "application/x-shockwave-flash")
            except OSError:
                return self.answer(404, b"no such file", "text/plain")
        self.answer(405, b"remoting takes POST", "text/plain")

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
        if self.path.startswith("/stall/"):
            time.sleep(min(int(self.path[7:] or 0), 10000) / 1000.0)
        if self.path == "/status500":
            return self.answer(500, b"gateway down", "text/plain")
        if self.path.startswith("/mutated/"):
            return self.answer(200, mutated(int(self.path[9:] or 0)))
        if self.path.startswith("/bad/"):
            return self.answer(200, DAMAGED.get(self.path[5:], b""))
        try:
            if self.headers.get("Content-Type") != "application/x-amf":
                raise BadRequest("content type %s" % self.headers.get("Content-Type"))
            version, headers, bodies = parse(data)
            if version not in (0, 3):
                raise BadRequest("version %d" % version)
            plain = b"\x11" not in data
            if version == 0 and plain and reencode(version, headers, bodies) != data:
                raise BadRequest("layout differs: " + data.hex())
        except (BadRequest, EOFError, ValueError, struct.error) as e:
            bodies_at = []
            try:
                bodies_at = parse(data)[2]
            except Exception:
                pass
            out = [(resp + "/onStatus", {"level": "error", "code": "Gateway.BadRequest", "description": str(e)})
                   for _, resp, _, _ in bodies_at] or [("/1/onStatus", {"level": "error", "code": "Gateway.BadRequest",
                                                                        "description": str(e)})]
            return self.answer(200, packet(0, out))
        out, answer_headers = [], []
        for target, resp, args, raw in bodies:
            ok = resp + "/onResult"
            if target == "add":
                out.append((ok, args[0] + args[1]))
            elif target == "batch":
                out.append((ok, float(len(bodies))))
            elif target == "headers":
                out.append((ok, ",".join("%s%s=%s" % (n, "!" if mu else "", show(v)) for n, mu, v, _ in headers)))
            elif target == "fail":
                out.append((resp + "/onStatus", {"level": "error", "code": "Gateway.Fail", "description": "no"}))
            elif target == "point":
                out.append((ok, typed("remote.Point", {"x": 1.0, "y": 2.0})))
            elif target == "echo3":
                if version != 3:
                    out.append((resp + "/onStatus", {"level": "error", "code": "Gateway.NotAmf3"}))
                else:
                    out.append((ok, args[0].data))
            elif target == "note":
                answer_headers.append(("serverNote", False, "hi"))
                out.append((ok, "noted"))
            elif target == "mustKnow":
                answer_headers.append(("mustKnow", True, "x"))
                out.append((ok, "x"))
            elif target == "shape":
                out.append((ok, shape(args[0])))
            elif target == "nested":
                out.append((ok, {"list": [1.0, "two", None], "rows": [{"cells": [3.0, 4.0]}, {"cells": []}],
                                 "empty": [], "after": "end"}))
            elif target == "toClip":
                out.append((str(args[0]) + "/onResult", "for the clip"))
                out.append((ok, "sent"))
            elif target == "toClient":
                out.append(("pushed", "from the gateway"))
                out.append((ok, "sent"))
            else:
                out.append((resp + "/onStatus", {"level": "error", "code": "Gateway.NoSuchMethod",
                                                 "description": target}))
        # Answers go back in reverse order: each still finds its responder.
        out.reverse()
        self.answer(200, packet(version, out, answer_headers))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    check_arguments("remoting_gateway.py PORTFILE", len(sys.argv) >= 2, 1)
    global FILES
    FILES = os.path.dirname(os.path.abspath(sys.argv[1]))
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    __import__("os").replace(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
