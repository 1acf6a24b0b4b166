#!/usr/bin/env python3
"""Runs a movie whose HTTP loads go through a proxy on a loopback port (the
http_proxy of the run): the proxy answers any host name with the files of
one folder, so that the movie can load content "from" any site. The
requests it answered (host and path) follow the movie's trace, which is
compared with the expected file.

usage: run_proxied_movie.py QEL MOVIE EXPECTED OUTDIR SERVED... -- [qel options...]
"""
import http.server
import os
import shutil
import subprocess
import sys
import threading
import urllib.parse


def serve(root, asked):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            host = url.hostname or self.headers.get("Host", "")
            asked.append("request %s %s" % (host, url.path))
            name = os.path.basename(url.path)
            path = os.path.join(root, name)
            if not name or not os.path.isfile(path):
                self.send_error(404)
                return
            data = open(path, "rb").read()
            self.send_response(200)
            self.send_header("Content-Type", "application/x-shockwave-flash")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    qel, movie, expected, out = sys.argv[1:5]
    rest = sys.argv[5:]
    cut = rest.index("--") if "--" in rest else len(rest)
    served, options = rest[:cut], rest[cut + 1:]
    root = os.path.join(out, "served")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(root)
    for f in served:
        shutil.copyfile(f, os.path.join(root, os.path.basename(f)))
    asked = []
    server = serve(root, asked)
    try:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"),
                   http_proxy="http://127.0.0.1:%d" % server.server_address[1], no_proxy="", NO_PROXY="")
        env.pop("HTTP_PROXY", None)
        run = subprocess.run([qel, "--trace", "--log-dir", os.path.join(out, "logs")] + options + [movie],
                             capture_output=True, text=True, timeout=120, env=env)
    finally:
        server.shutdown()
    got = run.stdout + "".join(line + "\n" for line in asked)
    want = open(expected).read()
    if run.returncode != 0 or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + got)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
