#!/usr/bin/env python3
"""An RTMP application server for the NetConnection tests, on loopback.

It answers connect (echoing the client's objectEncoding, except for the
application "wrongencoding", which always answers 3), and these calls:
  add a b        -> _result a + b
  lastRequest    -> _result "<type> <hex of the previous request's payload>"
  echo ...       -> _result with the request's arguments as they came (AMF0 or
                    marker 17 and AMF3, as raw bytes)
  callBack ...   -> calls the client's back(...) with the request's arguments
                    as they came (raw bytes), with id 0
  callMe         -> calls the client's greet("hello", 42) with id 9 and its
                    missing() with id 10, then reports both answers through
                    the client's report(text)
  callBackNamed name -> calls the client's <name>("x") with id 0, then _result
                    "answered"
  malformed      -> a command of two values, then report("after malformed")
  fail           -> _error with {code: "Peer.Call.Failed", level: "error"}
  status         -> an onStatus command {code: "Peer.Notice", level: "status"}
  where          -> _result "<address>:<port>" the client reached the peer on
  connectInfo    -> _result with the connect command: its message type, its
                    transaction id, the command object's members in name
                    order ("name=value", a line each) and the extra
                    arguments
  soLog          -> _result with the shared-object event types received so far
  soHeld         -> _result with what the peer saw of the change of "b"
                    after a "statusFirst" (below): "b came after a's
                    answer", "b came before a's answer" or "no b"
                    on this connection, "1 3 10 2 ..."
  createStream   -> _result 1, then 2, 3... on the connection (the stream id)
  deleteStream   -> logged as a stream command on stream 0 (below)
  streamLog      -> _result with the commands received on streams so far, one
                    a line: "<stream id> <type> <name> <arguments after the
                    command object, as Python values, an object's members
                    in name order>", and the data messages of streams as
                    "<stream id> <type> data <values>"
  controlLog     -> _result with the SetBufferLength events (user control
                    3) received so far, "<stream id> <ms>" a line, with
                    " (chunk stream N, stream S)" when one came elsewhere
                    than on chunk stream 2 with stream id 0
  mediaLog       -> _result with the sound and picture messages received on
                    streams so far: "<stream id> <type> <count>" a line
                    (type 8, then 9, by stream id)

On a stream, "publish" is answered with onStatus NetStream.Publish.Start,
"play" with NetStream.Play.Start and "play2" with NetStream.Play.Transition
whose details are the options' streamName; a play of "switching" is
followed by five seconds of sound (50 audio messages, 0 to 4900 ms), and a
later play2 is preceded by the switch event (user control 43) at its
offset ("switching-tone": five seconds of a 440 Hz MP3 tone, and after a
play2's switch event three of an 880 Hz one from its offset on); audio and
video messages are taken and dropped. A play of a name
starting with "recorded" is preceded by the user control event 4 (the
stream is recorded) and followed by twenty seconds of sound ("recorded-data"
also brings onMetaData at 0 and at 1000 ms an onCuePoint whose name is
"onMetaData"; "recorded-data-reserved" before them data messages named
"appendBytes" and "APPENDBYTESACTION" and one "many" of seventy values; "recorded-data-held" also, behind them, the switch event
44 at 1000 ms and the stream again from then on; "recorded-avc" also twenty seconds of H.264 with B-pictures
from ffmpeg, a key picture a second), a play of "marked" two bursts of
sound 3.5 s apart with the marks 31 and 32 (user control) over the middle
3 s between them, a play of
"live" by five as "switching" is, and so of "access-<audio>-<video>",
behind a "|RtmpSampleAccess" data message with those two booleans
("access-none": without one); a play of "calling" is followed by three
calls of the client's methods on the stream ("greet" with id 5 and two
arguments, "absent" with id 6, "greet" with id 0), whose answers are
logged as "<stream id> <type> _result|_error <id> <values>"; "pause" and "pauseRaw" are answered with
NetStream.Pause.Notify or Unpause.Notify (as nginx does); a play2 of the
streamName "unanswered" gets no answer. The application "seekable"
announces the in-buffer seek capability (0x40) in its connect answer.
Live sound (a 440 Hz tone): a play of "live-burst" gets four seconds of
22050 Hz PCM at once and then 100 ms messages at their pace from 4000 to
11900 ms; "live-short" 50 ms at 1000 ms and, 0.3 s later, the empty message
that ends the sound; "live-switch" two seconds of MP3 and then three of
Nellymoser (22050 Hz), at their pace (ffmpeg codes them); "live-speex"
three seconds of Speex at their pace, the 41st to 43rd message left out;
"live-gap" sound to 1 s and again from 2.5 s to 3.5 s; "live-formats" 22050
Hz mono to 1 s with messages of a header byte alone between, then 44100 Hz
stereo to 2.5 s; "live-resumed" sound to 0.5 s, the empty message and sound
again to 2 s; "live-steady" five seconds of sound; "live-aac" MP3 to 1.5 s, AAC to 3 s
and MP3 again to 4 s. All of them at their
pace, and sent on whatever the player asks meanwhile (a pause too).
"live-speex-loss" the Speex sound of "live-speex" at once, with the 91st to
100th message left out as well; "live-speex-short" its first 40 ms at their
pace and nothing after (no empty message); "live-stop" three 50 ms messages
at once and nothing after (no empty message); "live-speex-nelly" 1.5 s of it and
then 1.5 s of Nellymoser (16000 Hz) at their pace; "live-speex-dtx" three
seconds of Speex with silence suppression (voice activity detection and
discontinuous transmission) at their pace, of a tone heard from 0.4 s to 1 s
of each second: the quiet blocks are the encoder's smallest frames;
"unstarted" gets a second of sound before its NetStream.Play.Start, which
comes 1.5 s later;
"live-alaw-jitter" and "live-ulaw-jitter" three seconds of G.711 (8000 Hz) in
20 ms messages at their pace, the 41st left out, the 61st and 62nd
swapped, the 81st sent twice and the 101st 50 ms late;
"live-speex-spurts" two 0.6 s spurts of Speex at their pace, each ended
by the empty message, the second 3 s after the first ended.
Stream begin and end events (user control 0, 1 and 2): a play of a name
starting with "ending" or "drying" is preceded by the stream begin event
and followed by one second of sound and the end event 1 ("ending") or 2
("drying"); a play of "restarting" gets three seconds of sound (0 to
2900 ms), the stream begin event and two more seconds from 60000 ms (no
end event); "pause" false on a stream that plays a name ending in
"resuming" is preceded by the stream begin event and followed by a
second of sound from the time it names.
With QEL_PEER_SLOW_RATE=N in the environment the peer listens
with a small receive buffer and, once a connection is connected, reads at
most N bytes a second, like a peer behind a slow link.

Remote shared objects (messages 19, and 16 behind a 0 byte): each named
object starts with the slots greeting = "hello", count = 1 and locked =
"server". "use" is answered with use success, clear and every slot as a
change; a request change is confirmed by success, except for "locked",
whose server value comes back as a change; a request remove deletes the
slot and is confirmed by success. Every other connection that uses the
object (and has not released it) hears a confirmed change as a change and
a removal as a remove, in a message of its own. Handler calls ("send") the peer knows:
  push           -> change pushed = "from server", remove greeting
  echo ...       -> onEcho with the same arguments
  order          -> one message: onEcho("first"), a change greeting =
                    "after the call", a status {Peer.Order, status},
                    onEcho("last")
  hostile        -> one message with a change whose value nests 100,000
                    strict arrays (AMF3 arrays on an AMF3 connection), a long string claiming 2^31 bytes, a
                    name past the event's end, a send whose handler name is
                    a number, a send of onEcho with 100 values, a change of
                    greeting = "kept" and an event claiming 2^32-1 bytes;
                    two messages cut inside their header; then
                    onEcho("after hostile")
  garbage        -> messages with an unknown event type, a truncated change,
                    an event longer than its message, an AMF3 message on an
                    AMF0 connection and a message for an unknown object, one
                    status event {Peer.SharedObject.Notice, status}, then
                    onEcho("after garbage")
  Close          -> a call of the reserved "Close", then onEcho("after Close")
  statusFirst    -> the next change of "a" is answered by a status event
                    {Peer.Held, status} at once and by its success only
                    half a second later
  drop           -> the peer closes the connection
Usage: rtmp_app_peer.py PORTFILE [BIND_ADDRESS [ADDRESS:PORT...]]
(listens on a free port of BIND_ADDRESS, 127.0.0.1 by default, and writes
it to PORTFILE; also on each ADDRESS:PORT given)
"""
import os
import socket
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402

