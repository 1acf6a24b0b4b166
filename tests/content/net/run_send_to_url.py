#!/usr/bin/env python3
"""Runs SendToUrl against a loopback HTTP peer of its own: a redirect, a
missing page, a POST answered 500, a refused port and a 128 MB answer. The
movie asks /status until the peer has sent the long answer whole, then
traces what the peer saw. The trace must match the expected file, and the
player's peak memory must stay far below the long answer's size (what
sendToURL receives is dropped as it arrives).

usage: run_send_to_url.py QEL MOVIE EXPECTED OUTDIR
"""
import http.server
import os
import resource
import shutil
import subprocess
import sys
import threading

BIG = 128 * 1024 * 1024
PEAK_LIMIT_KB = 120 * 1024

seen = []
big_done = threading.Event()
lock = threading.Lock()


class Peer(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self, line):
        with lock:
            seen.append(line)

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/status":
            with lock:
                text = ("done " + ",".join(sorted(seen))) if big_done.is_set() else "waiting"
            self.answer(200, text.encode())
            return
        self.note("GET " + self.path)
        if self.path == "/redir":
            self.answer(302, headers=[("Location", "/target")])
        elif self.path == "/missing":
            self.answer(404, b"no")
        elif self.path == "/big":
            self.send_response(200)
            self.send_header("Content-Length", str(BIG))
            self.end_headers()
            chunk = b"x" * 65536
            try:
                for _ in range(BIG // len(chunk)):
                    self.wfile.write(chunk)
                big_done.set()
            except OSError:
                self.note("big cut short")
                big_done.set()
        else:
            self.answer(200, b"ok")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length).decode()
        self.note("POST " + self.path + " " + body)
        self.answer(500)


def main():
    qel, movie, expected, out = sys.argv[1:5]
    # The sanitizer build's allocator keeps freed blocks for a while, so its
    # peak says nothing of what the player keeps: only the release build
    # checks it.
    check_peak = "--no-peak" not in sys.argv[5:]
    os.makedirs(out, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Peer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    copy = os.path.join(out, os.path.basename(movie))
    shutil.copyfile(movie, copy)
    with open(os.path.join(out, "http-port.txt"), "w") as f:
        f.write(str(server.server_address[1]))
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    run = subprocess.run([qel, "--trace", "--clock", "real", "--seconds", "90", "--end-on-trace", "done", copy],
                         capture_output=True, text=True, timeout=120, env=env)
    server.shutdown()
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    want = open(expected).read()
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)
    if check_peak and peak > PEAK_LIMIT_KB:
        sys.stdout.write("peak memory %d KB is above %d KB: the answer was kept\n" % (peak, PEAK_LIMIT_KB))
        sys.exit(1)


if __name__ == "__main__":
    main()
