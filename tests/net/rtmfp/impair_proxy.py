#!/usr/bin/env python3
"""A seeded UDP impairment proxy for the tests, on loopback only.

    impair_proxy.py TARGET_PORT [--loss=0.01] [--delay=20] [--jitter=0] [--seed=1]

Datagrams from the first client that writes to the proxy go to 127.0.0.1:
TARGET_PORT, the target's answers back to that client. Each datagram is
dropped with probability `loss`, and otherwise delivered after `delay`
milliseconds plus up to `jitter` more (so jitter reorders). The same seed
gives the same choices. Prints its port, then runs until stopped or idle for
60 seconds."""
import heapq
import random
import select
import socket
import sys
import time


def main():
    target = ("127.0.0.1", int(sys.argv[1]))
    opts = dict(a[2:].split("=", 1) for a in sys.argv[2:] if a.startswith("--"))
    loss = float(opts.get("loss", 0))
    delay = float(opts.get("delay", 0)) / 1000
    jitter = float(opts.get("jitter", 0)) / 1000
    rng = random.Random(int(opts.get("seed", 1)))
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", 0))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    for s in (front, back):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    print(front.getsockname()[1], flush=True)
    client = None
    pending = []  # (due, order, socket, data, address)
    order = 0
    idle_since = time.monotonic()
    while True:
        now = time.monotonic()
        timeout = 0.5
        if pending:
            timeout = max(0.0, min(timeout, pending[0][0] - now))
        ready, _, _ = select.select([front, back], [], [], timeout)
        now = time.monotonic()
        for s in ready:
            data, addr = s.recvfrom(65536)
            idle_since = now
            if s is front:
                client = addr
                out, to = back, target
            else:
                if client is None:
                    continue
                out, to = front, client
            if rng.random() < loss:
                continue
            due = now + delay + (rng.random() * jitter if jitter else 0)
            order += 1
            heapq.heappush(pending, (due, order, out, data, to))
        while pending and pending[0][0] <= now:
            _, _, out, data, to = heapq.heappop(pending)
            out.sendto(data, to)
        if now - idle_since > 60:
            return


if __name__ == "__main__":
    main()
