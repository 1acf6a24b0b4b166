#!/usr/bin/env python3
"""Runs a StageWebView movie against the HTTP peer of tests/net on a free
loopback port, and nginx over HTTPS with a certificate openssl makes for
127.0.0.1 (signed by nobody the player trusts), serving the same pages. The peer gets the pages
below first; the movie is copied into the scratch folder beside
"http-port.txt" and "https-port.txt" holding the ports, and its trace, with
the ports written as PORT and TLSPORT, is compared with the expected file;
the alerts the host showed follow the trace.

usage: run_webview_movie.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import os
import socket
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "rtmp", "peers"))
from run_movie_with_peer import check_trace, run_copied_movie, stop_peer  # noqa: E402

PAGES = {
    "/a.html": b"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page A</title></head>"
               b"<body><a href=\"/b.html\">to B</a></body></html>",
    "/b.html": b"<html><head><TITLE lang=en>Page\n  B &amp; \xc3\xa9t\xc3\xa9</TITLE></head><body>B</body></html>",
    "/untitled.html": b"<html><body><p>no title here</p></body></html>",
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_https(out):
    """nginx serving PAGES over HTTPS; the process and its port."""
    tls = os.path.join(out, "nginx")
    root = os.path.join(tls, "pages")
    os.makedirs(root, exist_ok=True)
    for path, body in PAGES.items():
        with open(os.path.join(root, path.lstrip("/")), "wb") as f:
            f.write(body)
    key, cert = os.path.join(tls, "key.pem"), os.path.join(tls, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    # The server's certificate in DER beside the movie, for movies that
    # need its bytes.
    subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER", "-out", os.path.join(out, "cert.der")],
                   check=True, capture_output=True)
    port = free_port()
    temp = "".join("  %s_temp_path %s;\n" % (k, tls) for k in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    with open(os.path.join(tls, "nginx.conf"), "w") as f:
        f.write("daemon off;\nmaster_process off;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                "events { worker_connections 64; }\nhttp {\n  access_log off;\n%s"
                "  types { text/html html; }\n  server {\n    listen 127.0.0.1:%d ssl;\n    root %s;\n"
                "    ssl_certificate %s;\n    ssl_certificate_key %s;\n  }\n}\n" % (tls, tls, temp, port, root, cert, key))
    proc = subprocess.Popen(["nginx", "-p", tls, "-c", os.path.join(tls, "nginx.conf")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(250):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return proc, port
        except OSError:
            if proc.poll() is not None:
                break
            time.sleep(0.02)
    proc.kill()
    sys.exit("nginx did not start (scripts/install-deps installs it)")


def main():
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    os.makedirs(out, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    peer = os.path.join(here, "..", "..", "net", "http_peer.py")
    tls, tls_port = start_https(out)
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
        stop_peer(tls)
    # The alerts the host showed (its log lines) follow the trace.
    alerts = [line[len("qel: "):] for line in run.stderr.splitlines() if line.startswith("qel: alert ")]
    got = run.stdout + ("host alerts\n" + "".join("  %s\n" % line for line in alerts) if alerts else "")
    got = got.replace(out, "OUT").replace("127.0.0.1:%d" % port, "127.0.0.1:PORT").replace("127.0.0.1:%d" % tls_port, "127.0.0.1:TLSPORT")
    with open(os.path.join(out, "trace.txt"), "w") as f:
        f.write(got)
    check_trace(run, got, expected)


if __name__ == "__main__":
    main()
