#!/usr/bin/env python3
"""Runs one RTMFP movie in a network namespace of its own (a user and
network namespace made with unshare; skipped, exit status 77, where the
system allows none) that holds the rendezvous server on loopback and a veth
pair at 192.0.2.1. Once the player told the server its addresses
(setPeerInfo), the address 192.0.2.77 is added to the veth's end: the
player hears of the change, and the movie checks that the server is told
the new address. Traces are compared as by run_rtmfp_movies.py.

usage: run_rtmfp_netchange.py QEL OUTDIR MOVIE EXPECTED
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_rtmfp_movies  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "rtmp", "peers"))
import run_movie_netchange as netns  # noqa: E402

ADDED = "192.0.2.77"


def sh(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def inside(qel, out, movie, expected):
    sh("ip", "link", "set", "lo", "up")
    sh("ip", "link", "add", "n0", "type", "veth", "peer", "name", "n1")
    sh("ip", "addr", "add", "192.0.2.1/24", "dev", "n0")
    sh("ip", "link", "set", "n0", "up")
    sh("ip", "link", "set", "n1", "up")
    log_path = os.path.join(out, "server.log")
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "rtmfp_rendezvous.py")], stdout=subprocess.PIPE,
                              stderr=open(log_path, "w"), text=True)
    run = None
    try:
        port = server.stdout.readline().strip()
        if not port:
            sys.exit("the rendezvous server did not start")
        with open(os.path.join(out, "rtmfp-port.txt"), "w") as f:
            f.write(port)
        copy = os.path.join(out, os.path.basename(movie))
        shutil.copyfile(movie, copy)
        run = subprocess.Popen([qel, "--trace", "--clock", "real", "--seconds", "40", "--end-on-trace", "done",
                                copy], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data")))
        # The address comes once the player told the server where it is.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and run.poll() is None:
            if "setPeerInfo:" in open(log_path).read():
                break
            time.sleep(0.05)
        sh("ip", "addr", "add", ADDED + "/24", "dev", "n0")
        results = [run.communicate(timeout=60)]
    finally:
        for p in (run, server):
            if p and p.poll() is None:
                p.kill()
                p.wait()
    sys.exit(1 if run_rtmfp_movies.verdict(out, [(movie, expected)], [run], results) else 0)


def main():
    qel, out, movie, expected = sys.argv[1:5]
    os.makedirs(out, exist_ok=True)
    if netns.in_own_namespace(__file__):
        inside(qel, os.path.abspath(out), movie, expected)


if __name__ == "__main__":
    main()
