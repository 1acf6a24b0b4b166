#!/usr/bin/env python3
"""The rendezvous server of the RTMFP content tests, on the responder peer of
this folder: it takes the flows a client opens (user data, reassembly,
acknowledgements), answers NetConnection commands on a flow bound back to
the client's, and introduces peers: an IHello for the peer ID of a client
it serves is answered with a Redirect to that client's address (the one
this server sees, then the relayed ones of its setPeerInfo when
$RTMFP_RELAY_HOST names the test's relay), or, when $RTMFP_FORWARD_HELLOS
is set, passed on to that client over its session as a Forwarded IHello.
With $RTMFP_LATE_FIRST_FRAGMENT set, the first fragment of every flow it
opens is overtaken by the flow's second (see send_data).

Commands (AMF0, or AMF3 strings behind marker 0x11):
  connect          "_result" with NetConnection.Connect.Success (app "reject":
                   "_error" with NetConnection.Connect.Rejected), then the
                   keepalive control
  setPeerInfo      the addresses are kept (no answer)
  peerInfo         "ok" when the addresses of setPeerInfo are usable
  peerAddresses    the addresses of the caller's last setPeerInfo, one a line
  relayed          whether the last setPeerInfo held an address on the host
                   $RTMFP_RELAY_HOST names (the test's TURN relay)
  register name    the caller's peer ID is kept under the name; true
  lookup name      the peer ID kept under the name, or null
  myPeerID         the peer ID this server computed for the caller
  pingCount        the pings of the caller since the last pingCount
  echo value       the value
  createStream     a new stream id (1, 2, ...)
  play name        on a stream: "onStatus" NetStream.Play.Reset and
                   NetStream.Play.Start, then the data message
                   greet("from the server", stream id), on a flow of it,
                   then the method calls ask("the time") (transaction 7)
                   and noSuchMethod() (8) on the stream; the name
                   "barriers" gets, instead of these, note("a") on that
                   flow behind barrier 5 (of two flows) named twice, and
                   note("b") on a second flow before barrier 5, twice;
                   "barrierThenEnd" note("a") behind barrier 6 on that
                   flow, which then ends, and note("b") before barrier 6
                   on a second flow
  _result, _error  on a stream: the answer is kept
  streamAnswers    the answers kept, or "waiting" until there are two
  publish name     on a stream: "onStatus" NetStream.Publish.Start
  flowBarriers id  whether the flows of the caller's stream `id` met at
                   barriers (user control 0x22) where it turned from sound
                   to data and back
  barrierRepeats id  the barriers of the caller's stream `id` that came
                   with no message of the stream after the one before
  closeStream, deleteStream   nothing
  hostile          sends the caller short, garbled and wrongly keyed
                   datagrams and chunks for flows it never opened; then true
  addressChange    "onStatus" with NetConnection.AddressChange.Notify, then true
  closeMe          closes the caller's session (no answer)
  moveAddress      the server's address changes (as behind a NAT that maps
                   it anew): the answer and everything after it go out of a
                   new socket, the old one is closed; then true
  mobilityPings    the address-mobility pings (body 0x00 ...) of the caller
                   since the last mobilityPings
  hellosFor peerID the IHellos this server got for that peer ID (64
                   hexadecimal digits) so far, from anyone
  groupJoins       the group channels the caller opened (one a group joined)
  feedStream name count gap announce
                   feeds the multicast stream "name" into the caller's group
                   (once the caller joined one): a data flow ("FD") answering
                   its group channel, the stream key (the name) first, then
                   every 100 ms a fragment 0x20 of a data message
                   onChunk(i, text) with index i = 1 .. count; fragment `gap`
                   is left out, and told as held (0x22) when `announce`.
                   Fetch requests (0x2b) on the member's reply flow ("FC")
                   are answered with the fragment; once the last one went
                   and the requests were answered, the last fragment goes
                   again (the member refuses it, 0x2d) and statistics are
                   asked for (0x25); true
  feedReport       what the caller's feed heard: the fragments asked for,
                   those refused and the statistics (option=value), or
                   "waiting" until the statistics came
  report           the faults the peer found in the wire forms ("ok")
  simultaneousPeer higher|lower ["late"]
                   a new peer ID, of a peer on a socket of its own whose
                   (client) certificate sorts higher or lower than the
                   caller's; an IHello for it is redirected there, and when
                   the caller's hello comes it opens a session back to the
                   caller at the same time (rtmfp_peer.py checks the tie-break);
                   "late": the caller's hellos are answered only once the
                   peer's IIKeying went, which finds the caller still at hello
  simultaneousResult peerID
                   what became of that: "our certificate sorts higher|lower:
                   sessions R, the stream on R" (R "ours" for the session the
                   peer opened, "theirs" for the caller's), or "waiting" in
                   the first 3 s of the session, while late keying may still show
anything else      "_error" with NetConnection.Call.Failed

Prints its UDP port, then serves on loopback (or $RTMFP_PEER_BIND) until
idle for 60 seconds."""
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rtmp", "peers"))
import amf0  # noqa: E402
import rtmfp_peer as rp  # noqa: E402

