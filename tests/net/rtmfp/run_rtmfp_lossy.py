#!/usr/bin/env python3
"""Runs movies at once in a network namespace of their own (only loopback,
so that the ends know no other address of each other), each end reaching
the rendezvous server and every other end through lossy_relay.py (5 % of
the datagrams between players lost, the rest delayed 5 to 25 ms, which
reorders them; the server's own only delayed 5 ms).
Each movie's trace, less its "delay" lines, is compared with its expected
file; the delays (milliseconds, by kind) are summed up on stdout and in
OUTDIR/delivery.txt. Exits 77 where no namespace can be made.
$RTMFP_RELAY_LOSS sets another loss; $RTMFP_NO_RELAY gives the movies the
server's own port (no relay), for comparison.

With --remap the relay maps every end anew for the paths between players
(lossy_relay.py, SIGUSR1) as soon as a movie traces its first "delay" line,
so while posts are on their way: the sessions between them must follow
their far ends to the new addresses.

usage: run_rtmfp_lossy.py [--remap] QEL OUTDIR MOVIE EXPECTED [...]
"""
import os
import signal
import statistics
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_rtmfp_movies as movies  # noqa: E402


def inside():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    args = sys.argv[1:]
    remap = False
    if args and args[0] == "--remap":
        remap = True
        args = args[1:]
    qel, out = args[:2]
    pairs = list(zip(args[2::2], args[3::2]))
    os.makedirs(out, exist_ok=True)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "rtmfp_rendezvous.py")], stdout=subprocess.PIPE,
                              stderr=open(os.path.join(out, "server.log"), "w"), text=True)
    port = server.stdout.readline().strip()
    relay = subprocess.Popen([sys.executable, os.path.join(HERE, "lossy_relay.py"), port,
                              "--loss=" + os.environ.get("RTMFP_RELAY_LOSS", "0.05"), "--delay=5", "--jitter=20",
                              "--seed=88"], stdout=subprocess.PIPE,
                             stderr=open(os.path.join(out, "relay.log"), "w"), text=True)
    front = relay.stdout.readline().strip()
    if not port or not front:
        sys.exit("the server or the relay did not start")
    with open(os.path.join(out, "rtmfp-port.txt"), "w") as f:
        f.write(port if os.environ.get("RTMFP_NO_RELAY") else front)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
    runs = []
    outputs = []
    remapped = threading.Event()

    def collect(stream, lines, watch):
        for line in stream:
            lines.append(line)
            if watch and line.startswith("delay ") and not remapped.is_set():
                remapped.set()
                relay.send_signal(signal.SIGUSR1)

    readers = []
    try:
        for n, (movie, expected) in enumerate(pairs):
            copy = os.path.join(out, "%d-%s" % (n, os.path.basename(movie)))
            with open(movie, "rb") as src, open(copy, "wb") as dst:
                dst.write(src.read())
            runs.append(subprocess.Popen([qel, "--trace", "--clock", "real", "--seconds", "100", "--end-on-trace",
                                          "done", copy], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                         env=env))
            got, err = [], []
            outputs.append((got, err))
            readers += [threading.Thread(target=collect, args=(runs[-1].stdout, got, remap)),
                        threading.Thread(target=collect, args=(runs[-1].stderr, err, False))]
        for t in readers:
            t.start()
        for r in runs:
            r.wait(timeout=130)
        for t in readers:
            t.join()
        results = [("".join(got), "".join(err)) for got, err in outputs]
    finally:
        for r in runs:
            if r.poll() is None:
                r.kill()
        relay.terminate()
        relay.wait(timeout=5)
        server.terminate()
        server.wait(timeout=5)
    delays = {}
    kept = []
    for got, err in results:
        lines = []
        for line in got.splitlines(True):
            if line.startswith("delay "):
                _, kind, ms = line.split()
                delays.setdefault(kind, []).append(int(ms))
            else:
                lines.append(line)
        kept.append(("".join(lines), err))
    summary = []
    for kind, values in sorted(delays.items()):
        values.sort()
        summary.append("%s posts: %d delivered, median %d ms, 90th percentile %d ms, longest %d ms" % (
            kind, len(values), statistics.median(values), values[int(len(values) * 0.9) - 1], values[-1]))
    summary.append(open(os.path.join(out, "relay.log")).read().strip())
    with open(os.path.join(out, "delivery.txt"), "w") as f:
        f.write("\n".join(summary) + "\n")
    print("\n".join(summary))
    sys.exit(1 if movies.verdict(out, pairs, runs, kept) else 0)


def main():
    if os.environ.get("QEL_LOSSY_INSIDE"):
        inside()
        return
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True)
    if probe.returncode != 0:
        print("no network namespace can be made here")
        sys.exit(77)
    r = subprocess.run(["unshare", "-rn", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                       env=dict(os.environ, QEL_LOSSY_INSIDE="1"))
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
