#!/usr/bin/env python3
"""Runs movies at once against the rendezvous server of this folder on a
free loopback UDP port. Each movie is copied into the scratch folder beside
"rtmfp-port.txt" (the server's port) and run until it traces "done"; each
trace is compared with its expected file, and the server's verdict on the
wire forms it saw must be "ok". A movie with a file <Name>.qzs.cfg beside
its expected trace runs packed (qelpack, named by $QELPACK) into a bundle
that holds that file as its system configuration.

With the option --forward-hellos the server passes a hello for a client on
to that client (Forwarded IHello) instead of redirecting the initiator.
With --cookie-change the server's cookies last a second a period, and it
holds off the first handshake from each address until its cookie has gone
stale, so that the player must take a cookie change to connect.
With --late-first-fragment the first fragment of each flow the server opens
comes after the flow's second (which comes again after it).
With --peer SCRIPT,ARGUMENT a test peer of this folder runs beside the
movies (given the text after the comma and the server's port) until they
end.

usage: run_rtmfp_movies.py [--forward-hellos] [--late-first-fragment] [--cookie-change] [--peer SCRIPT,ARGUMENT] QEL OUTDIR MOVIE EXPECTED [...]
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def player_options(movie):
    """More player options for a movie, from a first line "// qel: ..." of
    its source beside the trace (the movie's name with .as)."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../content/rtmfp/peers",
                          os.path.splitext(os.path.basename(movie))[0] + ".as")
    if not os.path.exists(source):
        return []
    with open(source) as f:
        first = f.readline()
    return first[len("// qel:"):].split() if first.startswith("// qel:") else []


def bundle(movie, config, port):
    """The movie packed into a bundle beside it, with the configuration file
    and the server's port."""
    folder = os.path.splitext(movie)[0] + ".bundle"
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([os.environ["QELPACK"], "--bare", movie, folder], check=True)
    shutil.copyfile(config, os.path.join(folder, "qzs.cfg"))
    with open(os.path.join(folder, "rtmfp-port.txt"), "w") as f:
        f.write(port)
    return folder


def main():
    args = sys.argv[1:]
    server_env = dict(os.environ)
    if args and args[0] == "--forward-hellos":
        server_env["RTMFP_FORWARD_HELLOS"] = "1"
        args = args[1:]
    if args and args[0] == "--late-first-fragment":
        server_env["RTMFP_LATE_FIRST_FRAGMENT"] = "1"
        args = args[1:]
    if args and args[0] == "--cookie-change":
        server_env.update(RTMFP_PEER_COOKIE_PERIOD="1", RTMFP_PEER_COOKIE_HOLD="1")
        args = args[1:]
    peer = None
    if args and args[0] == "--peer":
        peer = args[1].split(",", 1)
        args = args[2:]
    qel, out = args[:2]
    pairs = list(zip(args[2::2], args[3::2]))
    os.makedirs(out, exist_ok=True)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "rtmfp_rendezvous.py")], stdout=subprocess.PIPE,
                              stderr=open(os.path.join(out, "server.log"), "w"), text=True, env=server_env)
    port = server.stdout.readline().strip()
    if not port:
        sys.exit("the rendezvous server did not start")
    with open(os.path.join(out, "rtmfp-port.txt"), "w") as f:
        f.write(port)
    # Groups' IP-multicast datagrams stay on loopback.
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"), QEL_RTMFP_MULTICAST_INTERFACE="127.0.0.1")
    runs = []
    helper = None
    try:
        if peer:
            helper = subprocess.Popen([sys.executable, os.path.join(HERE, peer[0]), peer[1], port],
                                      stderr=open(os.path.join(out, "peer.log"), "w"))
        for n, (movie, expected) in enumerate(pairs):
            # A movie may run more than once: each run has a copy of its own.
            copy = os.path.join(out, "%d-%s" % (n, os.path.basename(movie)))
            shutil.copyfile(movie, copy)
            config = os.path.splitext(expected)[0] + ".qzs.cfg"
            if os.path.exists(config):
                copy = bundle(copy, config, port)
            # Every movie ends on "done"; the bound only ends a run that
            # fails, and is wide: the slowest group takes about 40 seconds
            # on a quiet machine (its rounds are the protocol's periods).
            runs.append(subprocess.Popen([qel, "--trace", "--clock", "real", "--seconds", "75", "--end-on-trace",
                                          "done"] + player_options(movie) + [copy], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True, env=env))
        results = [r.communicate(timeout=85) for r in runs]
    finally:
        for r in runs:
            if r.poll() is None:
                r.kill()
        if helper:
            helper.terminate()
            helper.wait(timeout=5)
        server.terminate()
        server.wait(timeout=5)
    sys.exit(1 if verdict(out, pairs, runs, results) else 0)


def verdict(out, pairs, runs, results):
    """Whether a movie's trace or status was not the expected one or the
    server found faults in the wire forms (each written out)."""
    failed = False
    for (movie, expected), run, (got, err) in zip(pairs, runs, results):
        want = open(expected).read() if os.path.exists(expected) else ""
        if run.returncode != 0 or got != want:
            failed = True
            sys.stdout.write("=== %s\n--- expected\n%s--- got (status %d)\n%s--- stderr\n%s" %
                             (os.path.basename(movie), want, run.returncode, got, err))
    log = open(os.path.join(out, "server.log")).read()
    if "rtmfp_peer:" in log:
        failed = True
        sys.stdout.write("--- the server found faults\n" + log)
    return failed


if __name__ == "__main__":
    main()
