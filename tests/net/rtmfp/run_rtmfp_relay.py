#!/usr/bin/env python3
"""Runs RTMFP movies whose players reach each other only through a TURN
relay: each player in a network namespace of its own, joined by a veth pair
to a middle namespace that holds the rendezvous server and the relay
(turn_relay.py) on 10.0.0.1 and forwards nothing. So a player reaches the
server and the relay, never another player directly (checked first with a
probe datagram). Each movie runs packed with its <Name>.qzs.cfg (which names
the relay, "RTMFPTURNProxy=10.0.0.1") and finds the server's address in
"rtmfp-server.txt"; traces are compared as by run_rtmfp_movies.py, and the
relay's log must show each player's allocation and its release, and
datagrams relayed between the players.

With --coturn the relay is coturn (anonymous, on 10.0.0.1): it makes and
releases the allocation, but relays nothing for the players (they send no
CreatePermission, which it requires), so its log is checked for the
allocation and its release only.

The namespaces are made in a user namespace of the test's own (unshare);
where the system allows none, the test is skipped (exit status 77).

usage: run_rtmfp_relay.py [--coturn] QEL OUTDIR MOVIE EXPECTED [MOVIE EXPECTED ...]
"""
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run_rtmfp_movies  # noqa: E402

SKIP = 77
MIDDLE = "10.0.0.1"
PROBE = r"""
import socket, sys
role, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
if role == "listen":
    s.bind((host, port))
    s.settimeout(float(sys.argv[4]))
    print("ready", flush=True)
    try:
        s.recvfrom(100)
        print("got")
    except socket.timeout:
        print("none")
else:
    try:
        s.sendto(b"probe", (host, port))
    except OSError:
        pass
"""


def sh(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def in_ns(pid, *args):
    return ["nsenter", "-t", str(pid), "-n", "--"] + list(args)


def namespace_of(pid):
    return os.readlink("/proc/%d/ns/net" % pid)


def make_peer_namespace(index):
    """A namespace holding process for one player at 10.0.<index>.2, its
    only route through the middle (10.0.<index>.1)."""
    holder = subprocess.Popen(["unshare", "-n", "sleep", "600"])
    ours = namespace_of(os.getpid())
    for _ in range(500):
        if namespace_of(holder.pid) != ours:
            break
        time.sleep(0.01)
    else:
        raise RuntimeError("the player's namespace was not made")
    near, far = "m%d" % index, "p%d" % index
    sh("ip", "link", "add", near, "type", "veth", "peer", "name", far)
    sh("ip", "link", "set", far, "netns", str(holder.pid))
    sh("ip", "addr", "add", "10.0.%d.1/24" % index, "dev", near)
    sh("ip", "link", "set", near, "up")
    for cmd in (["ip", "link", "set", "lo", "up"], ["ip", "addr", "add", "10.0.%d.2/24" % index, "dev", far],
                ["ip", "link", "set", far, "up"], ["ip", "route", "add", "default", "via", "10.0.%d.1" % index]):
        sh(*in_ns(holder.pid, *cmd))
    return holder


def reaches(sender, receiver_pid, host, port):
    """Whether a datagram sent from the namespace of `sender` (a pid, or
    None for the middle) arrives at host:port in the namespace of
    `receiver_pid`."""
    listen = [sys.executable, "-c", PROBE, "listen", host, str(port), "2"]
    listener = subprocess.Popen(in_ns(receiver_pid, *listen) if receiver_pid else listen, stdout=subprocess.PIPE,
                                text=True)
    listener.stdout.readline()
    send = [sys.executable, "-c", PROBE, "send", host, str(port)]
    for _ in range(3):
        subprocess.run(in_ns(sender, *send) if sender else send, check=True)
    return listener.communicate(timeout=10)[0].strip() == "got"


def start_coturn(out):
    log = os.path.join(out, "turn.log")
    for name in ("turn.log", "turndb"):
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    return subprocess.Popen(["turnserver", "-n", "-v", "--no-auth", "--listening-ip=" + MIDDLE, "--listening-port=3478",
                             "--relay-ip=" + MIDDLE, "--min-port=49152", "--max-port=65535", "--no-cli", "--no-tls",
                             "--no-dtls", "--log-file=" + log, "--simple-log",
                             "--pidfile=" + os.path.join(out, "turn.pid"),
                             "--userdb=" + os.path.join(out, "turndb"), "--no-stdout-log"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), log


def inside(qel, out, pairs, coturn):
    sh("ip", "link", "set", "lo", "up")
    sh("ip", "addr", "add", MIDDLE + "/32", "dev", "lo")
    with open("/proc/sys/net/ipv4/ip_forward", "w") as f:
        f.write("0")
    holders = [make_peer_namespace(n + 1) for n in range(len(pairs))]
    procs = []
    try:
        # The path between players is refused; the middle is reachable.
        if len(holders) > 1 and reaches(holders[0].pid, holders[1].pid, "10.0.2.2", 40000):
            sys.exit("the players' namespaces reach each other directly")
        if not reaches(holders[0].pid, None, MIDDLE, 40001):
            sys.exit("a player does not reach the middle namespace")
        env = dict(os.environ, RTMFP_PEER_BIND=MIDDLE, RTMFP_RELAY_HOST=MIDDLE)
        if coturn:
            # The players ask again every 5 s while it starts.
            relay, relay_log = start_coturn(out)
            procs.append(relay)
        else:
            relay_log = os.path.join(out, "relay.log")
            open(relay_log, "w").close()
            relay = subprocess.Popen([sys.executable, os.path.join(HERE, "turn_relay.py"), MIDDLE, "--lifetime=8",
                                      "--log=" + relay_log], stdout=subprocess.PIPE, text=True)
            procs.append(relay)
            if relay.stdout.readline().strip() != "ready":
                sys.exit("the relay did not start")
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "rtmfp_rendezvous.py")], stdout=subprocess.PIPE,
                                  stderr=open(os.path.join(out, "server.log"), "w"), text=True, env=env)
        procs.append(server)
        port = server.stdout.readline().strip()
        if not port:
            sys.exit("the rendezvous server did not start")
        runs = []
        player_env = dict(os.environ, XDG_DATA_HOME=os.path.join(out, "data"))
        for n, ((movie, expected), holder) in enumerate(zip(pairs, holders)):
            copy = os.path.join(out, "%d-%s" % (n, os.path.basename(movie)))
            shutil.copyfile(movie, copy)
            folder = run_rtmfp_movies.bundle(copy, os.path.splitext(expected)[0] + ".qzs.cfg", port)
            with open(os.path.join(folder, "rtmfp-server.txt"), "w") as f:
                f.write("%s:%s" % (MIDDLE, port))
            runs.append(subprocess.Popen(
                in_ns(holder.pid, qel, "--trace", "--clock", "real", "--seconds", "40", "--end-on-trace", "done",
                      *run_rtmfp_movies.player_options(movie), folder),
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=player_env))
        procs += runs
        results = [r.communicate(timeout=80) for r in runs]
        # The relay hears the releases as the players close.
        time.sleep(0.5)
    finally:
        for p in procs + holders:
            if p.poll() is None:
                p.kill()
                p.wait()
    failed = run_rtmfp_movies.verdict(out, pairs, runs, results)
    if coturn:
        problems = check_coturn(open(relay_log, errors="replace").read(), len(pairs))
    else:
        problems = check_relay([line.split() for line in open(relay_log)], len(pairs), port)
    if problems:
        failed = True
        sys.stdout.write("--- the relay's log: %s\n%s" % ("; ".join(problems), open(relay_log).read()[-4000:]))
    sys.exit(1 if failed else 0)


