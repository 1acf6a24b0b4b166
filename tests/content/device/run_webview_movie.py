#!/usr/bin/env python3
"""Runs a StageWebView movie against the HTTP peer of tests/net on a free
loopback port, and an HTTPS server whose certificate openssl makes for
127.0.0.1 (signed by nobody the player trusts). The peer gets the pages
below first; the movie is copied into the scratch folder beside
"http-port.txt" and "https-port.txt" holding the ports, and its trace, with
the ports written as PORT and TLSPORT, is compared with the expected file;
the alerts the host showed follow the trace.

usage: run_webview_movie.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "rtmp", "peers"))
from run_movie_with_peer import check_trace, run_copied_movie, stop_peer  # noqa: E402

PAGES = {
    "/a.html": b"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page A</title></head>"
               b"<body><a href=\"/b.html\">to B</a></body></html>",
    "/b.html": b"<html><head><TITLE lang=en>Page\n  B &amp; \xc3\xa9t\xc3\xa9</TITLE></head><body>B</body></html>",
    "/untitled.html": b"<html><body><p>no title here</p></body></html>",
}


class Pages(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        body = PAGES.get(self.path, b"no such page")
        self.send_response(200 if self.path in PAGES else 404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def start_https(out):
    key, cert = os.path.join(out, "key.pem"), os.path.join(out, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    srv.socket = context.wrap_socket(srv.socket, server_side=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv


def main():
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    os.makedirs(out, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    peer = os.path.join(here, "..", "..", "net", "http_peer.py")
    tls = start_https(out)
    tls_port = tls.server_address[1]
    proc = subprocess.Popen([sys.executable, peer], stdout=subprocess.PIPE, text=True)
    try:
        port = int(proc.stdout.readline())
        for path, body in PAGES.items():
            urllib.request.urlopen(urllib.request.Request(
                "http://127.0.0.1:%d/configure?path=%s&type=text/html" % (port, path), data=body)).read()
        local = os.path.join(out, "local pages")
        os.makedirs(local, exist_ok=True)
        with open(os.path.join(local, "page.html"), "wb") as f:
            f.write(b"<title>Local page</title>on disk")
        with open(os.path.join(out, "local-page.txt"), "w") as f:
            f.write(os.path.join(local, "page.html"))
        run = run_copied_movie(qel, movie, out, options, {"http-port.txt": port, "https-port.txt": tls_port})
    finally:
        stop_peer(proc)
        tls.shutdown()
    # The alerts the host showed (its log lines) follow the trace.
    alerts = [line[len("qel: "):] for line in run.stderr.splitlines() if line.startswith("qel: alert ")]
    got = run.stdout + ("host alerts\n" + "".join("  %s\n" % line for line in alerts) if alerts else "")
    got = got.replace(out, "OUT").replace("127.0.0.1:%d" % port, "127.0.0.1:PORT").replace("127.0.0.1:%d" % tls_port, "127.0.0.1:TLSPORT")
    with open(os.path.join(out, "trace.txt"), "w") as f:
        f.write(got)
    check_trace(run, got, expected)


if __name__ == "__main__":
    main()
