#!/usr/bin/env python3
"""An RTMP server on loopback that misbehaves, one way per port, for the
tests of what the runtime does with a hostile peer. Each mode listens on a
port of its own; the port file gets one "mode port" line per mode.

Handshake:
  v6, v2, v0     -> S0 with that version (the client must give up)
  shorts1        -> S0 and 100 bytes of S1, then the peer hangs up
  stall          -> S0 and 100 bytes of S1, then nothing (the client closes)
After a good handshake (S0 3, S1, S2), before the connect answer:
  chunk0         -> Set Chunk Size 0
  unknownctl     -> a message of type 7 on chunk stream 2
  toolong        -> a message header with the length 0xA00001
Then the connect answer, after which the peer answers "add a b" as the
application peer does:
  chunkbig       -> Set Chunk Size 2^31, answers in one chunk of their size
  window0        -> Window Acknowledgement Size 0, Set Peer Bandwidth 0 in
                    each limit type
  userctl        -> user control messages of 0 and 1 bytes, a ping of 2
                    bytes, an unknown event type, an Abort of a chunk
                    stream never used, a Set Chunk Size of 3 bytes
  streams        -> 65599 chunk streams, each with the header of a 10 MB
                    message and one chunk of it (memory must stay small)
  deep           -> an onStatus command whose info is 100,000 nested objects,
                    then one 100,000 nested strict arrays, then a good onStatus
  badamf         -> commands with a reference past the table, a truncated
                    object, a string past the end, a long string past the
                    end, a count past the end, then a good onStatus
  flood          -> 4 MB of audio, video and data on message stream 0 and on
                    a stream never made, then a good onStatus
  empties        -> 2 MB of one-byte chunk headers (format 3) on chunk streams
                    that never had a message header, 1 MB of empty audio
                    messages for a stream never made, then a good onStatus
  reject         -> answers connect with _error {NetConnection.Connect.Rejected},
                    then hangs up after 200 ms
  early          -> answers connect only after half a second, its description
                    the number of commands that came before the answer (the
                    client should hold them back), then answers those
  bigbw          -> Set Peer Bandwidth 0x7FFFFFFF in each limit type, twice
  callflood      -> on the client's call "flood": 2,000 calls of "onFlood",
                    each carrying 37 KB of AMF0 (an array holding an object
                    of 1,000 members, each a strict array of two numbers;
                    74 MB in all), then a call "onFloodEnd"
  sink           -> announces 250,000 B/s of peer bandwidth; on the client's
                    call "sink" with N bytes of arguments answers with the
                    seconds between the call's first and last chunk
Usage: rtmp_hostile_peer.py PORTFILE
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
from rtmp_app_peer import Conn  # noqa: E402

MODES = ["v6", "v2", "v0", "shorts1", "stall", "chunk0", "unknownctl", "toolong", "chunkbig", "window0", "userctl",
         "streams", "deep", "badamf", "flood", "empties", "reject", "early", "bigbw", "callflood", "sink"]


def notice(text):
    return b"".join(amf0.encode(v) for v in ["onStatus", 0.0, None, {"code": "Peer." + text, "level": "status"}])


class Hostile(Conn):
    def __init__(self, sock, mode):
        Conn.__init__(self, sock)
        self.mode = mode

    def raw(self, data):
        with self.send_lock:
            self.sock.sendall(data)

    def connect_answer(self, description="", early=None):
        # The connect command comes first; its transaction id is 1.
        while True:
            type_, sid, data = self.message()
            if type_ == 20:
                break
        if early is not None:
            # What else comes before the answer.
            self.sock.settimeout(0.5)
            try:
                while True:
                    early.append(self.message())
            except socket.timeout:
                pass
            self.sock.settimeout(None)
            description = "commands before the answer: %d" % len([m for m in early if m[0] == 20])
        self.command(["_result", 1.0, {"fmsVer": "PEER/1,0", "capabilities": 31.0},
                      {"level": "status", "code": "NetConnection.Connect.Success", "objectEncoding": 0.0,
                       "description": description}])

    def run(self):
        m = self.mode
        self.read(1 + 1536)
        if m in ("v6", "v2", "v0"):
            self.raw(bytes([int(m[1])]) + bytes(1536 * 2))
            time.sleep(5)
            return
        if m in ("shorts1", "stall"):
            self.raw(b"\x03" + bytes(100))
            if m == "stall":
                time.sleep(30)
            return
        self.raw(b"\x03" + bytes(1536) + bytes(1536))
        self.read(1536)
        if m == "chunk0":
            self.send(1, struct.pack(">I", 0), csid=2)
        elif m == "unknownctl":
            self.send(7, b"\x00\x00\x00\x01", csid=2)
        elif m == "toolong":
            self.raw(bytes([3]) + bytes(3) + (0xA00001).to_bytes(3, "big") + b"\x14" + bytes(4))
        if m in ("chunk0", "unknownctl", "toolong"):
            time.sleep(5)
            return
        if m == "chunkbig":
            self.send(1, struct.pack(">I", 0x80000000), csid=2)
            self.out_chunk = 0x7FFFFFFF
        elif m == "window0":
            self.send(5, struct.pack(">I", 0), csid=2)
            for limit in (0, 1, 2):
                self.send(6, struct.pack(">IB", 0, limit), csid=2)
        elif m == "bigbw":
            for _ in range(2):
                for limit in (0, 1, 2):
                    self.send(6, struct.pack(">IB", 0x7FFFFFFF, limit), csid=2)
        elif m == "sink":
            self.send(5, struct.pack(">I", 250000), csid=2)
            self.send(6, struct.pack(">IB", 250000, 0), csid=2)
        elif m == "userctl":
            self.send(4, b"", csid=2)
            self.send(4, b"\x00", csid=2)
            self.send(4, b"\x00\x06", csid=2)
            self.send(4, b"\x00\x63\x00\x00\x00\x01", csid=2)
            self.send(2, struct.pack(">I", 60000), csid=2)
            self.send(1, b"\x00\x10\x00", csid=2)
        elif m == "streams":
            out = bytearray()
            for csid in range(10, 65600):
                if csid < 64:
                    out += bytes([csid])
                elif csid < 320:
                    out += bytes([0, csid - 64])
                else:
                    out += bytes([1, (csid - 64) % 256, (csid - 64) // 256])
                out += bytes(3) + (10 * 1024 * 1024).to_bytes(3, "big") + b"\x12" + bytes(4) + bytes(128)
            self.raw(bytes(out))
        if m == "reject":
            while self.message()[0] != 20:
                pass
            self.command(["_error", 1.0, None, {"level": "error", "code": "NetConnection.Connect.Rejected"}])
            time.sleep(0.2)
            return
        early = [] if m == "early" else None
        self.connect_answer(early=early)
        if m == "deep":
            n = 100000
            head = b"".join(amf0.encode(v) for v in ["onStatus", 0.0, None])
            self.send(20, head + b"\x03" + b"\x00\x01a\x03" * n + b"\x00\x00\x09" * (n + 1))
            self.send(20, b"\x02\x00\x08onStatus" + amf0.encode(0.0) + b"\x05" + b"\x0a\x00\x00\x00\x01" * n + b"\x05")
            self.send(20, notice("AfterDeep"))
        elif m == "badamf":
            head = b"".join(amf0.encode(v) for v in ["onStatus", 0.0, None])
            self.send(20, head + b"\x03\x00\x01a\x07\x00\x09\x00\x00\x09")
            self.send(20, head + b"\x03\x00\x04code\x02\x00\x04Peer\x00\x01b\x03\x00\x01c")
            self.send(20, head + b"\x02\x00\x40abc")
            self.send(20, head + b"\x0c\x7f\xff\xff\xffabc")
            self.send(20, head + b"\x0a\x7f\xff\xff\xff\x05")
            self.send(20, head + b"\x08\x7f\xff\xff\xff\x00\x00\x09")
            self.send(20, notice("AfterBad"))
        elif m == "empties":
            self.raw(bytes([0xC0 | (9 + i % 50) for i in range(2 * 1024 * 1024)]))
            self.raw((b"\x08" + bytes(6) + b"\x08" + struct.pack("<I", 1)) * (1024 * 1024 // 12))
            self.send(20, notice("AfterEmpties"))
        elif m == "flood":
            for i in range(256):
                self.send(8, b"\x2f" + bytes(4095), csid=4, ts=i)
                self.send(9, b"\x17" + bytes(4095), csid=5, ts=i)
                self.send(18, bytes(4096), csid=6, ts=i)
                self.send(9, b"\x17" + bytes(4095), csid=7, sid=77, ts=i)
            self.send(20, notice("AfterFlood"))
        while True:
            type_, sid, data = early.pop(0) if early else self.message()
            if type_ != 20:
                continue
            r = amf0.Reader(data)
            name, tid = r.value(), r.value()
            r.value()
            args = r.values()
            if name == "add":
                self.command(["_result", tid, None, sum(args)])
            elif name == "flood" and m == "callflood":
                # An object of 1,500 members whose values are strict arrays
                # of 2 numbers: its text (what a handler taking a String
                # gets) costs far more than its bytes.
                members = b"".join(struct.pack(">H", 12) + b"m%011d" % i + b"\x0a" + struct.pack(">I", 2) +
                                   (b"\x00" + struct.pack(">d", 0.1 * i)) * 2 for i in range(1000))
                body = b"".join(amf0.encode(v) for v in ["onFlood", 0.0, None]) + b"\x0a" + struct.pack(">I", 1) + \
                    b"\x03" + members + b"\x00\x00\x09"
                for _ in range(2000):
                    self.send(20, body)
                self.send(20, b"".join(amf0.encode(v) for v in ["onFloodEnd", 0.0, None]))
            elif name == "sink" and m == "sink":
                self.command(["_result", tid, None, self.last_span])


def serve(sock, mode):
    try:
        Hostile(sock, mode).run()
    except (EOFError, OSError):
        pass
    finally:
        sock.close()


def accept_loop(s, mode):
    while True:
        c, _ = s.accept()
        c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(c, mode), daemon=True).start()


def main():
    check_arguments("rtmp_hostile_peer.py PORTFILE", len(sys.argv) >= 2, 1)
    lines = []
    for mode in MODES:
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", 0))
        s.listen(8)
        lines.append("%s %d" % (mode, s.getsockname()[1]))
        threading.Thread(target=accept_loop, args=(s, mode), daemon=True).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write("\n".join(lines) + "\n")
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