FRAGMENT = 1000


def amf3_value(b, i):
    """The few AMF3 values the tests send: undefined, null, booleans,
    integers, doubles and strings."""
    m = b[i]
    i += 1
    if m in (0, 1):
        return None, i
    if m in (2, 3):
        return m == 3, i
    if m in (4, 6):
        n, i = amf0.read_u29(b, i)
        if m == 4:
            return n, i
        if not n & 1:
            raise ValueError("string reference")
        n >>= 1
        return b[i:i + n].decode("utf-8"), i + n
    if m == 5:
        return struct.unpack(">d", b[i:i + 8])[0], i + 8
    raise ValueError("AMF3 marker %d" % m)


def address(origin, host, port):
    """An IPv4 address in the encoding of redirects and forwarded hellos."""
    return bytes([origin]) + socket.inet_aton(host) + struct.pack(">H", port)


def command_values(body):
    out, r = [], amf0.Reader(body)
    while r.more() and len(out) < 64:
        if body[r.at] == 0x11:
            v, r.at = amf3_value(body, r.at + 1)
            out.append(v)
            continue
        out.append(r.value())
    return out


class Rendezvous(rp.Peer):
    def __init__(self, private_key=None):
        super().__init__(private_key)
        self.greeting = "from the server"
        self.names = {}
        self.flows = {}  # (sid, flow id) -> receive state
        self.next_flow = {}  # sid -> our next flow id
        self.out = {}  # (sid, client flow id) -> [our flow id, next sequence]
        self.groups = {}  # group ID -> [(sid, the member's "GC" flow id)]
        self.hellos_for = {}  # peer ID -> IHellos seen for it
        self.held = {}  # flow key -> its first fragment, held back

    def on_session(self, sid, s):
        s["peer_id"] = rp.peer_id_of(s["cert"])
        s["addresses"] = []
        s["peer_info_seen"] = False

    def session_of_peer(self, peer_id):
        for sid, s in self.sessions.items():
            if s.get("peer_id") == peer_id:
                return s
        return None

    def on_foreign_hello(self, epd, tag, addr):
        wanted = [v for t, v in rp.options(epd) if t == 0x0F]
        if wanted:
            self.hellos_for[wanted[0]] = self.hellos_for.get(wanted[0], 0) + 1
        for peer in self.companions:
            if wanted and wanted[0] == peer.peer_id:
                at = peer.sock.getsockname()
                body = rp.vlu(len(tag)) + tag + address(0x02, *at)
                self.send(rp.DEFAULT_KEY, 0, 0x0B, rp.chunk(0x71, body), addr)
                return
        target = self.session_of_peer(wanted[0]) if wanted else None
        if not target:
            return
        host, port = target["addr"]
        if os.environ.get("RTMFP_FORWARD_HELLOS"):
            # The hello goes on to the end it is for, over that end's session,
            # with the address this server sees the initiator at to answer.
            self.send_session(target, rp.chunk(0x0F, rp.vlu(len(epd)) + epd + address(0x02, *addr) + tag))
            return
        # The address this server sees it at (origin 2, observed), then the
        # relayed ones it reported (origin 1) when the test has a relay.
        body = rp.vlu(len(tag)) + tag + address(0x02, host, port)
        relay = os.environ.get("RTMFP_RELAY_HOST", "")
        for a in target["addresses"]:
            h, _, p = a.rpartition(":")
            parts = h.split(".")
            if not relay or h != relay or (h, p) == (host, str(port)) or len(parts) != 4 or not p.isdigit():
                continue
            body += bytes([0x01]) + bytes(int(x) & 255 for x in parts) + struct.pack(">H", int(p) & 0xFFFF)
        self.send(rp.DEFAULT_KEY, 0, 0x0B, rp.chunk(0x71, body), addr)

    # ---- flows ------------------------------------------------------------
    def on_session_chunk(self, sid, s, t, v):
        if t == 0x10:
            flags = v[0]
            flow, i = rp.read_vlu(v, 1, len(v))
            seq, i = rp.read_vlu(v, i, len(v))
            _, i = rp.read_vlu(v, i, len(v))
            sig = ret = None
            if flags & 0x80:
                while True:
                    n, i = rp.read_vlu(v, i, len(v))
                    if n == 0:
                        break
                    ot, j = rp.read_vlu(v, i, i + n)
                    if ot == 0x00:
                        sig = v[j:i + n]
                    elif ot == 0x0A:
                        ret, _ = rp.read_vlu(v, j, i + n)
                    i += n
            s["last"] = (flow, seq)
            self.on_fragment(sid, s, flow, seq, flags, v[i:], sig, ret)
        elif t == 0x11:
            if "last" not in s:
                rp.fault("next user data without user data before it")
                return
            flow, seq = s["last"]
            seq += 1
            s["last"] = (flow, seq)
            self.on_fragment(sid, s, flow, seq, v[0], v[1:], None, None)

    def on_fragment(self, sid, s, flow, seq, flags, data, sig, ret):
        key = (sid, flow)
        st = self.flows.get(key)
        if st is None:
            if sig is None:
                rp.fault("first fragment of flow %d without its signature" % flow)
                return
            st = self.flows[key] = dict(sig=sig, ret=ret, frags={}, cum=0, partial=b"", final=False)
        # The connection's own flow (stream 0) is the client's most urgent:
        # its packets are marked time critical.
        if st["sig"] == b"TC\x04\x00" and data and not s.get("packet_flags", 0) & 0x80:
            rp.fault("user data of the connection's flow in a packet without TC")
        if seq > st["cum"] and seq not in st["frags"]:
            st["frags"][seq] = (flags, data)
        while st["cum"] + 1 in st["frags"]:
            st["cum"] += 1
            f, d = st["frags"].pop(st["cum"])
            control = f & 0x30
            if control in (0x00, 0x10):
                st["partial"] = b""
            st["partial"] += d
            if control in (0x00, 0x20) and not f & 0x02:
                self.on_message(sid, s, flow, st, st["partial"])
                st["partial"] = b""
            if f & 0x01:
                st["final"] = True
        ack = rp.vlu(flow) + rp.vlu(0x3FF) + rp.vlu(st["cum"])
        if sid in self.sessions:
            self.send_session(s, rp.chunk(0x51, ack))

    def write(self, sid, s, client_flow, stream_id, message, sig=None, slot=None, final=False):
        # One flow of ours per client flow it answers (and slot).
        key = (sid, client_flow) if slot is None else (sid, client_flow, slot)
        if key not in self.out:
            fid = self.next_flow.get(sid, 1)
            self.next_flow[sid] = fid + 1
            self.out[key] = [fid, 1]
        fid, seq = self.out[key]
        pieces = [message[k:k + FRAGMENT] for k in range(0, len(message), FRAGMENT)] or [b""]
        for n, piece in enumerate(pieces):
            control = 0x00 if len(pieces) == 1 else 0x10 if n == 0 else 0x20 if n == len(pieces) - 1 else 0x30
            flags = control | (0x01 if final and n == len(pieces) - 1 else 0)
            opts = b""
            if seq == 1:
                flags |= 0x80
                if sig is None:
                    sig = b"TC\x04" + rp.vlu(stream_id)
                opts = rp.option(0x00, sig) + rp.option(0x0A, rp.vlu(client_flow)) + b"\x00"
            body = bytes([flags]) + rp.vlu(fid) + rp.vlu(seq) + rp.vlu(seq) + opts + piece
            self.send_data(s, key, seq, rp.chunk(0x10, body))
            seq += 1
        self.out[key][1] = seq

    def send_data(self, s, key, seq, chunk):
        """One user data chunk of a flow of ours. With $RTMFP_LATE_FIRST_FRAGMENT
        the first fragment of a new flow is held a moment, as if the path
        reordered it: a second fragment written meanwhile goes before it and
        once more after it (its resend)."""
        if not os.environ.get("RTMFP_LATE_FIRST_FRAGMENT"):
            self.send_session(s, chunk)
            return
        held = self.held.pop(key, None)
        if seq == 1:
            self.held[key] = chunk

            def flush():
                if self.held.get(key) is chunk:
                    del self.held[key]
                    self.send_session(s, chunk)
            self.later(0.05, flush)
            return
        self.send_session(s, chunk)
        if held:
            self.send_session(s, held)
            self.send_session(s, chunk)

    def answer(self, sid, s, flow, stream_id, values):
        payload = b"".join(amf0.encode(v) for v in values)
        self.write(sid, s, flow, stream_id, bytes([20]) + bytes(4) + payload)

    def on_group_channel(self, sid, s, flow, m):
        """A member's group channel: 0x01 and option 0x15 with the group ID.
        The member hears of every other member (0x0b and the peer ID) and
        opens the links to them (the members told both ways would open
        sessions to each other at once)."""
        if m[:1] != b"\x01":
            rp.fault("group channel message %r" % m[:1])
            return
        gid = None
        i = 1
        while i < len(m):
            n, i = rp.read_vlu(m, i, len(m))
            if n == 0 or i + n > len(m):
                rp.fault("malformed group channel option")
                return
            t, j = rp.read_vlu(m, i, i + n)
            if t == 0x15:
                gid = m[j:i + n]
            i += n
        if gid is None or len(gid) != 32:
            rp.fault("group channel without a 32-byte group ID")
            return
        members = [(msid, mflow) for msid, mflow in self.groups.get(gid, []) if msid in self.sessions]
        for msid, mflow in members:
            other = self.sessions[msid]
            if msid == sid:
                continue
            self.write(sid, s, flow, 0, b"\x0b" + other["peer_id"], sig=b"GC")
        members.append((sid, flow))
        self.groups[gid] = members
        s["group_joins"] = s.get("group_joins", 0) + 1
        s["group_channel"] = flow
        if "feed" in s and "channel" not in s["feed"]:
            self.start_feed(sid, s)

    # ---- the feed of a multicast stream ---------------------------------------
    @staticmethod
    def chunk_message(i):
        text = "".join(chr(97 + k % 26) for k in range(10 + i % 7))
        data = b"".join(amf0.encode(v) for v in ["onChunk", float(i), text])
        return bytes([18]) + struct.pack(">I", i * 100) + data

    def feed_write(self, sid, s, message):
        feed = s["feed"]
        self.write(sid, s, feed["channel"], 0, message, sig=b"FD", slot="FD")

    def feed_fragment(self, sid, s, i):
        # One fragment a message (flags 0x20: first, nothing follows).
        self.feed_write(sid, s, rp.vlu(0x20) + b"\x20" + rp.vlu(i) + self.chunk_message(i))

    def start_feed(self, sid, s):
        feed = s["feed"]
        feed["channel"] = s["group_channel"]
        self.feed_write(sid, s, feed["name"].encode())
        now = time.monotonic()
        for i in range(1, feed["count"] + 1):
            self.timers.append((now + 0.1 * i, lambda i=i: self.feed_step(sid, s, i)))

    def feed_step(self, sid, s, i):
        if sid not in self.sessions:
            return
        feed = s["feed"]
        if i == feed["gap"]:
            if feed["announce"]:
                self.feed_write(sid, s, rp.vlu(0x22) + rp.vlu(i))
        else:
            self.feed_fragment(sid, s, i)
        if i == feed["count"]:
            feed["all_sent"] = True
            self.feed_finish(sid, s)

    def feed_finish(self, sid, s):
        feed = s["feed"]
        if not feed.get("all_sent") or feed.get("finished") or (feed["announce"] and not feed["asked"]):
            return
        feed["finished"] = True

        def last():
            self.feed_fragment(sid, s, feed["count"])
            self.feed_write(sid, s, rp.vlu(0x25))
        self.timers.append((time.monotonic() + 0.3, last))

    def on_feed_reply(self, sid, s, m):
        feed = s.get("feed")
        if feed is None:
            rp.fault("a reply flow without a feed")
            return
        kind, i = rp.read_vlu(m, 0, len(m))
        if kind in (0x2B, 0x2D):
            index, _ = rp.read_vlu(m, i, len(m))
            if kind == 0x2B:
                feed["asked"].append(index)
                if 1 <= index <= feed["count"]:
                    self.feed_fragment(sid, s, index)
                self.feed_finish(sid, s)
            else:
                feed["refused"].append(index)
        elif kind == 0x25:
            values = {}
            for t, v in rp.options(m[i:]):
                if t is None:
                    rp.fault("empty option in statistics")
                    continue
                values[t] = rp.read_vlu(v, 0, len(v))[0]
            feed["statistics"] = values
        else:
            rp.fault("reply flow message %d" % kind)

    def feed_report(self, s):
        feed = s.get("feed")
        if not feed or "statistics" not in feed:
            return "waiting"
        st = feed["statistics"]
        return "asked %s; refused %s; statistics %s" % (
            ",".join(map(str, feed["asked"])) or "none", ",".join(map(str, feed["refused"])) or "none",
            " ".join("%x=%d" % (t, st[t]) for t in sorted(st)))

    def on_message(self, sid, s, flow, st, m):
        if st["sig"] == b"GC":
            self.on_group_channel(sid, s, flow, m)
            return
        if st["sig"] == b"FC":
            ours = self.out.get((sid, s.get("feed", {}).get("channel"), "FD"))
            if not ours or st["ret"] != ours[0]:
                rp.fault("reply flow that does not answer the feed's data flow")
            self.on_feed_reply(sid, s, m)
            return
        if len(m) < 5:
            rp.fault("message of %d bytes" % len(m))
            return
        mtype, body = m[0], m[5:]
        sig = st["sig"]
        stream_id = rp.read_vlu(sig, 3, len(sig))[0] if sig[:2] == b"TC" and len(sig) > 3 and sig[2] & 4 else 0
        if stream_id:
            # What each flow of a client's stream brought, in its order:
            # barriers (user control 0x22: id, count) and message types.
            entry = struct.unpack(">II", body[2:10]) if mtype == 4 and body[:2] == b"\x00\x22" else mtype
            s.setdefault("stream_log", {}).setdefault(stream_id, []).append((flow, entry))
        if mtype == 17:
            if body[:1] != b"\x00":
                rp.fault("AMF3 command without its leading zero")
                return
            body = body[1:]
        elif mtype != 20:
            return
        try:
            v = command_values(body)
        except (ValueError, IndexError, struct.error) as e:
            rp.fault("command not decoded: %s" % e)
            return
        if len(v) < 3 or not isinstance(v[0], str):
            rp.fault("command of %d values" % len(v))
            return
        name, txn, args = v[0], v[1], v[3:]
        arg = args[0] if args else None

        def result(value):
            self.answer(sid, s, flow, stream_id, ["_result", txn, None, value])

        if name == "connect":
            cmd = v[2] if isinstance(v[2], dict) else {}
            encoding = cmd.get("objectEncoding", 0)
            if cmd.get("app") == "reject":
                self.answer(sid, s, flow, stream_id, ["_error", txn, None, {
                    "level": "error", "code": "NetConnection.Connect.Rejected", "description": "Rejected."}])
                return
            self.answer(sid, s, flow, stream_id, ["_result", txn, {"fmsVer": "rendezvous/1", "capabilities": 31.0}, {
                "level": "status", "code": "NetConnection.Connect.Success",
                "description": "Connection succeeded.", "objectEncoding": encoding}])
            # Keepalive periods: 1 s for the server (raised to 5 s by the
            # client) and 600 s for peers (lowered to 300 s).
            self.write(sid, s, flow, stream_id, bytes([4]) + bytes(4) + b"\x00\x29" + struct.pack(">II", 1000, 600000))
        elif name == "setPeerInfo":
            s["addresses"] = [a for a in args if isinstance(a, str)]
            s["peer_info_seen"] = True
            print("setPeerInfo: " + " ".join(s["addresses"]), file=sys.stderr, flush=True)
            if txn != 0 or len(args) != sum(isinstance(a, str) for a in args):
                rp.fault("setPeerInfo with a transaction or values that are not texts")
        elif name == "peerInfo":
            result(self.check_peer_info(s))
        elif name == "peerAddresses":
            result("\n".join(s.get("addresses", [])))
        elif name == "relayed":
            relay = os.environ.get("RTMFP_RELAY_HOST", "")
            result(bool(relay) and any(a.startswith(relay + ":") for a in s["addresses"]))
        elif name == "register":
            self.names[arg] = s["peer_id"].hex()
            result(True)
        elif name == "lookup":
            result(self.names.get(arg))
        elif name == "myPeerID":
            result(s["peer_id"].hex())
        elif name == "groupJoins":
            result(float(s.get("group_joins", 0)))
        elif name == "feedStream" and len(args) >= 4:
            s["feed"] = dict(name=str(args[0]), count=int(args[1]), gap=int(args[2]), announce=bool(args[3]),
                             asked=[], refused=[])
            if "group_channel" in s:
                self.start_feed(sid, s)
            result(True)
        elif name == "feedReport":
            result(self.feed_report(s))
        elif name == "pingCount":
            result(float(s.get("pings", 0)))
            s["pings"] = 0
        elif name == "echo":
            result(arg)
        elif name == "createStream":
            s["streams"] = s.get("streams", 0) + 1
            result(float(s["streams"]))
        elif name == "play" and stream_id:
            # A stream of this server: its notices and a data message on a
            # flow of that stream.
            shown = str(arg)
            for code, text in (("NetStream.Play.Reset", "Playing and resetting "),
                               ("NetStream.Play.Start", "Started playing ")):
                self.answer(sid, s, flow, stream_id, ["onStatus", 0.0, None, {
                    "level": "status", "code": code, "description": text + shown}])
            s["stream"] = True
            if shown in ("barriers", "barrierThenEnd"):
                ends = shown == "barrierThenEnd"
                barrier = bytes([4]) + bytes(4) + b"\x00\x22" + struct.pack(">II", 6 if ends else 5, 2)
                a, b = (bytes([18]) + bytes(4) + b"".join(amf0.encode(v) for v in ["note", t]) for t in "ab")
                first, second = ((barrier, a), (b, barrier)) if ends else ((barrier, barrier, a), (b, barrier, barrier))
                for n, m in enumerate(first):
                    self.write(sid, s, flow, stream_id, m, final=ends and n == len(first) - 1)
                for m in second:
                    self.write(sid, s, flow, stream_id, m, slot="second")
                return
            data = b"".join(amf0.encode(v) for v in ["greet", self.greeting, float(stream_id)])
            self.write(sid, s, flow, stream_id, bytes([18]) + bytes(4) + data)
            # Method calls on the stream: one the client has, one it has
            # not; their answers are kept for streamAnswers.
            self.answer(sid, s, flow, stream_id, ["ask", 7.0, None, "the time"])
            self.answer(sid, s, flow, stream_id, ["noSuchMethod", 8.0, None])
        elif name in ("_result", "_error") and stream_id:
            # An error's information object stands where a command's object does.
            value = args[0] if args else v[2]
            if isinstance(value, dict):
                value = value.get("code")
            s.setdefault("stream_answers", []).append("%s %g %s" % (name, txn, value))
        elif name == "streamAnswers":
            answers = s.get("stream_answers", [])
            result("; ".join(answers) if len(answers) >= 2 else "waiting")
        elif name == "publish" and stream_id:
            self.answer(sid, s, flow, stream_id, ["onStatus", 0.0, None, {
                "level": "status", "code": "NetStream.Publish.Start", "description": str(arg) + " is now published."}])
        elif name == "barrierRepeats":
            result(self.barrier_repeats(s.get("stream_log", {}).get(int(arg or 0), [])))
        elif name == "flowBarriers":
            result(self.barrier_report(s.get("stream_log", {}).get(int(arg or 0), [])))
        elif name in ("closeStream", "deleteStream"):
            pass
        elif name == "report":
            result("; ".join(rp.faults) or "ok")
        elif name == "simultaneousPeer" and str(arg).split()[0] in ("higher", "lower") and \
                str(arg).split()[1:] in ([], ["late"]):
            result(self.simultaneous_peer(s, arg.startswith("higher"), arg.endswith("late")).peer_id.hex())
        elif name == "simultaneousResult":
            peer = next((p for p in self.companions if p.peer_id.hex() == arg), None)
            result(peer.crossing_result(s["addr"]) or "waiting" if peer else "no such peer")
        elif name == "hostile":
            self.hostile(s)
            result(True)
        elif name == "addressChange":
            self.answer(sid, s, flow, stream_id, ["onStatus", 0.0, None, {
                "level": "status", "code": "NetConnection.AddressChange.Notify"}])
            result(True)
        elif name == "moveAddress":
            old = self.sock
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.sock.bind((old.getsockname()[0], 0))
            old.close()
            result(True)
        elif name == "hellosFor":
            try:
                result(self.hellos_for.get(bytes.fromhex(str(arg)), 0))
            except ValueError:
                result(None)
        elif name == "mobilityPings":
            result(s.pop("mobility_pings", 0))
        elif name == "closeMe":
            self.send_session(s, rp.chunk(0x0C, b""))
        else:
            self.answer(sid, s, flow, stream_id, ["_error", txn, None, {
                "level": "error", "code": "NetConnection.Call.Failed"}])

    @staticmethod
    def barrier_repeats(log):
        """The barriers of a published stream that followed the one before
        with no message of the stream between: on every flow that brought
        both, the two stand side by side."""
        by_flow = {}
        for f, e in log:
            by_flow.setdefault(f, []).append(e)
        carried, adjacent = {}, {}
        for f, entries in by_flow.items():
            ids = [e[0] for e in entries if isinstance(e, tuple)]
            for a, b in zip(ids, ids[1:]):
                carried.setdefault((a, b), set()).add(f)
            for x, y in zip(entries, entries[1:]):
                if isinstance(x, tuple) and isinstance(y, tuple):
                    adjacent.setdefault((x[0], y[0]), set()).add(f)
        return sum(1 for pair, flows in carried.items() if adjacent.get(pair) == flows)

    @staticmethod
    def barrier_report(log):
        """Whether a published stream's flows met at barriers: each barrier
        on every flow of the stream with their number, and each data message
        after the first sound just behind one on its flow."""
        flows = {f for f, _ in log}
        seen = {}
        for f, e in log:
            if isinstance(e, tuple):
                seen.setdefault(e, set()).add(f)
        every = bool(seen) and all(fl == flows and count == len(flows) for (_, count), fl in seen.items())
        sound = False
        last = {}
        data = []
        for f, e in log:
            sound = sound or e == 8
            if e in (15, 18) and sound:
                data.append(isinstance(last.get(f), tuple))
            last[f] = e
        return "barriers %s; each on all %d flows: %s; data messages after the sound %d, each behind a barrier: %s" % (
            "3 or more" if len(seen) >= 3 else str(len(seen)), len(flows), every, len(data), bool(data) and all(data))

    def simultaneous_peer(self, s, higher, late):
        """A new peer on a socket of its own, with a client's certificate
        that sorts higher (or lower) than the caller's: a hello from the
        caller makes it open a session back to it at the same time (with
        late, before it answers that hello)."""
        while True:
            peer = Rendezvous(int.from_bytes(os.urandom(16), "big"))
            if (peer.cert > s["cert"]) == higher:
                break
            peer.sock.close()
        peer.greeting = "from the peer"
        peer.open_back = rp.peer_id_epd(s["peer_id"])
        peer.answer_late = late
        self.companions.append(peer)
        return peer

    @staticmethod
    def check_peer_info(s):
        """Whether the addresses of setPeerInfo are usable: "a.b.c.d:port" or
        "[v6]:port", no loopback or link-local one, the IPv4 ones on the port
        this server sees the client at."""
        if "addresses" not in s or s.get("peer_info_seen") is False:
            return "no setPeerInfo"
        for a in s["addresses"]:
            if a.startswith("["):
                host, _, port = a[1:].partition("]:")
                bad = host == "::1" or host.lower().startswith("fe8")
            else:
                host, _, port = a.rpartition(":")
                bad = host.startswith("127.") or host.startswith("169.254.")
                if port != str(s["addr"][1]):
                    return "%s is not on our port %d" % (a, s["addr"][1])
            if bad or not port.isdigit():
                return "unusable address " + a
        return "ok"

    def hostile(self, s):
        to = s["addr"]
        sock = self.sock
        # Too short to hold a session ID, and a bare one.
        sock.sendto(b"\x01\x02", to)
        sock.sendto(b"\x00\x00\x00\x00", to)
        # Random bytes, and random bytes of a whole number of blocks.
        sock.sendto(os.urandom(37), to)
        sock.sendto(os.urandom(4 + 64), to)
        # A session packet whose ciphertext was changed on the way.
        plain = bytes([0x0A]) + struct.pack(">H", 0) + rp.chunk(0x01, b"x")
        protected = bytearray(rp.seal(s["enc"], plain))
        protected[5] ^= 0x40
        sock.sendto(rp.scramble(s["far"], bytes(protected)) + bytes(protected), to)
        # The startup key on a session packet.
        protected = rp.seal(rp.DEFAULT_KEY, plain)
        sock.sendto(rp.scramble(s["far"], protected) + protected, to)
        keyed = lambda chunks: self.send_session(s, chunks, to)  # noqa: E731
        # Chunks for flows never opened: no signature, an unknown signature,
        # next-data without data, a truncated number, a chunk past the end.
        keyed(rp.chunk(0x10, b"\x00" + rp.vlu(900) + rp.vlu(5) + rp.vlu(1) + b"data"))
        keyed(rp.chunk(0x10, b"\x80" + rp.vlu(901) + rp.vlu(1) + rp.vlu(1) + rp.option(0x00, b"ZZ") + b"\x00" + b"x"))
        keyed(rp.chunk(0x11, b"\x00zz"))
        keyed(rp.chunk(0x10, b"\x80\xff\xff"))
        keyed(b"\x10\x00\x40\x00")
        # Acknowledgements of flows and data the client never sent.
        keyed(rp.chunk(0x51, rp.vlu(777) + rp.vlu(10) + rp.vlu(5)))
        keyed(rp.chunk(0x5E, rp.vlu(778) + rp.vlu(1)))


if __name__ == "__main__":
    Rendezvous().serve()
