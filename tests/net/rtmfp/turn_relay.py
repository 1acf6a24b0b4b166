#!/usr/bin/env python3
"""A TURN relay for the tests (RFC 5766 over UDP, no authentication and no
permissions: the RTMFP client sends no CreatePermission).

    turn_relay.py RELAY_HOST [--port=3478] [--lifetime=600] [--log=FILE]

Listens on RELAY_HOST. Allocate gives a relayed UDP address there (XOR-RELAYED-ADDRESS,
XOR-MAPPED-ADDRESS, LIFETIME); Refresh keeps it, or with LIFETIME 0 releases
it; a Send indication goes out from the relayed address to its peer, and
what a relayed address receives comes back to its client as a Data
indication. Requests it does not take get a 400 error response. Every event
is written to the log, one a line:

    allocate CLIENT RELAYED | refresh CLIENT | release CLIENT
    send CLIENT PEER | data PEER CLIENT | malformed CLIENT

Prints "ready" once listening, then serves until stopped or idle for 60
seconds."""
import os
import select
import socket
import struct
import sys
import time

MAGIC = 0x2112A442
ALLOCATE, REFRESH, SEND, DATA = 0x0003, 0x0004, 0x0016, 0x0017
LIFETIME, XOR_PEER, DATA_ATTR, XOR_RELAYED, XOR_MAPPED, ERROR_CODE = 0x000D, 0x0012, 0x0013, 0x0016, 0x0020, 0x0009


def xor_address(addr, txn):
    host, port = addr[0], addr[1]
    raw = socket.inet_aton(host)
    x = bytes(a ^ b for a, b in zip(raw, struct.pack(">I", MAGIC)))
    return b"\x00\x01" + struct.pack(">H", port ^ (MAGIC >> 16)) + x


def read_xor_address(v, txn):
    if len(v) < 8 or v[1] != 1:
        raise ValueError("peer address of family %d" % (v[1] if len(v) > 1 else -1))
    port = struct.unpack(">H", v[2:4])[0] ^ (MAGIC >> 16)
    raw = bytes(a ^ b for a, b in zip(v[4:8], struct.pack(">I", MAGIC)))
    return socket.inet_ntoa(raw), port


def attribute(t, v):
    pad = (4 - len(v) % 4) % 4
    return struct.pack(">HH", t, len(v)) + v + b"\x00" * pad


def message(t, txn, attrs):
    body = b"".join(attrs)
    return struct.pack(">HHI", t, len(body), MAGIC) + txn + body


def parse(d):
    """(type, transaction ID, {attribute type: value}) of a STUN message;
    ValueError when it is none or malformed."""
    if len(d) < 20 or d[0] >= 64:
        raise ValueError("not STUN")
    t, n, magic = struct.unpack(">HHI", d[:8])
    if magic != MAGIC or n % 4 or 20 + n > len(d):
        raise ValueError("bad header")
    txn, attrs, i = d[8:20], {}, 20
    while i < 20 + n:
        if i + 4 > 20 + n:
            raise ValueError("attribute header past the end")
        at, al = struct.unpack(">HH", d[i:i + 4])
        if i + 4 + al > 20 + n:
            raise ValueError("attribute past the end")
        attrs.setdefault(at, d[i + 4:i + 4 + al])
        i += 4 + al + (4 - al % 4) % 4
    return t, txn, attrs


def main():
    relay_host = sys.argv[1]
    opts = dict(a[2:].split("=", 1) for a in sys.argv[2:] if a.startswith("--"))
    port = int(opts.get("port", 3478))
    lifetime = int(opts.get("lifetime", 600))
    log = open(opts["log"], "a", buffering=1) if "log" in opts else sys.stderr
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind((relay_host, port))
    allocations = {}  # client address -> relayed socket
    clients = {}  # relayed socket -> client address

    def show(a):
        return "%s:%d" % (a[0], a[1])

    print("ready", flush=True)
    idle_since = time.monotonic()
    while True:
        ready, _, _ = select.select([front] + list(clients), [], [], 1.0)
        if not ready:
            if time.monotonic() - idle_since > 60:
                return
            continue
        idle_since = time.monotonic()
        for s in ready:
            d, addr = s.recvfrom(65536)
            if s is not front:
                client = clients[s]
                front.sendto(message(DATA, os.urandom(12), [attribute(XOR_PEER, xor_address(addr, None)),
                                                            attribute(DATA_ATTR, d)]), client)
                log.write("data %s %s\n" % (show(addr), show(client)))
                continue
            try:
                t, txn, attrs = parse(d)
                if t == ALLOCATE:
                    r = allocations.get(addr)
                    if r is None:
                        r = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                        r.bind((relay_host, 0))
                        allocations[addr], clients[r] = r, addr
                        log.write("allocate %s %s\n" % (show(addr), show(r.getsockname())))
                    front.sendto(message(0x0103, txn, [attribute(XOR_RELAYED, xor_address(r.getsockname(), txn)),
                                                       attribute(XOR_MAPPED, xor_address(addr, txn)),
                                                       attribute(LIFETIME, struct.pack(">I", lifetime))]), addr)
                elif t == REFRESH and addr in allocations:
                    asked = struct.unpack(">I", attrs[LIFETIME][:4])[0] if LIFETIME in attrs else lifetime
                    if asked == 0:
                        r = allocations.pop(addr)
                        del clients[r]
                        r.close()
                        log.write("release %s\n" % show(addr))
                    else:
                        log.write("refresh %s\n" % show(addr))
                    front.sendto(message(0x0104, txn, [attribute(LIFETIME, struct.pack(">I", asked and lifetime))]),
                                 addr)
                elif t == SEND and addr in allocations:
                    peer = read_xor_address(attrs[XOR_PEER], txn)
                    allocations[addr].sendto(attrs.get(DATA_ATTR, b""), peer)
                    log.write("send %s %s\n" % (show(addr), show(peer)))
                elif t & 0x0110 == 0:
                    # A request this relay does not take (or one without
                    # an allocation): 400 Bad Request.
                    front.sendto(message(t | 0x0110, txn, [attribute(ERROR_CODE, b"\x00\x00\x04\x00")]), addr)
            except (ValueError, KeyError, OSError) as e:
                log.write("malformed %s %s\n" % (show(addr), e))


if __name__ == "__main__":
    main()
