#!/usr/bin/env python3
"""Runs a route movie in a network namespace of its own, where it may use
the fixed ports of RTMP's fallbacks (1935, 443, 80) without meeting
anything else on the machine, and where the address 10.9.9.9 can only be
reached through tinyproxy (routing rules prohibit it for every source
address but the proxy's 127.0.0.3).

In the namespace:
  the application peer on a free port P of every address, and on
  127.0.0.1:443, 127.0.0.2:80 and 127.0.0.4:1935;
  an RTMPT front over HTTP on 10.9.9.9:80 and a TLS relay (certificate for
  10.9.9.9, given to the player as its extra trust file) on 10.9.9.9:S,
  both in front of the application peer;
  tinyproxy on 127.0.0.1:X, and a second one asking for credentials
  (BasicAuth) on 127.0.0.1:Y;
  a server on Q of every address that accepts connections and never
  answers.
The movie is copied beside "route-ports.txt" with the lines "app P",
"tls S", "proxy X", "authproxy Y", "silent Q" and "closed C" (a port where
nothing listens). The player's http_proxy and https_proxy name tinyproxy, the one
asking for credentials for movies whose name holds "Auth".

usage: run_movie_in_netns.py QEL MOVIE EXPECTED OUTDIR [qel options...]
"""
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_movie_with_peer as peers  # noqa: E402

MARK = "QEL_ROUTE_NETNS"
HIDDEN = "10.9.9.9"
PROXY_SOURCE = "127.0.0.3"


def enter_namespace():
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        sys.exit("unshare and ip are needed (util-linux, iproute2: scripts/install-deps)")
    flags = ["-n"] if os.geteuid() == 0 else ["-r", "-n"]
    env = dict(os.environ, **{MARK: "1"})
    os.execvpe("unshare", ["unshare"] + flags + [sys.executable] + sys.argv, env)


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True)


def set_up_network():
    ip("link", "set", "lo", "up")
    ip("addr", "add", HIDDEN + "/32", "dev", "lo")
    # Local addresses are looked up after the rules that hide 10.9.9.9 from
    # all but the proxy.
    ip("rule", "add", "pref", "5", "from", PROXY_SOURCE, "to", HIDDEN, "lookup", "local")
    ip("rule", "add", "pref", "10", "to", HIDDEN, "prohibit")
    ip("rule", "add", "pref", "20", "lookup", "local")
    ip("rule", "del", "pref", "0")


def wait_for_file(path, proc, what):
    for _ in range(500):
        if os.path.exists(path):
            return open(path).read()
        if proc.poll() is not None:
            break
        time.sleep(0.01)
    proc.kill()
    sys.exit(what + " did not start")


def start(out, name, args):
    portfile = os.path.join(out, name + "-ports.txt")
    if os.path.exists(portfile):
        os.remove(portfile)
    here = os.path.dirname(os.path.abspath(__file__))
    proc = subprocess.Popen([sys.executable, os.path.join(here, args[0]), portfile] + args[1:])
    return proc, wait_for_file(portfile, proc, name)


def front_port(text, name):
    for line in text.splitlines():
        f = line.split(" ")
        if len(f) == 2 and f[0] == name:
            return int(f[1])
    sys.exit("no %s in the front's ports" % name)


def make_certificate(out):
    cert, key = os.path.join(out, "hidden-cert.pem"), os.path.join(out, "hidden-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + HIDDEN,
                    "-addext", "subjectAltName=IP:" + HIDDEN, "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return cert, key


def start_tinyproxy(out, name, auth):
    port = peers.free_port()
    conf = os.path.join(out, name + ".conf")
    with open(conf, "w") as f:
        f.write("Port %d\nListen 127.0.0.1\nBind %s\nTimeout 60\nMaxClients 50\n" % (port, PROXY_SOURCE) +
                "LogFile \"%s/%s.log\"\nLogLevel Info\nAllow 127.0.0.1\nDisableViaHeader Yes\n" % (out, name) +
                ("BasicAuth player secret\n" if auth else ""))
    proc = subprocess.Popen(["tinyproxy", "-d", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peers.wait_for_port(proc, port, "tinyproxy did not start (see %s/%s.log)" % (out, name))
    return proc, port


def start_silent_server():
    """Accepts connections on a free port and keeps them open without a word."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("0.0.0.0", 0))
    server.listen(8)
    kept = []

    def serve():
        while True:
            try:
                kept.append(server.accept()[0])
            except OSError:
                return

    threading.Thread(target=serve, daemon=True).start()
    return server.getsockname()[1]


def main():
    if shutil.which("tinyproxy") is None:
        sys.exit("tinyproxy is not installed (scripts/install-deps)")
    if os.environ.get(MARK) != "1":
        enter_namespace()
    qel, movie, expected, out = sys.argv[1:5]
    options = sys.argv[5:]
    os.makedirs(out, exist_ok=True)
    set_up_network()
    running = []
    try:
        app, port = start(out, "app", ["rtmp_app_peer.py", "0.0.0.0", "127.0.0.1:443", "127.0.0.2:80",
                                       "127.0.0.4:1935"])
        running.append(app)
        port = int(port)
        front, _ = start(out, "front", ["rtmpt_front.py", str(port), "ok@%s:80" % HIDDEN])
        running.append(front)
        cert, key = make_certificate(out)
        relay, text = start(out, "relay", ["rtmpt_front.py", str(port), cert, key, "tls@%s:0" % HIDDEN])
        running.append(relay)
        proxy, proxy_port = start_tinyproxy(out, "tinyproxy", False)
        running.append(proxy)
        auth, auth_port = start_tinyproxy(out, "tinyproxy-auth", True)
        running.append(auth)
        silent = start_silent_server()
        ports = "app %d\ntls %d\nproxy %d\nauthproxy %d\nsilent %d\nclosed %d\n" % (
            port, front_port(text, "tls@" + HIDDEN), proxy_port, auth_port, silent, peers.free_port())
        used = auth_port if "Auth" in os.path.basename(movie) else proxy_port
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"), QEL_CA_FILE=cert,
                   http_proxy="http://127.0.0.1:%d" % used, https_proxy="http://127.0.0.1:%d" % used)
        env.pop(MARK, None)
        run = peers.run_copied_movie(qel, movie, out, options, {"route-ports.txt": ports}, env)
    finally:
        for p in running:
            peers.stop_peer(p)
    peers.check_trace(run, run.stdout, expected)


if __name__ == "__main__":
    main()
