#!/usr/bin/env python3
"""A rendezvous/responder RTMFP peer for the tests, written independently of
the library: it answers IHello with RHello, IIKeying with RIKeying (server
certificate, ephemeral Diffie-Hellman in group 2 against the initiator's
static key), pings with ping replies and close requests with close
acknowledgements, and checks the wire forms of everything it receives.
A Ping whose body is b"report" is answered with b"report:" and the list of
faults found ("ok" when none). Prints its UDP port, then serves on loopback
until stopped or idle for 60 seconds.

Cookies come in periods of RTMFP_PEER_COOKIE_PERIOD seconds (75 by default):
a cookie is taken in the period it was made in and the next one; an older
cookie of ours gets an RHello cookie change with the current cookie. With
RTMFP_PEER_COOKIE_HOLD set, the first IIKeying from an address that still
carries a valid cookie is not answered until the cookie has gone stale, so
the initiator must take a cookie change; its rebuilt IIKeying must keep its
session ID, certificate and key component and carry the new cookie."""
import hashlib
import hmac
import os
import select
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

DEFAULT_KEY = b"Adobe Systems 02"
HOSTNAME = b"rendezvous.test"


def modp1024():
    # 2^1024 - 2^960 - 1 + 2^64 * (floor(2^894 pi) + 129093), pi by Machin.
    bits, guard = 894, 64
    one = 1 << (bits + guard)

    def arctan_inv(x):
        s, term, n, sign = 0, one // x, 1, 1
        while term:
            s += sign * (term // n)
            term //= x * x
            n += 2
            sign = -sign
        return s

    pi = (4 * (4 * arctan_inv(5) - arctan_inv(239))) >> guard
    return 2**1024 - 2**960 - 1 + 2**64 * (pi + 129093)


P = modp1024()
faults = []


def fault(text):
    if text not in faults:
        faults.append(text)
    print("rtmfp_peer: " + text, file=sys.stderr, flush=True)


def vlu(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def read_vlu(b, i, end):
    v, start = 0, i
    while i < end:
        c = b[i]
        i += 1
        v = (v << 7) | (c & 0x7F)
        if not c & 0x80:
            if b[start] == 0x80 and i - start > 1:
                fault("VLU with a leading zero group")
            return v, i
    raise ValueError("VLU past the end")


def option(t, value):
    body = vlu(t) + value
    return vlu(len(body)) + body


def options(b):
    i, out = 0, []
    while i < len(b):
        n, i = read_vlu(b, i, len(b))
        if i + n > len(b):
            raise ValueError("option past the end")
        if n == 0:
            out.append((None, b""))
            continue
        t, j = read_vlu(b, i, i + n)
        out.append((t, b[j:i + n]))
        i += n
    return out


def checksum(b):
    s = 0
    for k in range(0, len(b) - 1, 2):
        s += (b[k] << 8) | b[k + 1]
    if len(b) % 2:
        s += b[-1]
    s = (s >> 16) + (s & 0xFFFF)
    s = (s >> 16) + (s & 0xFFFF)
    return ~s & 0xFFFF


def seal(key, plain):
    pad = (-(2 + len(plain))) % 16
    body = plain + b"\xff" * pad
    data = struct.pack(">H", checksum(body)) + body
    enc = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).encryptor()
    return enc.update(data) + enc.finalize()


def unseal(key, data):
    if len(data) < 16 or len(data) % 16:
        return None
    dec = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()
    out = dec.update(data) + dec.finalize()
    if struct.unpack(">H", out[:2])[0] != checksum(out[2:]):
        return None
    return out[2:]


def scramble(sid, protected):
    w = [struct.unpack("<I", (protected + bytes(8))[k:k + 4])[0] for k in (0, 4)]
    return struct.pack("<I", sid ^ w[0] ^ w[1])


def recover(d):
    d = (d + bytes(12))[:12]
    a, b, c = struct.unpack("<III", d)
    return a ^ b ^ c


def chunk(t, value):
    return bytes([t]) + struct.pack(">H", len(value)) + value


class Peer:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # Loopback, unless a test in namespaces of its own names another address.
        self.sock.bind((os.environ.get("RTMFP_PEER_BIND", "127.0.0.1"), 0))
        self.secret = os.urandom(64)
        self.nonce = os.urandom(32)
        self.period = float(os.environ.get("RTMFP_PEER_COOKIE_PERIOD", "75"))
        self.hold = bool(os.environ.get("RTMFP_PEER_COOKIE_HOLD"))
        self.changed = {}  # address -> the cookie change sent there and what the IIKeying held
        self.cert = (option(0x0A, b"") + option(0x0E, os.urandom(64)) + option(0x15, vlu(2)) +
                     option(0x15, vlu(5)) + option(0x15, vlu(14)) + option(0x00, HOSTNAME))
        self.peer_id = hashlib.sha256(self.cert).digest()
        self.sessions = {}  # our session ID -> dict
        self.next_id = 0x01020304

    def send(self, key, sid, flags, chunks, to):
        ts = 0
        plain = bytes([flags]) + struct.pack(">H", ts) + chunks
        limit = 5000 if flags & 3 == 3 else 1195
        assert len(chunks) <= limit
        protected = seal(key, plain)
        self.sock.sendto(scramble(sid, protected) + protected, to)

    def cookie(self, addr, period=None):
        if period is None:
            period = int(time.monotonic() / self.period)
        ip = socket.inet_pton(socket.AF_INET6 if ":" in addr[0] else socket.AF_INET, addr[0])
        material = struct.pack("<I", period & 0xFFFFFFFF) + ip + struct.pack("<I", addr[1]) + self.secret
        return hashlib.sha256(material).digest() + self.nonce

    def cookie_valid(self, cookie, addr):
        now = int(time.monotonic() / self.period)
        return cookie in (self.cookie(addr, now), self.cookie(addr, now - 1))

    def check_rebuilt(self, addr, initiator_id, cookie, cert, skic):
        """The IIKeying from an address we sent a cookie change to must be
        the same keying with the new cookie."""
        c = self.changed.get(addr)
        if not c or c["checked"]:
            return
        if cookie == c["old"]:
            # A resend that crossed the cookie change on the way is fine.
            if time.monotonic() - c["at"] > 1.0:
                fault("IIKeying after a cookie change still carries the old cookie")
            return
        c["checked"] = True
        print("cookie change answered from %s:%d" % addr, file=sys.stderr, flush=True)
        if cookie != c["new"]:
            fault("IIKeying after a cookie change carries neither cookie")
        if initiator_id != c["far"]:
            fault("IIKeying after a cookie change with another session ID")
        if cert != c["cert"] or skic != c["skic"]:
            fault("IIKeying after a cookie change with another certificate or key component")

    def epd_matches(self, epd):
        opts = dict((t, v) for t, v in options(epd) if t is not None)
        if 0x0F in opts:
            return opts[0x0F] == self.peer_id
        if 0x00 in opts:
            return opts[0x00] == HOSTNAME
        return 0x0A in opts

    def on_ihello(self, v, addr):
        n, i = read_vlu(v, 0, len(v))
        epd, tag = v[i:i + n], v[i + n:]
        if len(tag) != 16:
            fault("IHello tag of %d bytes" % len(tag))
        if not self.epd_matches(epd):
            self.on_foreign_hello(epd, tag, addr)
            return
        body = vlu(len(tag)) + tag + vlu(64) + self.cookie(addr) + self.cert
        self.send(DEFAULT_KEY, 0, 0x0B, chunk(0x70, body), addr)

    def on_iikeying(self, v, addr):
        initiator_id = struct.unpack("<I", v[:4])[0]
        i = 4
        n, i = read_vlu(v, i, len(v))
        cookie = v[i:i + n]
        i += n
        n, i = read_vlu(v, i, len(v))
        cert = v[i:i + n]
        i += n
        n, i = read_vlu(v, i, len(v))
        skic = v[i:i + n]
        i += n
        if v[i:] != b"X":
            fault("IIKeying signature is not X")
        self.check_rebuilt(addr, initiator_id, cookie, cert, skic)
        if not self.cookie_valid(cookie, addr):
            if len(cookie) == 64 and cookie.endswith(self.nonce):
                new = self.cookie(addr)
                self.changed[addr] = dict(old=cookie, new=new, far=initiator_id, cert=cert, skic=skic,
                                          at=time.monotonic(), checked=False)
                self.send(DEFAULT_KEY, initiator_id, 0x0B, chunk(0x79, vlu(len(cookie)) + cookie + new), addr)
            else:
                fault("IIKeying with a cookie not ours")
            return
        if self.hold and addr not in self.changed:
            return
        cert_opts = options(cert)
        static = [val for t, val in cert_opts if t == 0x1D]
        if len(cert_opts) != 1 or not static or static[0][0] != 2:
            fault("initiator certificate is not one static group-2 key")
            return
        y_initiator = int.from_bytes(static[0][1:], "big")
        comp = options(skic)
        types = [t for t, _ in comp]
        if types != [0x1D, 0x0E, 0x1A, 0x1E]:
            fault("initiator component options %r" % types)
        vals = dict(comp)
        if vals.get(0x1D) != vlu(2) or len(vals.get(0x0E, b"")) != 64:
            fault("initiator component group or random bytes")
        if vals.get(0x1A, b"")[:1] != b"\x02" or vals.get(0x1E) != b"\x02":
            fault("initiator negotiation flags %r %r" % (vals.get(0x1A), vals.get(0x1E)))
        for sid, s in self.sessions.items():
            if s["addr"] == addr and s["far"] == initiator_id and s["skic"] == skic:
                self.send(DEFAULT_KEY, initiator_id, 0x0B, chunk(0x78, s["rikeying"]), addr)
                return
        x = int.from_bytes(os.urandom(16), "big")
        y = pow(2, x, P)
        ybytes = y.to_bytes((y.bit_length() + 7) // 8, "big")
        skrc = option(0x1A, b"\x00\x00") + option(0x1E, b"\x00") + option(0x0D, vlu(2) + ybytes)
        secret = pow(y_initiator, x, P)
        sbytes = secret.to_bytes((secret.bit_length() + 7) // 8, "big")
        a = hmac.new(skic, skrc, hashlib.sha256).digest()
        b = hmac.new(skrc, skic, hashlib.sha256).digest()
        enc = hmac.new(sbytes, a, hashlib.sha256).digest()[:16]
        dec = hmac.new(sbytes, b, hashlib.sha256).digest()[:16]
        sid = self.next_id
        self.next_id += 1
        rikeying = struct.pack("<I", sid) + vlu(len(skrc)) + skrc + b"X"
        self.sessions[sid] = dict(addr=addr, far=initiator_id, enc=enc, dec=dec, skic=skic, rikeying=rikeying,
                                  cert=cert)
        self.on_session(sid, self.sessions[sid])
        self.send(DEFAULT_KEY, initiator_id, 0x0B, chunk(0x78, rikeying), addr)

    def parse(self, plain, limit):
        flags = plain[0]
        i = 1
        if flags & 0x08:
            i += 2
        else:
            fault("packet without a timestamp")
        if flags & 0x04:
            i += 2
        out = []
        while len(plain) - i >= 3:
            t = plain[i]
            n = struct.unpack(">H", plain[i + 1:i + 3])[0]
            if i + 3 + n > len(plain):
                if t not in (0x00, 0xFF):
                    fault("chunk 0x%02x past the end" % t)
                break
            out.append((t, plain[i + 3:i + 3 + n]))
            i += 3 + n
        used = sum(3 + len(v) for _, v in out)
        if used > limit:
            fault("%d chunk bytes over the limit %d" % (used, limit))
        return flags, out

    def on_datagram(self, d, addr):
        if len(d) <= 3:
            return
        sid = recover(d)
        if sid == 0:
            plain = unseal(DEFAULT_KEY, d[4:])
            if plain is None:
                fault("startup packet that does not open with the default key")
                return
            flags, chunks = self.parse(plain, 5000)
            if flags != 0x0B:
                fault("startup flags 0x%02x" % flags)
            for t, v in chunks:
                if t == 0x30:
                    self.on_ihello(v, addr)
                elif t == 0x38:
                    self.on_iikeying(v, addr)
            return
        s = self.sessions.get(sid)
        if not s:
            return
        plain = unseal(s["dec"], d[4:])
        if plain is None:
            fault("session packet that does not open with the session key")
            return
        flags, chunks = self.parse(plain, 1195)
        if flags & 3 != 1:
            fault("session packet in mode %d" % (flags & 3))
        s["packet_flags"] = flags
        for t, v in chunks:
            if t == 0x01:
                s["pings"] = s.get("pings", 0) + 1
                if v[:1] == b"\x00":
                    s["mobility_pings"] = s.get("mobility_pings", 0) + 1
                    if len(v) != 37:
                        fault("address-mobility ping of %d bytes" % len(v))
                body = v
                if v == b"report":
                    body = b"report:" + ("; ".join(faults) or "ok").encode()
                self.send(s["enc"], s["far"], 0x0A, chunk(0x41, body), addr)
            elif t == 0x0C:
                self.send(s["enc"], s["far"], 0x0A, chunk(0x4C, b""), addr)
                del self.sessions[sid]
                return
            else:
                self.on_session_chunk(sid, s, t, v)

    def on_foreign_hello(self, epd, tag, addr):
        """An IHello for an endpoint that is not this one (for subclasses)."""

    def on_session(self, sid, s):
        """A session was keyed (for subclasses)."""

    def on_session_chunk(self, sid, s, t, v):
        """A session chunk other than ping and close (for subclasses)."""

    def serve(self):
        print(self.sock.getsockname()[1], flush=True)
        while True:
            r, _, _ = select.select([self.sock], [], [], 60)
            if not r:
                return
            d, addr = self.sock.recvfrom(9000)
            try:
                self.on_datagram(d, addr)
            except (ValueError, IndexError, struct.error) as e:
                fault("malformed input: %s" % e)


if __name__ == "__main__":
    Peer().serve()
