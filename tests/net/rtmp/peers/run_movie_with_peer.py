#!/usr/bin/env python3
"""Runs a movie against an RTMP server on a free loopback port: nginx with
its RTMP module ("nginx"), the application peer of this folder ("app", or
"slow" reading about 16 KB a second), the misbehaving server of this folder
("hostile", one port per mode), the application peer with the scratch folder
served over HTTP as well ("apphttp", its port in "http-port.txt"), or
the remoting gateway of tests/net/remoting ("remoting", over HTTP), or the
application peer behind the RTMPT front of this folder ("rtmpt" over HTTP,
"rtmps" over HTTPS with a certificate made for 127.0.0.1 and given to the
player as its extra trust file).

The movie is copied into the scratch folder beside a file "rtmp-port.txt"
holding the port, so it can load that file and connect to
rtmp://127.0.0.1:<port>/<application>; for the fronts the file holds their
"mode port" lines instead. The trace is compared with the
expected file.

usage: run_movie_with_peer.py nginx|app|apphttp|slow|hostile|remoting|rtmpt|rtmps QEL MOVIE EXPECTED OUTDIR [qel options...]
(with QEL_PEAK_MB=N in the environment, a peak memory of the player above N
MB fails the test)
"""
import functools
import http.server
import os
import resource
import shutil
import socket
import subprocess
import sys
import threading
import time

MODULE = "/usr/lib/nginx/modules/ngx_rtmp_module.so"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_nginx(out, live="", apps=""):
    """nginx with the RTMP module and its application "live"; live: more
    lines of that application's configuration; apps: more applications."""
    port = free_port()
    conf = os.path.join(out, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""load_module {MODULE};
daemon off;
master_process off;
worker_processes 1;
error_log {out}/nginx-error.log info;
pid {out}/nginx.pid;
events {{ worker_connections 64; }}
rtmp {{
    server {{
        listen 127.0.0.1:{port};
        chunk_size 4096;
        application live {{
            live on;
{live}        }}
{apps}    }}
}}
""")
    proc = subprocess.Popen(["nginx", "-p", out, "-c", conf, "-e", f"{out}/nginx-error.log"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_port(proc, port, "nginx with the RTMP module did not start (see %s/nginx-error.log)" % out)
    return proc, port


def wait_for_port(proc, port, failure):
    """Waits until the server `proc` accepts on the loopback port; ends the
    test with `failure` when it does not."""
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            if proc.poll() is not None:
                break
            time.sleep(0.02)
    proc.kill()
    sys.exit(failure)


def start_app_peer(out, script="rtmp_app_peer.py", env=None, lines=False):
    """The peer and its port (with `lines`, the text of its "mode port"
    lines)."""
    portfile = os.path.join(out, "peer-port.txt")
    if os.path.exists(portfile):
        os.remove(portfile)
    here = os.path.dirname(os.path.abspath(__file__))
    proc = subprocess.Popen([sys.executable, os.path.join(here, script), portfile], env=env)
    for _ in range(500):
        if os.path.exists(portfile):
            text = open(portfile).read()
            return proc, text if lines else int(text)
        if proc.poll() is not None:
            break
        time.sleep(0.01)
    proc.kill()
    sys.exit("the RTMP application peer did not start")


def make_certificate(out):
    cert, key = os.path.join(out, "front-cert.pem"), os.path.join(out, "front-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return cert, key


def start_front(out, upstream, tls):
    portfile = os.path.join(out, "front-ports.txt")
    if os.path.exists(portfile):
        os.remove(portfile)
    here = os.path.dirname(os.path.abspath(__file__))
    proc = subprocess.Popen([sys.executable, os.path.join(here, "rtmpt_front.py"), portfile, str(upstream)] +
                            list(tls))
    for _ in range(500):
        if os.path.exists(portfile):
            return proc, open(portfile).read()
        if proc.poll() is not None:
            break
        time.sleep(0.01)
    proc.kill()
    sys.exit("the RTMPT front did not start")


def stop_peer(proc):
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()


def run_copied_movie(qel, movie, out, options, port_files, env=None):
    """Runs a copy of the movie in the scratch folder, beside files holding
    the peers' ports ({file name: port}), in the environment given (by
    default this one, with a data folder in the scratch folder)."""
    copy = os.path.join(out, os.path.basename(movie))
    shutil.copyfile(movie, copy)
    for name, port in port_files.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(str(port))
    if env is None:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    # A minute, or longer for a movie given more seconds.
    seconds = int(options[options.index("--seconds") + 1]) if "--seconds" in options[:-1] else 0
    return subprocess.run([qel, "--trace"] + options + [copy], capture_output=True, text=True,
                          timeout=max(60, seconds + 20), env=env)


def check_trace(run, got, expected):
    want = open(expected).read()
    if run.returncode != 0 or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + got)
        sys.stdout.write("--- stderr\n" + run.stderr)
        sys.exit(1)


def main():
    peer, qel, movie, expected, out = sys.argv[1:6]
    options = sys.argv[6:]
    os.makedirs(out, exist_ok=True)
    if peer == "nginx":
        if not os.path.exists(MODULE) or shutil.which("nginx") is None:
            print("nginx with the RTMP module is not installed (scripts/install-deps)")
            sys.exit(1)
        proc, port = start_nginx(out)
    elif peer == "slow":
        proc, port = start_app_peer(out, env=dict(os.environ, QEL_PEER_SLOW_RATE="16384"))
    elif peer == "hostile":
        proc, port = start_app_peer(out, "rtmp_hostile_peer.py", lines=True)
    elif peer == "remoting":
        proc, port = start_app_peer(out, "../../remoting/remoting_gateway.py")
    else:
        proc, port = start_app_peer(out)
    front = None
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    if peer in ("rtmpt", "rtmps"):
        tls = make_certificate(out) if peer == "rtmps" else ()
        if tls:
            env["QEL_CA_FILE"] = tls[0]
        front, port = start_front(out, port, tls)
    ports = {"rtmp-port.txt": port}
    web = None
    if peer == "apphttp":
        # The scratch folder over HTTP too, its port in "http-port.txt".
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=out)
        handler.log_message = lambda *args: None
        web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=web.serve_forever, daemon=True).start()
        ports["http-port.txt"] = web.server_address[1]
    try:
        run = run_copied_movie(qel, movie, out, options, ports, env)
    finally:
        for p in (proc, front):
            if p is not None:
                stop_peer(p)
        if web is not None:
            web.shutdown()
    got = run.stdout
    # Measured figures a movie traces for the log, not for the comparison.
    lines = got.splitlines(keepends=True)
    for line in lines:
        if line.startswith("FIGURES "):
            sys.stdout.write(line)
    got = "".join(line for line in lines if not line.startswith("FIGURES "))
    limit = int(os.environ.get("QEL_PEAK_MB", "0"))
    if limit:
        # What a server sent must not cost the player more memory than this
        # (the peer, also waited for, is far smaller).
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
        if peak_mb > limit:
            got += "peak memory %d MB\n" % peak_mb
    check_trace(run, got, expected)


if __name__ == "__main__":
    main()
