#!/usr/bin/env python3
"""An RTMPT front on loopback: an HTTP (or, with a certificate, HTTPS)
server that opens one TCP connection to an RTMP server per tunnel session
and relays the bytes: "/open/1" answers a new session id and a line end,
"/send/<id>/<seq>" writes its body upstream, "/send", "/idle" and
"/close" answer a poll code byte followed by the bytes the server sent
meanwhile. Every request must be a POST with the Content-Type
"application/x-tcs" and, within a session, sequence numbers that grow by
one from 0; others get the status 400 (and fail the tunnel).

It listens on one port per mode and writes "mode port" lines to PORTFILE:
  ok         "/tcs/ident2" answers "127.0.0.1"; pipeline limit header 4
  badident   "/tcs/ident2" answers a line that is no address
  poll4      the answer to a request whose body holds "endTunnel" has the
             poll code 0x04
  evenpoll   the same with the poll code 0x02
  truncated  the first "/send" answer announces more bytes than it has
  longbody   every "/send" and "/idle" answer has bytes past its length
  silent     "/open/1" is never answered
  tls        (HTTPS only) no HTTP: a TLS relay straight to the RTMP server
  firstrefused (HTTPS only) the first connection is closed before the TLS
             handshake, later ones are served as "ok"

Each further MODE@ADDRESS:PORT argument adds a listener of that mode there
(port 0: a free one), written as a "MODE@ADDRESS port" line.

usage: rtmpt_front.py PORTFILE UPSTREAM_PORT [CERT KEY] [MODE@ADDRESS:PORT...]
"""
import socket
import ssl
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from tool_usage import check_arguments  # noqa: E402

import threading
import time

MODES = ["ok", "badident", "poll4", "evenpoll", "truncated", "longbody", "silent"]


class Session:
    def __init__(self, upstream_port):
        self.sock = socket.create_connection(("127.0.0.1", upstream_port))
        self.lock = threading.Lock()
        self.data = b""
        self.next_seq = 0
        self.sends = 0
        self.closed = False
        threading.Thread(target=self.pump, daemon=True).start()

    def pump(self):
        try:
            while True:
                b = self.sock.recv(65536)
                if not b:
                    break
                with self.lock:
                    self.data += b
        except OSError:
            pass

    def take(self):
        with self.lock:
            d, self.data = self.data, b""
        return d

    def close(self):
        self.closed = True
        try:
            self.sock.close()
        except OSError:
            pass


class Front:
    def __init__(self, mode, upstream_port):
        self.mode = mode
        self.upstream_port = upstream_port
        self.sessions = {}
        self.next_id = 1
        self.lock = threading.Lock()

    def answer(self, conn, status, body, length=None, extra=b"", headers=""):
        length = len(body) if length is None else length
        head = "HTTP/1.1 %d %s\r\nContent-Type: application/x-fcs\r\nContent-Length: %d\r\n%sConnection: close\r\n\r\n" % (
            status, "OK" if status == 200 else "Bad Request", length, headers)
        conn.sendall(head.encode() + body + extra)

    def handle(self, conn):
        f = conn.makefile("rb")
        line = f.readline().decode("latin-1").strip()
        parts = line.split(" ")
        headers = {}
        while True:
            h = f.readline().decode("latin-1")
            if h in ("\r\n", "\n", ""):
                break
            name, _, value = h.partition(":")
            headers[name.strip().lower()] = value.strip()
        body = f.read(int(headers.get("content-length", "0")))
        if len(parts) < 2 or parts[0] != "POST" or headers.get("content-type") != "application/x-tcs":
            self.answer(conn, 400, b"bad request")
            return
        path = parts[1].split("/")[1:]
        if path == ["tcs", "ident2"]:
            self.answer(conn, 200, b"no address here\n" if self.mode == "badident" else b"127.0.0.1\n")
            return
        if path == ["open", "1"]:
            if self.mode == "silent":
                time.sleep(60)
                return
            with self.lock:
                sid = "s%d" % self.next_id
                self.next_id += 1
                self.sessions[sid] = Session(self.upstream_port)
            limit = "X-RTMPT-Max-Pipelined-Requests: 4\r\n" if self.mode == "ok" else ""
            self.answer(conn, 200, sid.encode() + b"\n", headers=limit)
            return
        if len(path) != 3 or path[0] not in ("send", "idle", "close"):
            self.answer(conn, 400, b"unknown")
            return
        command, sid, seq = path
        s = self.sessions.get(sid)
        if s is None or s.closed or seq != str(s.next_seq):
            self.answer(conn, 400, b"no such session or out of order")
            return
        s.next_seq += 1
        if command == "close":
            s.close()
            self.answer(conn, 200, b"\x00")
            return
        if command == "send":
            s.sends += 1
            s.sock.sendall(body)
            time.sleep(0.01)  # lets the server's answer join this one
        code = 0x01
        if b"endTunnel" in body and self.mode in ("poll4", "evenpoll"):
            code = 0x04 if self.mode == "poll4" else 0x02
        elif command == "idle":
            code = 0x05
        data = bytes([code]) + s.take()
        if self.mode == "truncated" and command == "send" and s.sends == 1:
            self.answer(conn, 200, data, length=len(data) + 100)
        elif self.mode == "longbody":
            self.answer(conn, 200, data, extra=b"\x01junk past the announced length")
        else:
            self.answer(conn, 200, data)


def relay(conn, up):
    # One thread for both directions: a TLS socket is not read and written
    # from two threads at once.
    conn.settimeout(0.01)
    up.settimeout(0.01)
    try:
        while True:
            for a, b in ((conn, up), (up, conn)):
                try:
                    d = a.recv(65536)
                except (socket.timeout, ssl.SSLWantReadError):
                    continue
                if not d:
                    return
                b.sendall(d)
    except (OSError, ssl.SSLError):
        pass
    finally:
        up.close()


def serve(listener, context, work, refuse_first):
    while True:
        raw, _ = listener.accept()
        raw.settimeout(70)
        if refuse_first:
            refuse_first = False
            raw.close()
            continue

        def run(raw=raw):
            try:
                conn = context.wrap_socket(raw, server_side=True) if context else raw
                work(conn)
                conn.close()
            except (OSError, ssl.SSLError):
                raw.close()

        threading.Thread(target=run, daemon=True).start()


def main():
    check_arguments("rtmpt_front.py PORTFILE UPSTREAM_PORT [CERT KEY] [MODE@ADDRESS:PORT...]", len(sys.argv) >= 3, 1)
    portfile, upstream_port = sys.argv[1], int(sys.argv[2])
    extras = [a for a in sys.argv[3:] if "@" in a]
    files = [a for a in sys.argv[3:] if "@" not in a]
    context = None
    if len(files) >= 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(files[0], files[1])
    lines = []
    modes = MODES + (["tls", "firstrefused"] if context else [])
    places = [(mode, "127.0.0.1", 0, mode) for mode in modes]
    for extra in extras:
        mode, where = extra.split("@", 1)
        address, port = where.rsplit(":", 1)
        places.append((mode, address, int(port), "%s@%s" % (mode, address)))
    for mode, address, port, name in places:
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, port))
        listener.listen(32)
        if mode == "tls":
            work = lambda conn: relay(conn, socket.create_connection(("127.0.0.1", upstream_port)))
        else:
            work = Front("ok" if mode == "firstrefused" else mode, upstream_port).handle
        threading.Thread(target=serve, args=(listener, context, work, mode == "firstrefused"), daemon=True).start()
        lines.append("%s %d" % (name, listener.getsockname()[1]))
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    import os
    os.rename(tmp, portfile)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
