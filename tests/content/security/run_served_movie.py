#!/usr/bin/env python3
"""Runs a security movie from a folder that nginx serves on a free loopback
port, beside the movies it loads from there (so those are remote content),
and compares its trace with the expected file.

usage: run_served_movie.py QEL MOVIE EXPECTED OUTDIR SERVED... -- [qel options...]

A SERVED entry "@media" stands for the clips the netstream movies play
(clip.flv and the others), made in the served folder; "@socket" for a
socket peer on a free loopback port (written to "socket-port.txt"), which
answers a policy-file request with a policy granting every domain that
port and echoes any other connection's bytes; "@socket-variants" for
peers that answer the policy-file request in other ways (ports written to
"socket-ports.txt" as "name=port" lines: "nozero" sends the policy without
its zero byte and closes, "garbage" sends no policy document, "huge" a
reply past the size limit, "silent" nothing; "explicit" serves a policy
granting the port of "plain", whose peer answers a policy-file request
with nothing but echoes); "@http-other" for a second HTTP server on another
loopback port (written to "http-other-port.txt") that serves "/data.txt"
and answers everything else, its policy file too, with 404. A folder is served
with what it holds, except a "locations.nginx" in it: more configuration of
the server ({port} stands for its port). An OWNER.hostevents file beside
the expected trace lists lines the host's event log must hold, in order
("!" before a line: it must hold it nowhere).
"""
import http.server
import os
import shutil
import socketserver
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netstream"))
from run_netstream_movie import make_media, run_beside_nginx  # noqa: E402


POLICY_REQUEST = b"<policy-file-request/>\0"


def read_policy_request(sock):
    """Reads the first bytes of a connection for as long as they can still be
    a policy-file request: the bytes read, or None when the peer closed
    before they were whole."""
    got = b""
    while len(got) < len(POLICY_REQUEST) and POLICY_REQUEST.startswith(got):
        piece = sock.recv(len(POLICY_REQUEST) - len(got))
        if not piece:
            return None
        got += piece
    return got


class PolicyOrEcho(socketserver.BaseRequestHandler):
    def handle(self):
        got = read_policy_request(self.request)
        if got is None:
            return
        if got == POLICY_REQUEST:
            port = self.server.server_address[1]
            self.request.sendall(b"<cross-domain-policy><allow-access-from domain='*' to-ports='%d'/>"
                                 b"</cross-domain-policy>\0" % port)
            return
        while got:
            self.request.sendall(got)
            got = self.request.recv(4096)


class PolicyVariant(socketserver.BaseRequestHandler):
    """Answers a policy-file request as its server's mode says, echoes
    any other connection."""

    def handle(self):
        got = read_policy_request(self.request)
        if got is None:
            return
        if got == POLICY_REQUEST:
            mode, port = self.server.mode, self.server.server_address[1]
            grant = b"<cross-domain-policy><allow-access-from domain='*' to-ports='%d'/></cross-domain-policy>"
            if mode == "nozero":
                self.request.sendall(grant % port)
            elif mode == "garbage":
                self.request.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n\0")
            elif mode == "huge":
                self.request.sendall(b"<cross-domain-policy>" + b" " * 30000 + b"</cross-domain-policy>\0")
            elif mode == "explicit":
                self.request.sendall(grant % self.server.grants + b"\0")
            elif mode == "silent" or mode == "plain":
                time.sleep(5)
            return
        while got:
            self.request.sendall(got)
            got = self.request.recv(4096)


def start_socket_variants(root):
    servers = {}
    for mode in ("nozero", "garbage", "huge", "silent", "plain", "explicit"):
        server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), PolicyVariant)
        server.daemon_threads = True
        server.mode = mode
        servers[mode] = server
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers["explicit"].grants = servers["plain"].server_address[1]
    with open(os.path.join(root, "socket-ports.txt"), "w") as f:
        f.write("".join("%s=%d\n" % (m, s.server_address[1]) for m, s in servers.items()))
    return servers


class OtherPortHttp(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/data.txt":
            self.send_error(404)
            return
        body = b"data of another port"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_other_port_http(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), OtherPortHttp)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(root, "http-other-port.txt"), "w") as f:
        f.write(str(server.server_address[1]))
    return server


def start_socket_peer(root):
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), PolicyOrEcho)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(root, "socket-port.txt"), "w") as f:
        f.write(str(server.server_address[1]))
    return server


def main():
    qel, movie, expected, out = sys.argv[1:5]
    rest = sys.argv[5:]
    cut = rest.index("--") if "--" in rest else len(rest)
    served, options = rest[:cut], rest[cut + 1:]
    if shutil.which("nginx") is None:
        print("nginx is needed (scripts/install-deps)")
        sys.exit(1)
    os.makedirs(out, exist_ok=True)
    root = os.path.join(out, "served")
    os.makedirs(root, exist_ok=True)
    locations = ""
    for f in served:
        if f == "@media":
            make_media(root)
        elif f == "@socket":
            start_socket_peer(root)
        elif f == "@socket-variants":
            start_socket_variants(root)
        elif f == "@http-other":
            start_other_port_http(root)
        elif os.path.isdir(f):
            shutil.copytree(f, root, dirs_exist_ok=True, ignore=shutil.ignore_patterns("locations.nginx"))
            extra = os.path.join(f, "locations.nginx")
            if os.path.exists(extra):
                locations += open(extra).read()
        else:
            shutil.copyfile(f, os.path.join(root, os.path.basename(f)))
    logs = os.path.join(out, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    run = run_beside_nginx(qel, movie, out, root, options + ["--log-dir", logs], locations)
    want = open(expected).read()
    if run.returncode != 0 or run.stdout != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + run.stdout)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)
    check_host_events(os.path.splitext(expected)[0] + ".hostevents", os.path.join(logs, "hostevents.txt"), run.port)


def check_host_events(wanted_file, log, port):
    """The lines of WANTED_FILE ({port}: the server's port) are to be found in
    the host's event log in that order; a line starting with "!" is one the
    log must not hold anywhere."""
    if not os.path.exists(wanted_file):
        return
    seen = open(log).read().splitlines() if os.path.exists(log) else []
    at = 0
    for line in open(wanted_file).read().splitlines():
        line = line.replace("{port}", str(port))
        if line.startswith("!"):
            if line[1:] in seen:
                sys.stdout.write("host event log holds \"%s\"\n--- host events\n%s\n" % (line[1:], "\n".join(seen)))
                sys.exit(1)
            continue
        while at < len(seen) and seen[at] != line:
            at += 1
        if at == len(seen):
            sys.stdout.write("host event log lacks \"%s\" (in order)\n--- host events\n%s\n" % (line, "\n".join(seen)))
            sys.exit(1)
        at += 1


if __name__ == "__main__":
    main()
