#!/usr/bin/env python3
# A small HTTP peer for the network tests: serves on a free loopback port
# (printed on the first line of standard output) and answers the paths below,
# some of them misbehaving on purpose.
import base64, gzip, http.server, json, socketserver, sys, time
from urllib.parse import urlparse, parse_qs


# Documents installed by POST /configure?path=P&type=T&meta=M[&pad=N]
# [&piece=K&gap=S][&cut=C] (the request body is the document; pad streams N
# more bytes after it; piece sends it K bytes at a time, S seconds apart; cut
# hangs up after C bytes of it, its full length announced).
DOCUMENTS = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=(), ctype="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body(self):
        n = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(n) if n else b""

    def handle_any(self):
        u = urlparse(self.path)
        q = parse_qs(u.query)
        p = u.path
        if p == "/configure":
            DOCUMENTS[q["path"][0]] = (self.body(), q.get("type", [""])[0], q.get("meta", [""])[0],
                                       int(q.get("pad", ["0"])[0]), int(q.get("piece", ["0"])[0]),
                                       float(q.get("gap", ["0"])[0]), int(q.get("cut", ["-1"])[0]))
            self.send(200, b"ok")
        elif p in DOCUMENTS:
            doc, ctype, meta, pad, piece, gap, cut = DOCUMENTS[p]
            self.send_response(200)
            if ctype:
                self.send_header("Content-Type", ctype)
            if meta:
                self.send_header("X-Permitted-Cross-Domain-Policies", meta)
            self.send_header("Content-Length", str(len(doc) + pad))
            self.end_headers()
            try:
                sent = doc if cut < 0 else doc[:cut]
                step = piece if piece > 0 else max(1, len(sent))
                for at in range(0, len(sent), step):
                    if at:
                        time.sleep(gap)
                    self.wfile.write(sent[at:at + step])
                    self.wfile.flush()
                if cut >= 0:
                    self.close_connection = True
                    return
                chunk = b" " * 65536
                while pad > 0:
                    self.wfile.write(chunk[:pad])
                    pad -= len(chunk)
            except OSError:
                self.close_connection = True
        elif p == "/echo":
            data = self.body()
            out = {"method": self.command, "path": self.path, "body": data.decode("latin-1"), "bodyhex": data.hex(),
                   "headers": {k.lower(): v for k, v in self.headers.items()}}
            self.send(200, json.dumps(out, sort_keys=True).encode(), ctype="application/json")
        elif p.startswith("/status/"):
            code = int(p.split("/")[2])
            self.send(code, ("status %d" % code).encode(),
                      [("X-Peer", "yes"), ("X-Pad", "  spaced value\t"), ("X-Multi", "a:b:c")])
        elif p.startswith("/redirect/"):
            code = int(p.split("/")[2])
            self.body()
            self.send(code, b"moved", [("Location", q.get("to", ["/echo"])[0])])
        elif p == "/loop":
            self.send(302, b"", [("Location", "/loop")])
        elif p.startswith("/bytes/"):
            n = int(p.split("/")[2])
            self.send(200, bytes(i % 251 for i in range(n)), ctype="application/octet-stream")
        elif p == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"alpha-", b"beta-", b"gamma"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif p == "/gzip":
            data = gzip.compress(b"unpacked text " * 100)
            self.send(200, data, [("Content-Encoding", "gzip")])
        elif p == "/setcookie":
            self.send(200, b"set", [("Set-Cookie", "flavour=oat; Path=/")])
        elif p == "/auth":
            want = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == want:
                self.send(200, b"welcome")
            else:
                self.send(401, b"denied", [("WWW-Authenticate", 'Basic realm="t"')])
        elif p == "/slow":
            # Headers at once, then the body a byte every `gap` seconds.
            gap = float(q.get("gap", ["0.3"])[0])
            self.body()
            self.send_response(200)
            self.send_header("Content-Length", "5")
            self.end_headers()
            for b in b"slow!":
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(gap)
        elif p == "/close-early":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"only part")
            self.wfile.flush()
            self.close_connection = True
            return
        elif p == "/huge-length":
            self.send_response(200)
            self.send_header("Content-Length", str(4 * 1024 ** 3))
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.close_connection = True
        elif p == "/huge-header":
            # One header line of 2 MB, then a body that never comes.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Big: " + b"h" * (2 << 20) + b"\r\n\r\n")
            self.close_connection = True
        elif p == "/garbage":
            self.wfile.write(b"\x00\xffNOT HTTP AT ALL\r\n\r\n")
            self.close_connection = True
        else:
            self.send(404, b"no such path")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


if __name__ == "__main__":
    srv = Server(("127.0.0.1", 0), Handler)
    print(srv.server_address[1], flush=True)
    srv.serve_forever()