import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import amf0  # noqa: E402


SHARED = {}
# Per object name: the connections using it, {Conn: (message type, flags)}.
USERS = {}
# Held while a message of a shared object is taken and answered, so that
# an answer and the changes other connections send are in order.
SHARED_LOCK = threading.RLock()
SLOW_RATE = int(os.environ.get("QEL_PEER_SLOW_RATE", "0"))


def _utf(s):
    b = s.encode("utf-8")
    return struct.pack(">H", len(b)) + b


def _read_utf(b, at):
    n = int.from_bytes(b[at:at + 2], "big")
    return b[at + 2:at + 2 + n].decode("utf-8", "replace"), at + 2 + n


def so_event(t, body=b""):
    return bytes([t]) + struct.pack(">I", len(body)) + body


def so_events(data, at):
    while at + 5 <= len(data):
        t = data[at]
        n = int.from_bytes(data[at + 1:at + 5], "big")
        at += 5
        yield t, data[at:at + n]
        at += n



def shown(a):
    """A logged value; an object's members in name order (senders order them
    as they like)."""
    if isinstance(a, dict):
        return "{" + ", ".join("%r: %s" % (k, shown(a[k])) for k in sorted(a)) + "}"
    return repr(a)

_avc_tags = None


def avc_tags():
    """The tags of twenty seconds of H.264 (10 pictures a second, a key
    picture every tenth, two B-pictures between references) that ffmpeg
    makes: (type, time, body), the sequence header first."""
    global _avc_tags
    if _avc_tags is None:
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "avc.flv")
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10", "-t", "20", "-c:v", "libx264", "-preset", "veryfast",
                            "-bf", "2", "-g", "10", "-pix_fmt", "yuv420p", path], check=True)
            data = open(path, "rb").read()
        tags, at = [], 9 + 4
        while at + 11 <= len(data):
            t, size = data[at], int.from_bytes(data[at + 1:at + 4], "big")
            ts = int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
            tags.append((t, ts, data[at + 11:at + 11 + size]))
            at += 11 + size + 4
        _avc_tags = tags
    return _avc_tags


