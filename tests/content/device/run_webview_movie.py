#!/usr/bin/env python3
"""Runs a StageWebView movie against the HTTP peer of tests/net on a free
loopback port. The peer gets the pages below first; the movie is copied
into the scratch folder beside "http-port.txt" holding the port, and its
trace, with the port written as PORT, is compared with the expected file.

usage: run_webview_movie.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import os
import shutil
import subprocess
import sys
import urllib.request

PAGES = {
    "/a.html": b"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page A</title></head>"
               b"<body><a href=\"/b.html\">to B</a></body></html>",
    "/b.html": b"<html><head><TITLE lang=en>Page\n  B &amp; \xc3\xa9t\xc3\xa9</TITLE></head><body>B</body></html>",
    "/untitled.html": b"<html><body><p>no title here</p></body></html>",
}


def main():
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    os.makedirs(out, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    peer = os.path.join(here, "..", "..", "net", "http_peer.py")
    proc = subprocess.Popen([sys.executable, peer], stdout=subprocess.PIPE, text=True)
    try:
        port = int(proc.stdout.readline())
        for path, body in PAGES.items():
            urllib.request.urlopen(urllib.request.Request(
                "http://127.0.0.1:%d/configure?path=%s&type=text/html" % (port, path), data=body)).read()
        copy = os.path.join(out, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        with open(os.path.join(out, "http-port.txt"), "w") as f:
            f.write(str(port))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
        run = subprocess.run([qel, "--trace"] + options + [copy], capture_output=True, text=True, timeout=60, env=env)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
    got = run.stdout.replace("127.0.0.1:%d" % port, "127.0.0.1:PORT")
    want = open(expected).read()
    with open(os.path.join(out, "trace.txt"), "w") as f:
        f.write(got)
    if run.returncode != 0 or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + got)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