def check_relay(events, players, server_port):
    """What the relay's log lacks: one allocation and one release per
    player, and datagrams between the players' relayed addresses or from one
    player to another (anything not to or from the server)."""
    problems = []
    allocated = {e[1]: e[2] for e in events if e[0] == "allocate"}
    released = {e[1] for e in events if e[0] == "release"}
    if len(allocated) != players:
        problems.append("%d allocations for %d players" % (len(allocated), players))
    if set(allocated) != released:
        problems.append("allocations not released: %s" % sorted(set(allocated) - released))
    server = "%s:%s" % (MIDDLE, server_port)
    between = [e for e in events if e[0] in ("send", "data") and server not in e[1:]]
    if not between:
        problems.append("no datagram relayed between the players")
    if any(e[0] == "malformed" for e in events):
        problems.append("malformed messages")
    return problems


def check_coturn(log, players):
    """What coturn's log lacks: an allocation per player, each deleted
    when its player released it (not for lack of refreshes)."""
    problems = []
    made = len(re.findall(r"ALLOCATE processed, success", log))
    released = len(re.findall(r"refreshed, .*lifetime=0\n", log))
    if made != players:
        problems.append("%d allocations for %d players" % (made, players))
    if released < players:
        problems.append("%d releases for %d players" % (released, players))
    return problems


def main():
    args = sys.argv[1:]
    coturn = args[:1] == ["--coturn"]
    if coturn:
        args = args[1:]
    qel, out = args[:2]
    pairs = list(zip(args[2::2], args[3::2]))
    os.makedirs(out, exist_ok=True)
    if os.environ.get("QEL_RELAY_INSIDE") == "1":
        inside(qel, os.path.abspath(out), pairs, coturn)
        return
    # A user and network namespace of our own, where veth pairs can be made.
    probe = subprocess.run(["unshare", "-rn", "sh", "-c", "command -v nsenter >/dev/null && ip link add q0 type veth peer name q1 && unshare -n true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("skipped: this system makes no network namespaces for the test")
        sys.exit(SKIP)
    if coturn and not shutil.which("turnserver"):
        print("skipped: coturn is not installed")
        sys.exit(SKIP)
    r = subprocess.run(["unshare", "-rn", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                       env=dict(os.environ, QEL_RELAY_INSIDE="1"))
    sys.exit(r.returncode)


if __name__ == "__main__":
    main()
