#!/usr/bin/env python3
"""A rendezvous/responder RTMFP peer for the tests, written independently of
the library: it answers IHello with RHello, IIKeying with RIKeying (server
certificate, ephemeral Diffie-Hellman in group 2 against the initiator's
static key), pings with ping replies and close requests with close
acknowledgements, and checks the wire forms of everything it receives.
Made with a private key it is a client instead: its certificate is its
group-2 static public key alone, and it can open sessions too (IHello to an
EPD, RHello read, IIKeying with its certificate, key component and
signature, RIKeying read, keys derived from the two static keys; packets
that come before the RIKeying are read once it is there).

Simultaneous open (open_back set to an EPD): an IHello for this peer makes
it open a session back to the sender at once; its IIKeying waits for the
sender's, so that the two cross. Then the end whose certificate sorts
higher (byte by byte, a prefix sorting lower) answers as responder and
drops its own attempt without a word; the other ignores that IIKeying and
completes its own. What the far end does is checked: an RIKeying to our
attempt when our certificate sorts higher, or its IIKeying still coming
more than a second after its RIKeying when ours sorts lower, is a fault;
crossing_result() tells which sessions were left and which one carried the
stream (exactly one, the one the tie-break gives, else a fault).
With answer_late as well, the sender's hello gets no RHello until our
IIKeying has gone, so that ours reaches it while it is still saying hello:
it must still yield only to the certificate that sorts higher, and when it
answers ours it must not go on to send an IIKeying of its own.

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

DEFAULT_KEY = b"QEL RTMFP key 01"  # net/rtmfp/crypto/CryptoAdapter.cpp: kDefaultSessionKey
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


def peer_id_of(cert):
    """SHA-256 of the certificate up to its first marker (a zero-length
    option), or of all of it."""
    i = 0
    while i < len(cert):
        n, j = read_vlu(cert, i, len(cert))
        if n == 0:
            return hashlib.sha256(cert[:i]).digest()
        i = j + n
    return hashlib.sha256(cert).digest()


def peer_id_epd(peer_id):
    return option(0x0F, peer_id)


def static_key(cert):
    """The group-2 static public key of a certificate (option 0x1d), or None."""
    for t, v in options(cert):
        if t == 0x1D and v[:1] == b"\x02":
            return int.from_bytes(v[1:], "big")
    return None


def minimal(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


def derive(secret, near, far):
    """Encrypt and decrypt keys from the shared secret and the two key components."""
    s = minimal(secret)
    a = hmac.new(far, near, hashlib.sha256).digest()
    b = hmac.new(near, far, hashlib.sha256).digest()
    return hmac.new(s, a, hashlib.sha256).digest()[:16], hmac.new(s, b, hashlib.sha256).digest()[:16]


class Peer:
    def __init__(self, private_key=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # Loopback, unless a test in namespaces of its own names another address.
        self.sock.bind((os.environ.get("RTMFP_PEER_BIND", "127.0.0.1"), 0))
        self.secret = os.urandom(64)
        self.nonce = os.urandom(32)
        self.period = float(os.environ.get("RTMFP_PEER_COOKIE_PERIOD", "75"))
        self.hold = bool(os.environ.get("RTMFP_PEER_COOKIE_HOLD"))
        self.changed = {}  # address -> the cookie change sent there and what the IIKeying held
        # A server's certificate (ephemeral keys in groups 2, 5 and 14), or
        # with a private key a client's: its group-2 static public key alone.
        self.private_key = private_key
        if private_key is None:
            self.cert = (option(0x0A, b"") + option(0x0E, os.urandom(64)) + option(0x15, vlu(2)) +
                         option(0x15, vlu(5)) + option(0x15, vlu(14)) + option(0x00, HOSTNAME))
        else:
            self.cert = option(0x1D, vlu(2) + minimal(pow(2, private_key, P)))
        self.peer_id = peer_id_of(self.cert)
        self.sessions = {}  # our session ID -> dict
        self.attempts = {}  # our session ID -> a handshake we started
        self.next_id = 0x01020304
        self.timers = []  # (due, function)
        self.companions = []  # more peers served by this one's loop
        # Simultaneous open: the EPD to open a session back with whenever a
        # hello for us comes (None: never), and what each such end did.
        self.open_back = None
        self.answer_late = False
        self.crossings = {}  # address -> what happened there

    def later(self, delay, f):
        self.timers.append((time.monotonic() + delay, f))

    def send(self, key, sid, flags, chunks, to):
        ts = 0
        plain = bytes([flags]) + struct.pack(">H", ts) + chunks
        limit = 5000 if flags & 3 == 3 else 1195
        assert len(chunks) <= limit
        protected = seal(key, plain)
        self.sock.sendto(scramble(sid, protected) + protected, to)

    def send_session(self, s, chunks, to=None):
        """Chunks on a session's keys, in the mode of our role in it."""
        self.send(s["enc"], s["far"], 0x09 if s.get("initiator") else 0x0A, chunks, to or s["addr"])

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
        c = self.crossings.get(addr)
        if self.answer_late and (c is None or c["attempt"]["state"] == 1):
            if c is None:
                print("hello from %s:%d: answered once our IIKeying has gone" % addr, file=sys.stderr, flush=True)
        else:
            body = vlu(len(tag)) + tag + vlu(64) + self.cookie(addr) + self.cert
            self.send(DEFAULT_KEY, 0, 0x0B, chunk(0x70, body), addr)
        if self.open_back is not None and c is None:
            # The end that says hello to us is opened at the same time. Our
            # IIKeying waits for its IIKeying, so that the two cross (or,
            # answering late, goes at once, while that end waits for an RHello).
            a = self.open_session(addr, self.open_back, hold=not self.answer_late)
            self.crossings[addr] = dict(attempt=a, far_ids=set(), rikeying_at=None, stream_session=None)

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
        if cert == self.cert:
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
        own = self.attempt_to(addr)
        c = self.crossings.get(addr)
        if c is not None and (own or c["attempt"]["state"] == 3) and not self.crossed(c, own, addr, initiator_id, cert, v):
            return
        if own and c is None and self.cert <= cert:
            return
        if self.private_key is None:
            x = int.from_bytes(os.urandom(16), "big")
            skrc = option(0x1A, b"\x00\x00") + option(0x1E, b"\x00") + option(0x0D, vlu(2) + minimal(pow(2, x, P)))
        else:
            x = self.private_key
            skrc = option(0x1A, b"\x00\x00") + option(0x1E, b"\x00") + option(0x0E, os.urandom(64))
        enc, dec = derive(pow(y_initiator, x, P), skrc, skic)
        sid = self.next_id
        self.next_id += 1
        rikeying = struct.pack("<I", sid) + vlu(len(skrc)) + skrc + b"X"
        self.sessions[sid] = dict(addr=addr, far=initiator_id, enc=enc, dec=dec, skic=skic, rikeying=rikeying,
                                  cert=cert, opened_at=time.monotonic())
        self.on_session(sid, self.sessions[sid])
        self.send(DEFAULT_KEY, initiator_id, 0x0B, chunk(0x78, rikeying), addr)
        if own and own["state"] == 2 and own.get("far_cert") == cert:
            self.abort(own)

    # ---- the initiator --------------------------------------------------------
    def open_session(self, addr, epd, hold=False):
        """Starts a handshake with the end at addr that epd names; with hold,
        the IIKeying waits for release()."""
        sid = self.next_id
        self.next_id += 1
        a = dict(id=sid, addr=addr, epd=epd, tag=os.urandom(16), state=1, hold=hold, sends=0,
                 skic=option(0x1D, vlu(2)) + option(0x0E, os.urandom(64)) + option(0x1A, b"\x02" + vlu(10)) +
                 option(0x1E, b"\x02"))
        self.attempts[sid] = a
        self.resend(a, 1, chunk(0x30, vlu(len(epd)) + epd + a["tag"]))
        return a

    def resend(self, a, state, chunk_bytes):
        """Sends a startup chunk while the attempt stays in the state (and
        the chunk is still its current one): at once, then 1.5 s times the
        number of sends so far later."""
        if a["state"] != state or (state == 2 and a.get("iikeying") != chunk_bytes):
            return
        self.send(DEFAULT_KEY, 0, 0x0B, chunk_bytes, a["addr"])
        a["sends"] += 1
        if a["sends"] < 12:
            self.later(1.5 * a["sends"], lambda: self.resend(a, state, chunk_bytes))

    def attempt_to(self, addr):
        for a in self.attempts.values():
            if a["addr"] == addr and a["state"] in (1, 2):
                return a
        return None

    def on_rhello(self, v, addr):
        n, i = read_vlu(v, 0, len(v))
        tag = v[i:i + n]
        i += n
        n, i = read_vlu(v, i, len(v))
        cookie = v[i:i + n]
        cert = v[i + n:]
        a = next((a for a in self.attempts.values() if a["tag"] == tag), None)
        if a is None or a["state"] != 1:
            return
        wanted = [val for t, val in options(a["epd"]) if t == 0x0F]
        if wanted and wanted[0] != peer_id_of(cert):
            fault("RHello with a certificate that is not the peer ID's")
            return
        if static_key(cert) is None:
            fault("RHello certificate without a group-2 static key")
            return
        a.update(cookie=cookie, far_cert=cert)
        if not a["hold"]:
            self.send_iikeying(a)
        elif "waiting" in a:
            self.on_iikeying(*a.pop("waiting"))

    def send_iikeying(self, a):
        value = (struct.pack("<I", a["id"]) + vlu(len(a["cookie"])) + a["cookie"] + vlu(len(self.cert)) + self.cert +
                 vlu(len(a["skic"])) + a["skic"])
        a["iikeying"] = chunk(0x38, value + b"X")
        a["state"] = 2
        a["sends"] = 0
        self.resend(a, 2, a["iikeying"])

    def on_rikeying(self, a, v, addr):
        c = self.crossings.get(a["addr"])
        if c is not None and a["state"] in (2, 4) and self.cert > a.get("far_cert", b""):
            # That end was trying us too (its hello came first).
            fault("RIKeying for our attempt from an end whose certificate sorts lower: it did not yield")
        if a["state"] != 2:
            return
        far = struct.unpack("<I", v[:4])[0]
        n, i = read_vlu(v, 4, len(v))
        skrc = v[i:i + n]
        if v[i + n:] != b"X":
            fault("RIKeying signature is not X")
        comp = options(skrc)
        if [t for t, _ in comp] != [0x1A, 0x1E, 0x0E] or dict(comp).get(0x1A) != b"\x00\x00" or \
                dict(comp).get(0x1E) != b"\x00" or len(dict(comp).get(0x0E, b"")) != 64:
            fault("responder component %r" % comp)
            return
        enc, dec = derive(pow(static_key(a["far_cert"]), self.private_key, P), a["skic"], skrc)
        a["state"] = 3
        s = self.sessions[a["id"]] = dict(addr=addr, far=far, enc=enc, dec=dec, skic=a["skic"], cert=a["far_cert"],
                                          initiator=True, opened_at=time.monotonic())
        self.on_session(a["id"], s)
        c = self.crossings.get(addr)
        if c:
            c["rikeying_at"] = time.monotonic()
            print("RIKeying from %s:%d: our session is open" % addr, file=sys.stderr, flush=True)
        for d in a.pop("early", []):
            self.on_datagram(d, addr)

    def on_cookie_change(self, a, v):
        if a["state"] != 2 or a.get("cookie_changed"):
            return
        n, i = read_vlu(v, 0, len(v))
        a["cookie"] = v[i + n:]
        a["cookie_changed"] = True
        self.send_iikeying(a)

    def abort(self, a):
        """An attempt in state 1 or 2 ends with nothing sent."""
        a["state"] = 4

    # ---- simultaneous open ----------------------------------------------------
    def release(self, a):
        if a["hold"]:
            a["hold"] = False
            if a["state"] == 1 and "cookie" in a:
                self.send_iikeying(a)

    def crossed(self, c, own, addr, initiator_id, cert, v):
        """An IIKeying from an end we open a session to at the same time.
        Ours goes out first (it waited for this one); the IIKeying is taken
        only when our certificate sorts higher, else ours goes on. Once ours
        is open the far end must have dropped its own attempt: a resend of
        its IIKeying may still cross our RIKeying, none may come later.
        Returns whether to take the IIKeying."""
        c["far_ids"].add(initiator_id)
        if own is None:
            if time.monotonic() - c["rikeying_at"] > 1.0:
                fault("the far end kept its own IIKeying going after it took ours")
            return False
        if own["state"] == 1 and "cookie" not in own:
            # Its RHello is still on the way: the IIKeying is read again after it.
            own["waiting"] = (v, addr)
            return False
        self.release(own)
        taken = self.cert > cert
        if not own.get("logged"):
            own["logged"] = True
            print("IIKeying crossed ours from %s:%d: %s" % (addr + ("taken" if taken else "ignored",)),
                  file=sys.stderr, flush=True)
        if not taken and not c.get("watched"):
            # The end whose certificate sorts higher must answer ours.
            c["watched"] = True
            self.later(3.0, lambda: own["state"] == 2 and fault("our IIKeying was not answered by the end whose "
                                                                "certificate sorts higher"))
        return taken

    def crossing_result(self, addr):
        """What became of the simultaneous open with the end at addr, once
        its resends had time to show; None while that time runs."""
        c = self.crossings.get(addr)
        if c is None:
            return "no crossing"
        pairs = [s for s in self.sessions.values() if s["addr"] == addr]
        higher = self.cert > c["attempt"].get("far_cert", b"")
        opened = [s.get("opened_at", 0) for s in pairs]
        if not pairs or time.monotonic() - min(opened) < 3.0:
            return None
        roles = ["ours" if s.get("initiator") else "theirs" for s in pairs]
        carried = [r for r, s in zip(roles, pairs) if s.get("stream")]
        text = "our certificate sorts %s: sessions %s, the stream on %s" % (
            "higher" if higher else "lower", ",".join(roles), ",".join(carried) or "none")
        want = "theirs" if higher else "ours"
        if roles != [want] or carried != [want]:
            fault("simultaneous open: " + text)
        if higher and c["attempt"]["state"] != 4:
            fault("simultaneous open: our attempt was not aborted")
        if not higher and not c["far_ids"] and not self.answer_late:
            fault("simultaneous open: the far end's IIKeying never came")
        if not higher and c["far_ids"] and self.answer_late:
            fault("simultaneous open: the far end sent an IIKeying after it took ours while still saying hello")
        return text

    # ---- datagrams --------------------------------------------------------------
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
                elif t == 0x70:
                    self.on_rhello(v, addr)
            return
        s = self.sessions.get(sid)
        plain = unseal(s["dec"], d[4:]) if s else None
        a = self.attempts.get(sid)
        if plain is None and a is not None:
            # Startup mode, to an attempt of ours: the responder's keying.
            plain = unseal(DEFAULT_KEY, d[4:])
            if plain is None and a["state"] == 2:
                # The responder's session may speak before its RIKeying is
                # here: its packets are read once the session is open.
                a["early"] = a.get("early", [])[-11:] + [d]
                return
            if plain is None:
                fault("packet to a handshake of ours that does not open with the default key")
                return
            flags, chunks = self.parse(plain, 5000)
            if flags & 3 != 3:
                fault("handshake packet in mode %d" % (flags & 3))
                return
            for t, v in chunks:
                if t == 0x78:
                    self.on_rikeying(a, v, addr)
                elif t == 0x79:
                    self.on_cookie_change(a, v)
            return
        if not s:
            return
        if plain is None:
            fault("session packet that does not open with the session key")
            return
        flags, chunks = self.parse(plain, 1195)
        if flags & 3 != (2 if s.get("initiator") else 1):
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
                self.send_session(s, chunk(0x41, body), addr)
            elif t == 0x0C:
                self.send_session(s, chunk(0x4C, b""), addr)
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
        """Serves this peer's socket and its companions' with their timers,
        until nothing came for 60 seconds and no timer is left."""
        print(self.sock.getsockname()[1], flush=True)
        while True:
            peers = [self] + self.companions
            now = time.monotonic()
            due = []
            for p in peers:
                due += [t for t in p.timers if t[0] <= now]
                p.timers = [t for t in p.timers if t[0] > now]
            for _, f in sorted(due, key=lambda t: t[0]):
                f()
            pending = [t[0] for p in peers for t in p.timers]
            wait = min(pending, default=now + 60) - time.monotonic()
            r, _, _ = select.select([p.sock for p in peers], [], [], max(0, wait))
            if not r:
                if not pending:
                    return
                continue
            for p in peers:
                if p.sock not in r:
                    continue
                d, addr = p.sock.recvfrom(9000)
                try:
                    p.on_datagram(d, addr)
                except (ValueError, IndexError, struct.error) as e:
                    fault("malformed input: %s" % e)


if __name__ == "__main__":
    Peer().serve()
