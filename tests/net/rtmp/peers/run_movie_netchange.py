#!/usr/bin/env python3
"""Runs a movie in a network namespace of its own (a user and network
namespace made with unshare; skipped, exit status 77, where the system
allows none) that holds loopback, a veth pair at 192.0.2.1 (IPv6 off, so
that no address comes by itself), the application peer of this folder and
the RTMPT front before it. The movie is copied beside "rtmp-port.txt" with
the lines "app P" (the peer) and the front's "mode port" lines. Once the
movie traces "ready", the address 192.0.2.77 is added to the veth's end:
the player hears of a network change. The trace is compared with the
expected file.

usage: run_movie_netchange.py QEL MOVIE EXPECTED OUTDIR
"""
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_movie_with_peer as peers  # noqa: E402

SKIP = 77
MARK = "QEL_NETCHANGE_INSIDE"
ADDED = "192.0.2.77"


def sh(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def set_up_network():
    sh("ip", "link", "set", "lo", "up")
    for name in ("all", "default"):
        try:
            with open("/proc/sys/net/ipv6/conf/%s/disable_ipv6" % name, "w") as f:
                f.write("1")
        except OSError:
            pass
    sh("ip", "link", "add", "n0", "type", "veth", "peer", "name", "n1")
    sh("ip", "addr", "add", "192.0.2.1/24", "dev", "n0")
    sh("ip", "link", "set", "n0", "up")
    sh("ip", "link", "set", "n1", "up")


def inside(qel, movie, expected, out):
    set_up_network()
    app, app_port = peers.start_app_peer(out)
    front = None
    run = None
    try:
        front, front_ports = peers.start_front(out, app_port, ())
        copy = os.path.join(out, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        with open(os.path.join(out, "rtmp-port.txt"), "w") as f:
            f.write("app %d\n%s" % (app_port, front_ports))
        run = subprocess.Popen([qel, "--trace", "--clock", "real", "--seconds", "60", "--end-on-trace", "done", copy],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data")))
        lines = []
        ready = threading.Event()
        errors = []

        def read_out():
            for line in run.stdout:
                lines.append(line)
                if line.strip() == "ready":
                    ready.set()
            ready.set()

        def read_err():
            errors.append(run.stderr.read())

        readers = [threading.Thread(target=read_out), threading.Thread(target=read_err)]
        for t in readers:
            t.start()
        # The connections are up (or the movie ended) before the change.
        ready.wait(60)
        if run.poll() is None:
            sh("ip", "addr", "add", ADDED + "/24", "dev", "n0")
        try:
            run.wait(timeout=90)
        except subprocess.TimeoutExpired:
            run.kill()
            run.wait()
        for t in readers:
            t.join()
    finally:
        if run is not None and run.poll() is None:
            run.kill()
            run.wait()
        for p in (app, front):
            if p is not None:
                peers.stop_peer(p)
    got = "".join(lines)
    want = open(expected).read()
    if run.returncode != 0 or got != want:
        sys.stdout.write("--- expected\n" + want + "--- got (status %d)\n" % run.returncode + got)
        sys.stdout.write("--- stderr\n" + "".join(errors))
        sys.exit(1)


def in_own_namespace(script):
    """True inside the namespace; outside, runs `script` with this
    process's arguments in a user and network namespace of its own and
    exits with its status (77 where none can be made)."""
    if os.environ.get(MARK) == "1":
        return True
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        print("skipped: unshare and ip are needed (util-linux, iproute2)")
        sys.exit(SKIP)
    probe = subprocess.run(["unshare", "-rn", "sh", "-c", "ip link add q0 type veth peer name q1"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("skipped: this system makes no network namespaces for the test")
        sys.exit(SKIP)
    r = subprocess.run(["unshare", "-rn", "--", sys.executable, os.path.abspath(script)] + sys.argv[1:],
                       env=dict(os.environ, **{MARK: "1"}))
    sys.exit(r.returncode)


def main():
    qel, movie, expected, out = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    if in_own_namespace(__file__):
        inside(qel, movie, expected, os.path.abspath(out))


if __name__ == "__main__":
    main()