def ffmpeg_audio_tags(codec_args, seconds, source="sine=frequency=440:sample_rate=44100"):
    """The audio tags (time, body) of a 440 Hz tone (or another lavfi
    source) that ffmpeg codes into FLV with the given codec arguments."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "a.flv")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        source, "-t", str(seconds)] + codec_args + [path],
                       check=True)
        data = open(path, "rb").read()
    tags, at = [], 9 + 4
    while at + 11 <= len(data):
        t, size = data[at], int.from_bytes(data[at + 1:at + 4], "big")
        ts = int.from_bytes(data[at + 4:at + 7], "big") | data[at + 7] << 24
        if t == 8:
            tags.append((ts, data[at + 11:at + 11 + size]))
        at += 11 + size + 4
    return tags


def tone_pcm(first_ms, ms):
    """22050 Hz 16-bit mono PCM of a 440 Hz tone (header 0x3A)."""
    frames = ms * 2205 // 100
    start = first_ms * 2205 // 100
    import math
    return b"\x3a" + b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * (start + i) / 22050)))
                              for i in range(frames))


def live_audio(conn, sid, name):
    """The live sound plays (see the module's text)."""
    start = time.monotonic()

    def paced(ts, body, at_ms):
        wait = start + at_ms / 1000 - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        conn.send(8, body, csid=6, sid=sid, ts=ts)

    if name == "live-burst":
        for i in range(40):
            conn.send(8, tone_pcm(i * 100, 100), csid=6, sid=sid, ts=i * 100)
        for i in range(40, 120):
            paced(i * 100, tone_pcm(i * 100, 100), (i - 40) * 100)
    elif name == "live-short":
        conn.send(8, tone_pcm(1000, 50), csid=6, sid=sid, ts=1000)
        time.sleep(0.3)
        conn.send(8, b"", csid=6, sid=sid, ts=1050)
    elif name == "live-switch":
        tags = ffmpeg_audio_tags(["-c:a", "libmp3lame", "-ar", "44100", "-b:a", "64k"], 2)
        tags = [(ts, body) for ts, body in tags if ts < 2000]
        tags += [(2000 + ts, body) for ts, body in
                 ffmpeg_audio_tags(["-c:a", "nellymoser", "-ar", "22050", "-ac", "1"], 3)]
        for ts, body in tags:
            paced(ts, body, ts)
    elif name == "live-steady":
        for i in range(50):
            paced(i * 100, tone_pcm(i * 100, 100), i * 100)
    elif name == "live-aac":
        mp3 = ffmpeg_audio_tags(["-c:a", "libmp3lame", "-ar", "44100", "-b:a", "64k"], 2)
        aac = ffmpeg_audio_tags(["-c:a", "aac", "-ar", "44100"], 2)
        tags = [(ts, body) for ts, body in mp3 if ts < 1500]
        tags += [(1500 + ts, body) for ts, body in aac if ts < 1500 or body[1] == 0]
        tags += [(3000 + ts, body) for ts, body in mp3 if ts < 1000]
        for ts, body in tags:
            paced(ts, body, ts)
    elif name == "live-gap":
        for i in range(10):
            paced(i * 100, tone_pcm(i * 100, 100), i * 100)
        for i in range(25, 35):
            paced(i * 100, tone_pcm(i * 100, 100), i * 100)
    elif name == "live-formats":
        # 22050 Hz mono, then 44100 Hz stereo PCM (header 0x3F) from 1 s,
        # with messages of a header byte alone between them.
        for i in range(10):
            paced(i * 100, tone_pcm(i * 100, 100), i * 100)
            paced(i * 100 + 50, b"\x3a", i * 100 + 50)
        for i in range(10, 25):
            mono = tone_pcm(i * 100, 100)[1:]
            frames = [mono[k:k + 2] for k in range(0, len(mono), 2)]
            stereo = b"".join(f + f + f + f for f in frames)
            paced(i * 100, b"\x3f" + stereo, i * 100)
    elif name == "live-resumed":
        # Sound to 500 ms, the empty message that ends it, and sound again
        # from 500 ms on.
        for i in range(5):
            paced(i * 100, tone_pcm(i * 100, 100), i * 100)
        paced(500, b"", 500)
        for i in range(5, 20):
            paced(i * 100, tone_pcm(i * 100, 100), i * 100)
    elif name == "live-stop":
        for i in range(3):
            conn.send(8, tone_pcm(i * 50, 50), csid=6, sid=sid, ts=i * 50)
    elif name == "live-speex-short":
        for ts, body in ffmpeg_audio_tags(["-c:a", "libspeex", "-ar", "16000", "-ac", "1"], 1):
            if ts < 40:
                paced(ts, body, ts)
    elif name == "live-speex-nelly":
        tags = [(ts, body) for ts, body in ffmpeg_audio_tags(["-c:a", "libspeex", "-ar", "16000", "-ac", "1"], 2)
                if ts < 1500]
        tags += [(1500 + ts, body) for ts, body in
                 ffmpeg_audio_tags(["-c:a", "nellymoser", "-ar", "16000", "-ac", "1"], 2) if ts < 1500]
        for ts, body in tags:
            paced(ts, body, ts)
    elif name == "live-speex-spurts":
        spurt = [(ts, body) for ts, body in ffmpeg_audio_tags(["-c:a", "libspeex", "-ar", "16000", "-ac", "1"], 1)
                 if ts < 600]
        # (The spurt's own start must not be named "start": paced reads
        # that name as the stream's start on the monotonic clock.)
        for begin in (0, 3600):
            for ts, body in spurt:
                paced(begin + ts, body, begin + ts)
            paced(begin + 600, b"", begin + 600)
    elif name in ("live-alaw-jitter", "live-ulaw-jitter"):
        # Three seconds of G.711 in 20 ms messages at their pace, with the
        # network's faults: the 41st message lost, the 61st and 62nd
        # swapped, the 81st sent twice and the 101st sent 50 ms late.
        codec = "pcm_alaw" if name == "live-alaw-jitter" else "pcm_mulaw"
        tags = ffmpeg_audio_tags(["-af", "asetnsamples=n=160", "-c:a", codec, "-ar", "8000", "-ac", "1"], 3,
                                 "sine=frequency=440:sample_rate=8000")
        sends = []
        for k, (ts, body) in enumerate(tags):
            if k == 40:
                continue
            at = ts
            if k == 60:
                at = ts + 20
            elif k == 61:
                at = ts - 20
            elif k == 100:
                at = ts + 50
            sends.append((at, k, ts, body))
            if k == 80:
                sends.append((at, k, ts, body))
        for at, _, ts, body in sorted(sends, key=lambda s: s[0]):
            paced(ts, body, at)
    elif name == "live-speex-dtx":
        gated = "sine=frequency=440:sample_rate=44100,volume=volume=0:enable='lt(mod(t\\,1)\\,0.4)'"
        for ts, body in ffmpeg_audio_tags(["-c:a", "libspeex", "-ar", "16000", "-ac", "1", "-vad", "1", "-dtx", "1"],
                                          3, gated):
            paced(ts, body, ts)
    elif name in ("live-speex", "live-speex-loss"):
        tags = ffmpeg_audio_tags(["-c:a", "libspeex", "-ar", "16000", "-ac", "1"], 3)
        lost = (40, 41, 42) if name == "live-speex" else tuple(range(40, 43)) + tuple(range(90, 100))
        for k, (ts, body) in enumerate(tags):
            if k in lost:
                continue
            if name == "live-speex":
                paced(ts, body, ts)
            else:
                conn.send(8, body, csid=6, sid=sid, ts=ts)


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.last_span = 0.0
        self.status_first = False
        self.a_answered = False
        self.held_b = ""
        self.in_chunk = 128
        self.out_chunk = 128
        self.streams = {}
        self.encoding = 0
        self.last = None
        self.pending = {}
        self.so_log = []
        self.stream_log = []
        self.control_log = []
        self.last_csid = 0
        self.media = {}
        self.streams_made = 0
        self.connect_text = ""
        self.switching = False
        self.switching_tone = None  # the 880 Hz tone's tags of "switching-tone"
        self.played = {}
        self.slow = False
        # Other connections' threads send the changes of shared objects.
        self.send_lock = threading.Lock()

    def read(self, n):
        while len(self.buf) < n:
            if self.slow:
                # A slow link: a piece at a time, at SLOW_RATE.
                time.sleep(2048 / SLOW_RATE)
                d = self.sock.recv(2048)
            else:
                d = self.sock.recv(65536)
            if not d:
                raise EOFError
            self.buf += d
        b, self.buf = self.buf[:n], self.buf[n:]
        return b

    def handshake(self):
        c0 = self.read(1)
        c1 = self.read(1536)
        self.sock.sendall(b"\x03" + bytes(1536) + c1)
        self.read(1536)
        return c0

    def message(self):
        while True:
            b0 = self.read(1)[0]
            fmt, csid = b0 >> 6, b0 & 63
            if csid == 0:
                csid = self.read(1)[0] + 64
            elif csid == 1:
                x = self.read(2)
                csid = x[0] + x[1] * 256 + 64
            st = self.streams.setdefault(csid, {"ts": 0, "len": 0, "type": 0, "sid": 0, "data": b"", "delta": 0})
            if fmt <= 2:
                h = self.read([11, 7, 3][fmt])
                t = int.from_bytes(h[0:3], "big")
                if fmt <= 1:
                    st["len"] = int.from_bytes(h[3:6], "big")
                    st["type"] = h[6]
                if fmt == 0:
                    st["sid"] = int.from_bytes(h[7:11], "little")
                st["ext"] = t == 0xFFFFFF
                if st["ext"]:
                    self.read(4)
            elif st.get("ext"):
                self.read(4)
            n = min(self.in_chunk, st["len"] - len(st["data"]))
            if not st["data"]:
                st["first"] = time.monotonic()
            st["data"] += self.read(n)
            if len(st["data"]) >= st["len"]:
                data, st["data"] = st["data"], b""
                self.last_csid = csid
                # How long the message took to arrive, first chunk to last.
                self.last_span = time.monotonic() - st["first"]
                if st["type"] == 1:
                    self.in_chunk = struct.unpack(">I", data[:4])[0]
                    continue
                return st["type"], st["sid"], data

    def send(self, type_, payload, csid=3, sid=0, ts=0):
        header = bytes([csid]) + ts.to_bytes(3, "big") + len(payload).to_bytes(3, "big") + bytes([type_]) + \
            sid.to_bytes(4, "little")
        out = header
        for i in range(0, max(len(payload), 1), self.out_chunk):
            if i:
                out += bytes([0xC0 | csid])
            out += payload[i:i + self.out_chunk]
        with self.send_lock:
            self.sock.sendall(out)

    def command(self, values, type_=20):
        body = b"".join(amf0.encode(v) for v in values)
        if type_ == 17:
            body = b"\x00" + body
        self.send(type_, body)

    def run(self):
        self.handshake()
        self.send(5, struct.pack(">I", 2500000), csid=2)
        self.send(6, struct.pack(">IB", 2500000, 2), csid=2)
        self.send(1, struct.pack(">I", 4096), csid=2)
        self.out_chunk = 4096
        while True:
            type_, sid, data = self.message()
            if type_ in (16, 19):
                self.shared_object(type_, data)
                continue
            if type_ in (15, 18) and sid != 0:
                self.stream_data(type_, sid, data)
                continue
            if type_ in (8, 9) and sid != 0:
                self.media[(sid, type_)] = self.media.get((sid, type_), 0) + 1
                continue
            if type_ == 4 and len(data) >= 10 and data[:2] == b"\x00\x03":
                # SetBufferLength, logged with the stream it names.
                where = "" if (self.last_csid, sid) == (2, 0) else " (chunk stream %d, stream %d)" % (
                    self.last_csid, sid)
                self.control_log.append("%d %d%s" % (
                    struct.unpack(">I", data[2:6])[0], struct.unpack(">I", data[6:10])[0], where))
                continue
            if type_ not in (17, 20):
                continue
            at = 1 if type_ == 17 else 0
            r = amf0.Reader(data, at)
            try:
                name = r.value()
                tid = r.value()
                third = r.value()
            except Exception:
                continue
            rest = data[r.at:]
            if sid != 0 and name in ("_result", "_error"):
                # A client's answer to the peer's call on a stream.
                try:
                    values = [third] + amf0.Reader(rest).values()
                except Exception:
                    values = ["(unreadable)"]
                self.stream_log.append("%d %d %s %s %s" % (sid, type_, name, shown(tid),
                                                           " ".join(shown(a) for a in values)))
                continue
            if sid != 0:
                self.stream_command(type_, sid, name, rest)
                continue
            self.handle(type_, name, int(tid), rest, data)

    def stream_data(self, type_, sid, data):
        """A stream's data message (what NetStream.send sends), logged as
        "<stream id> <type> data <values>"; type 15 starts with a zero byte."""
        lead = ""
        if type_ == 15:
            lead = "" if data[:1] == b"\x00" else "(no leading zero) "
            data = data[1:]
        try:
            values = amf0.Reader(data).values()
        except Exception:
            values = ["(unreadable)"]
        self.stream_log.append("%d %d data %s%s" % (sid, type_, lead, " ".join(shown(a) for a in values)))

    def stream_command(self, type_, sid, name, rest):
        try:
            args = amf0.Reader(rest).values()
        except Exception:
            args = ["(unreadable)"]
        self.stream_log.append("%d %d %s %s" % (sid, type_, name, " ".join(shown(a) for a in args)))
        answer = {"publish": "NetStream.Publish.Start", "play": "NetStream.Play.Start",
                  "play2": "NetStream.Play.Transition"}.get(name)
        if name in ("pause", "pauseRaw") and args and isinstance(args[0], bool):
            answer = "NetStream.Pause.Notify" if args[0] else "NetStream.Unpause.Notify"
        if name == "play2" and args and isinstance(args[0], dict) and args[0].get("streamName") == "unanswered":
            answer = None
        if name == "play" and args and args[0] == "unstarted":
            # A second of sound before the answer, which comes 1.5 s later.
            for i in range(10):
                self.send(8, b"\x30" + bytes(551), csid=6, sid=sid, ts=i * 100)
            time.sleep(1.5)
        recorded = name == "play" and args and isinstance(args[0], str) and args[0].startswith("recorded")
        if name == "play" and args and isinstance(args[0], str):
            self.played[sid] = args[0]
        ending = 0
        if name == "play" and args and isinstance(args[0], str):
            ending = 1 if args[0].startswith("ending") or args[0] == "restarting" else 2 if args[0].startswith("drying") else 0
        if ending or (name == "pause" and args and args[0] is False and self.played.get(sid, "").endswith("resuming")):
            self.send(4, struct.pack(">HI", 0, sid), csid=2)
        if recorded:
            self.send(4, struct.pack(">HI", 4, sid), csid=2)
        after_stop = name == "play" and args and args[0] == "after-stop"
        if after_stop:
            # The stream played before ends first, as a server tells it.
            body = b"".join(amf0.encode(v) for v in ["onStatus", 0.0, None,
                                                    {"level": "status", "code": "NetStream.Play.Stop"}])
            self.send(type_, (b"\x00" if type_ == 17 else b"") + body, csid=5, sid=sid)
        if answer:
            info = {"level": "status", "code": answer}
            if name == "play2" and args and isinstance(args[0], dict) and "streamName" in args[0]:
                info["details"] = args[0]["streamName"]
            body = b"".join(amf0.encode(v) for v in ["onStatus", 0.0, None, info])
            if type_ == 17:
                body = b"\x00" + body
            if name == "play2" and self.switching and args and isinstance(args[0], dict):
                # The switch point: what the client buffered from then on goes.
                at = int(float(args[0].get("offset") or 0) * 1000)
                self.send(4, struct.pack(">HII", 43, sid, at), csid=2)
            self.send(type_, body, csid=5, sid=sid)
            if name == "play2" and self.switching_tone and args and isinstance(args[0], dict):
                # "switching-tone": the new stream, an 880 Hz tone, from the switch on.
                for ts, tag in self.switching_tone:
                    self.send(8, tag, csid=6, sid=sid, ts=at + ts)
            if name == "play" and args and args[0] == "switching-tone":
                # Five seconds of a 440 Hz tone in MP3, all at once; a play2
                # then switches as for "switching".
                self.switching = True
                self.switching_tone = ffmpeg_audio_tags(["-c:a", "libmp3lame", "-ar", "44100", "-b:a", "128k"], 3,
                                                        "sine=frequency=880:sample_rate=44100")
                for ts, tag in ffmpeg_audio_tags(["-c:a", "libmp3lame", "-ar", "44100", "-b:a", "128k"], 5):
                    self.send(8, tag, csid=6, sid=sid, ts=ts)
            access = name == "play" and args and isinstance(args[0], str) and args[0].startswith("access-")
            if access and args[0] != "access-none":
                # "access-<audio>-<video>": the sample access granted, then
                # live sound as "live".
                flags = [part == "true" for part in args[0].split("-")[1:3]]
                self.send(18, b"".join(amf0.encode(v) for v in ["|RtmpSampleAccess"] + flags), csid=7, sid=sid)
            if name == "play" and args and (args[0] == "switching" or args[0] == "live" or recorded or access or
                                            after_stop):
                # Five seconds of silence (5.5 kHz 8-bit PCM) in tenths, twenty
                # for a recorded stream.
                self.switching = self.switching or args[0] == "switching"
                if args[0] == "recorded-avc":
                    for t, ts, body in avc_tags():
                        self.send(t, body, csid=7 if t == 18 else 8, sid=sid, ts=ts)
                data = [(0, ["onMetaData", {"duration": 20.0}]),
                        (1000, ["onCuePoint", {"name": "onMetaData", "time": 1.0}])]
                if args[0] == "recorded-data-reserved":
                    # Data messages named as the stream's own methods (in
                    # any case), and one of seventy values, before the rest.
                    data = [(0, ["appendBytes", 1.0]), (0, ["APPENDBYTESACTION", "reset"]),
                            (0, ["many"] + [float(i) for i in range(69)])] + data
                if args[0].startswith("recorded-data"):
                    # Metadata at 0 and a cue point that names it at 1000 ms.
                    for ts, values in data:
                        self.send(18, b"".join(amf0.encode(v) for v in values), csid=7, sid=sid, ts=ts)
                for i in range(200 if recorded else 50):
                    self.send(8, b"\x30" + bytes(551), csid=6, sid=sid, ts=i * 100)
                if args[0] == "recorded-data-held":
                    # The switch that ends a sequence (44) at 1000 ms, a step
                    # held there, and the stream again from that time on.
                    self.send(4, struct.pack(">HII", 44, sid, 1000), csid=2)
                    ts, values = data[1]
                    self.send(18, b"".join(amf0.encode(v) for v in values), csid=7, sid=sid, ts=ts)
                    for i in range(10, 200):
                        self.send(8, b"\x30" + bytes(551), csid=6, sid=sid, ts=i * 100)
            if name == "play" and args and isinstance(args[0], str) and args[0].startswith("live-"):
                live_audio(self, sid, args[0])
            if name == "play" and args and args[0] == "calling":
                # Calls of the client's methods on the stream: answered (5),
                # of a method it lacks (6), and without a transaction id.
                for values in (["greet", 5.0, None, "hello", 2.0], ["absent", 6.0, None], ["greet", 0.0, None, "quiet"]):
                    body = b"".join(amf0.encode(v) for v in values)
                    self.send(type_, (b"\x00" if type_ == 17 else b"") + body, csid=5, sid=sid)
            if name == "play" and args and args[0] == "marked":
                # A second of sound in two halves 3.5 s apart, the server's
                # marks 31 and 32 from 0.25 s to 3.25 s between them: half a
                # second counts, where the whole gap would without the marks.
                for k, pause in enumerate((0.25, 3.0, 0.25, None)):
                    if k in (0, 3):
                        for i in range(5):
                            self.send(8, b"\x30" + bytes(551), csid=6, sid=sid, ts=(k * 5 + i) * 100)
                    if k in (1, 2):
                        self.send(4, struct.pack(">HI", 30 + k, sid), csid=2)
                    if pause:
                        time.sleep(pause)
            if ending:
                tenths = [(0, 30), (600, 20)] if args[0] == "restarting" else [(0, 10)]
                for k, (first, n) in enumerate(tenths):
                    if k:
                        self.send(4, struct.pack(">HI", 0, sid), csid=2)
                    for i in range(n):
                        self.send(8, b"\x30" + bytes(551), csid=6, sid=sid, ts=(first + i) * 100)
                if args[0] != "restarting":
                    self.send(4, struct.pack(">HI", ending, sid), csid=2)
            if name == "pause" and args and args[0] is False and self.played.get(sid, "").endswith("resuming"):
                at = int(args[1]) if len(args) > 1 and isinstance(args[1], float) else 0
                for i in range(10):
                    self.send(8, b"\x30" + bytes(551), csid=6, sid=sid, ts=at + i * 100)

    def handle(self, type_, name, tid, rest, data):
        args = amf0.Reader(rest).values()
        if name == "connect":
            values = amf0.Reader(data).values()
            info = values[2]
            lines = ["type %d id %r" % (type_, values[1])]
            lines += ["%s=%r" % (k, info[k]) for k in sorted(info)]
            lines += ["argument %r" % a for a in values[3:]]
            self.connect_text = "\n".join(lines)
            self.encoding = int(info.get("objectEncoding", 0))
            answer = 3 if info.get("app") == "wrongencoding" else self.encoding
            capabilities = 95.0 if info.get("app") == "seekable" else 31.0
            self.command(["_result", tid, {"fmsVer": "PEER/1,0", "capabilities": capabilities},
                          {"level": "status", "code": "NetConnection.Connect.Success",
                           "description": "Connection succeeded.", "objectEncoding": float(answer)}])
            self.slow = SLOW_RATE > 0
            return
        if name == "createStream":
            self.streams_made += 1
            self.command(["_result", tid, None, float(self.streams_made)], type_)
            return
        if name == "deleteStream":
            self.stream_command(type_, 0, name, rest)
            return
        if name == "mediaLog":
            lines = ["%d %d %d" % (k[0], k[1], self.media[k]) for k in sorted(self.media)]
            self.command(["_result", tid, None, "\n".join(lines)], type_)
            return
        if name == "streamLog":
            self.command(["_result", tid, None, "\n".join(self.stream_log)], type_)
            return
        if name == "controlLog":
            self.command(["_result", tid, None, "\n".join(self.control_log)], type_)
            return
        if name in ("_result", "_error") and tid in (9, 10):
            vals = amf0.Reader(rest).values()
            v = vals[0] if vals else amf0.UNDEFINED
            if isinstance(v, dict):
                v = "%s %s" % (v.get("code"), v.get("level"))
            self.pending[tid] = "%s %d %s" % (name, tid, v)
            if len(self.pending) == 2:
                for k in (9, 10):
                    self.command(["report", 0, None, self.pending[k]])
                self.pending = {}
            return
        previous = self.last
        self.last = "%d %s" % (type_, data.hex(" ").upper())
        if name == "add":
            nums = [a for a in args if isinstance(a, float)]
            if len(nums) < 2:
                nums = self.amf3_numbers(rest)
            self.command(["_result", tid, None, sum(nums)], type_)
        elif name == "where":
            address, port = self.sock.getsockname()[:2]
            self.command(["_result", tid, None, "%s:%d" % (address, port)], type_)
        elif name == "connectInfo":
            self.command(["_result", tid, None, self.connect_text], type_)
        elif name == "soLog":
            self.command(["_result", tid, None, " ".join(self.so_log)], type_)
        elif name == "soHeld":
            self.command(["_result", tid, None, self.held_b or "no b"], type_)
        elif name == "lastRequest":
            self.command(["_result", tid, None, previous], type_)
        elif name == "echo":
            self.command(["_result", tid, None, amf0.Raw(rest)], type_)
        elif name == "callBack":
            body = b"".join(amf0.encode(v) for v in ["back", 0.0, None]) + rest
            self.send(type_, (b"\x00" if type_ == 17 else b"") + body)
        elif name == "callMe":
            self.command(["greet", 9, None, "hello", 42.0], type_)
            self.command(["missing", 10, None], type_)
        elif name == "callBackNamed":
            # The client's <name>("x") from the server, then the answer.
            if args and isinstance(args[0], str):
                self.command([args[0], 0, None, "x"], type_)
            self.command(["_result", tid, None, "answered"], type_)
        elif name == "malformed":
            self.command(["report", 0])
            self.command(["report", 0, None, "after malformed"])
        elif name == "fail":
            self.command(["_error", tid, None, {"code": "Peer.Call.Failed", "level": "error"}], type_)
        elif name == "status":
            self.command(["onStatus", 0, None, {"code": "Peer.Notice", "level": "status"}], type_)

    def so_message(self, type_, name, version, flags, events, extra=0):
        head = (b"\x00" if type_ == 16 else b"") + _utf(name) + struct.pack(">III", version, flags, extra)
        self.send(type_, head + b"".join(events))

    def shared_object(self, type_, data):
        at = 1 if type_ == 16 else 0
        name, at = _read_utf(data, at)
        if at + 12 > len(data):
            return
        version, flags, _ = struct.unpack(">III", data[at:at + 12])
        at += 12
        base = name.split("?")[0]
        flags &= 10
        with SHARED_LOCK:
            self.shared_object_events(type_, data, at, base, flags)

    def shared_object_events(self, type_, data, at, base, flags):
        so = SHARED.setdefault(base, {"version": 1, "slots": {
            "greeting": amf0.encode("hello"), "count": amf0.encode(1.0), "locked": amf0.encode("server")}})
        out = []
        joined = False
        for t, body in so_events(data, at):
            self.so_log.append(str(t))
            if t == 1:
                joined = True
                out += [so_event(11), so_event(8)] + [so_event(4, _utf(k) + v) for k, v in so["slots"].items()]
            elif t == 2:
                USERS.get(base, {}).pop(self, None)
            elif t == 3:
                k, j = _read_utf(body, 0)
                if k == "b" and self.status_first and not self.held_b:
                    self.held_b = "b came after a's answer" if self.a_answered else "b came before a's answer"
                if k == "a" and self.status_first:
                    so["slots"][k] = body[j:]
                    so["version"] += 1
                    out.append(so_event(7, _utf("Peer.Held") + _utf("status")))
                    version = so["version"]

                    def answer():
                        self.a_answered = True
                        self.so_message(type_, base, version, flags, [so_event(5, _utf("a"))])
                    threading.Timer(0.5, answer).start()
                elif k == "locked":
                    out.append(so_event(4, _utf(k) + so["slots"][k]))
                else:
                    so["slots"][k] = body[j:]
                    so["version"] += 1
                    out.append(so_event(5, _utf(k)))
                    self.tell_others(base, so["version"], so_event(4, _utf(k) + body[j:]))
            elif t == 10:
                k, _ = _read_utf(body, 0)
                so["slots"].pop(k, None)
                so["version"] += 1
                out.append(so_event(5, _utf(k)))
                self.tell_others(base, so["version"], so_event(9, _utf(k)))
            elif t == 6:
                r = amf0.Reader(body)
                handler = r.value()
                rest = body[r.at:]
                if handler == "push":
                    so["slots"]["pushed"] = amf0.encode("from server")
                    so["slots"].pop("greeting", None)
                    out += [so_event(4, _utf("pushed") + amf0.encode("from server")), so_event(9, _utf("greeting"))]
                elif handler == "echo":
                    out.append(so_event(6, amf0.encode("onEcho") + rest))
                elif handler == "garbage":
                    v = so["version"]
                    self.so_message(type_, base, v, flags, [so_event(42, b"xyz"), so_event(4, b"\x00\x09cou")])
                    self.so_message(type_, base, v, flags, [so_event(4, _utf("count") + b"\x00\x40"),
                                                            so_event(7, b"\x00\x05Peer")])
                    self.so_message(type_, base, v, flags, [bytes([4]) + struct.pack(">I", 1000) + _utf("count")])
                    if type_ == 19:
                        self.so_message(16, base, v, flags, [so_event(8)])
                    self.so_message(type_, "nobody", v, flags, [so_event(8)])
                    self.so_message(type_, base, v, flags, [so_event(5, b"\x00")])
                    self.send(type_, b"\x00\x04ro")
                    out += [so_event(7, _utf("Peer.SharedObject.Notice") + _utf("status")),
                            so_event(6, amf0.encode("onEcho") + amf0.encode("after garbage"))]
                elif handler == "order":
                    so["slots"]["greeting"] = amf0.encode("after the call")
                    out += [so_event(6, amf0.encode("onEcho") + amf0.encode("first")),
                            so_event(4, _utf("greeting") + amf0.encode("after the call")),
                            so_event(7, _utf("Peer.Order") + _utf("status")),
                            so_event(6, amf0.encode("onEcho") + amf0.encode("last"))]
                elif handler == "hostile":
                    v = so["version"]
                    deep = b"\x0a\x00\x00\x00\x01" * 100000 + b"\x05"
                    if type_ == 16:
                        # AMF3 arrays of one element each, behind the AMF3 marker.
                        deep = b"\x11" + b"\x09\x03\x01" * 100000 + b"\x01"
                    self.so_message(type_, base, v, flags, [
                        so_event(4, _utf("deep") + deep),
                        so_event(4, _utf("long") + b"\x0c\x7f\xff\xff\xff" + b"abc"),
                        so_event(4, b"\xff\xffab"),
                        so_event(6, amf0.encode(5.0) + amf0.encode("x")),
                        so_event(6, amf0.encode("onEcho") + amf0.encode("many") * 100),
                        so_event(4, _utf("greeting") + amf0.encode("kept")),
                        bytes([9]) + struct.pack(">I", 0xFFFFFFFF)])
                    self.send(type_, b"\x00")
                    self.send(type_, _utf(base) + b"\x00\x00")
                    out.append(so_event(6, amf0.encode("onEcho") + amf0.encode("after hostile")))
                elif handler == "drop":
                    raise EOFError
                elif handler == "statusFirst":
                    self.status_first = True
                elif handler == "Close":
                    out += [so_event(6, amf0.encode("Close")),
                            so_event(6, amf0.encode("onEcho") + amf0.encode("after Close"))]
        if out:
            self.so_message(type_, base, so["version"], flags, out)
        # Others' changes reach a connection only after its use success.
        if joined:
            USERS.setdefault(base, {})[self] = (type_, flags)

    def tell_others(self, base, version, event):
        with SHARED_LOCK:
            others = [(c, u) for c, u in USERS.get(base, {}).items() if c is not self]
        for c, (type_, flags) in others:
            try:
                c.so_message(type_, base, version, flags, [event])
            except OSError:
                pass

    def leave(self):
        with SHARED_LOCK:
            for users in USERS.values():
                users.pop(self, None)

    @staticmethod
    def amf3_numbers(rest):
        # 0x11 then an AMF3 integer (4, U29) or double (5).
        out, i = [], 0
        while i < len(rest) and rest[i] == 0x11:
            m = rest[i + 1]
            if m == 4:
                v, i = amf0.read_u29(rest, i + 2)
                out.append(float(v))
            elif m == 5:
                out.append(struct.unpack(">d", rest[i + 2:i + 10])[0])
                i += 10
            else:
                break
        return out


def serve(conn):
    c = Conn(conn)
    try:
        c.run()
    except (EOFError, OSError):
        pass
    finally:
        c.leave()
        conn.close()


def listen(address, port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if SLOW_RATE:
        # Accepted connections take it: the window stays small.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.bind((address, port))
    s.listen(8)
    return s


def accept_loop(s):
    while True:
        c, _ = s.accept()
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(c,), daemon=True).start()


def main():
    check_arguments("rtmp_app_peer.py PORTFILE [ADDRESS] [ADDRESS:PORT...]", len(sys.argv) >= 2, 1)
    s = listen(sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1", 0)
    for extra in sys.argv[3:]:
        address, port = extra.rsplit(":", 1)
        threading.Thread(target=accept_loop, args=(listen(address, int(port)),), daemon=True).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(s.getsockname()[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    accept_loop(s)


if __name__ == "__main__":
    main()
