#!/usr/bin/env python3
"""A lossy UDP relay on loopback that stands between every end of a test,
as a NAT would, and loses and reorders what it carries (the kernel here has
no netem).

    lossy_relay.py TARGET_PORT [--loss=0.05] [--delay=5] [--jitter=20] [--seed=1] [--remap=SECONDS]

Prints the port of its first front socket, which reaches 127.0.0.1:
TARGET_PORT (the server). A datagram that an end S sends to the front
socket of a target R leaves from S's own outer socket (made at S's first
datagram) towards R; a datagram that comes to S's outer socket from X goes
to S from X's front socket (made when X is first heard of). So every end is
seen at its outer socket, and every path between two ends crosses the relay
once each way. A datagram between two ends other than the server is
dropped with probability `loss`, else delivered after `delay` ms plus up
to `jitter` ms more (which reorders them). The test's rendezvous server
does not resend, so what it sends and gets is only delayed `delay` ms,
never lost or reordered. The same seed
gives the same choices. With --remap, SECONDS after the start every end
gets a new outer socket for what it sends to ends other than the server
(as a NAT that maps it anew): the old one then carries the server's
traffic alone, and what other ends still send there is lost. SIGUSR1 does
the same at once (once). At the end (SIGTERM, or idle for 60 s) it prints
what it carried and dropped to stderr."""
import heapq
import random
import select
import signal
import socket
import sys
import time


class Relay:
    def __init__(self, target, loss, delay, jitter, seed, remap=None):
        self.loss, self.delay, self.jitter = loss, delay, jitter
        self.rng = random.Random(seed)
        self.fronts = {}  # front socket -> the real address it reaches
        self.front_of = {}  # real address -> its front socket
        self.outers = {}  # outer socket -> the end it stands for
        self.outer_of = {}  # end's address -> its outer socket
        self.pending = []  # (due, order, socket, data, address)
        self.order = 0
        self.carried = self.dropped = 0
        self.server = target
        self.remap_at = time.monotonic() + remap if remap is not None else None
        self.remapped = False
        self.peer_outer = {}  # end -> its outer socket towards other ends, once remapped
        self.server_only = set()  # outer sockets left to the server's traffic
        self.refused = 0
        self.first = self.front(target)

    def socket(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
        return s

    def front(self, real):
        s = self.front_of.get(real)
        if s is None:
            s = self.front_of[real] = self.socket()
            self.fronts[s] = real
        return s

    def outer(self, end):
        s = self.outer_of.get(end)
        if s is None:
            s = self.outer_of[end] = self.socket()
            self.outers[s] = end
        return s

    def remap(self):
        """Every end known now gets a new outer socket towards the other ends."""
        self.remap_at = None
        if self.remapped:
            return
        self.remapped = True
        for end, old in list(self.outer_of.items()):
            new = self.socket()
            self.outers[new] = end
            self.peer_outer[end] = new
            self.server_only.add(old)
        print("relay: %d ends mapped anew" % len(self.peer_outer), file=sys.stderr, flush=True)

    def carry(self, out, data, to, now, server=False):
        self.carried += 1
        if self.rng.random() < self.loss and not server:
            self.dropped += 1
            return
        due = now + self.delay + (0 if server else self.rng.random() * self.jitter)
        self.order += 1
        heapq.heappush(self.pending, (due, self.order, out, data, to))

    def run(self):
        idle_since = time.monotonic()
        while True:
            now = time.monotonic()
            timeout = 0.5
            if self.pending:
                timeout = max(0.0, min(timeout, self.pending[0][0] - now))
            ready, _, _ = select.select(list(self.fronts) + list(self.outers), [], [], timeout)
            now = time.monotonic()
            for s in ready:
                try:
                    data, addr = s.recvfrom(65536)
                except OSError:
                    continue
                idle_since = now
                if s in self.fronts:
                    to = self.fronts[s]
                    out = self.outer(addr)
                    if to != self.server:
                        out = self.peer_outer.get(addr, out)
                    self.carry(out, data, to, now, to == self.server)
                elif s in self.server_only and addr != self.server:
                    self.refused += 1
                else:
                    self.carry(self.front(addr), data, self.outers[s], now, addr == self.server)
            while self.pending and self.pending[0][0] <= now:
                _, _, out, data, to = heapq.heappop(self.pending)
                try:
                    out.sendto(data, to)
                except OSError:
                    pass
            if self.remap_at is not None and now >= self.remap_at:
                self.remap()
            if now - idle_since > 60:
                return


def main():
    target = ("127.0.0.1", int(sys.argv[1]))
    opts = dict(a[2:].split("=", 1) for a in sys.argv[2:] if a.startswith("--"))
    relay = Relay(target, float(opts.get("loss", 0.05)), float(opts.get("delay", 5)) / 1000,
                  float(opts.get("jitter", 20)) / 1000, int(opts.get("seed", 1)),
                  float(opts["remap"]) if "remap" in opts else None)
    print(relay.first.getsockname()[1], flush=True)

    def report(*_):
        print("relay: carried %d, dropped %d" % (relay.carried, relay.dropped) +
              (", lost at old mappings %d" % relay.refused if relay.server_only else ""), file=sys.stderr, flush=True)
        sys.exit(0)

    signal.signal(signal.SIGTERM, report)
    # Remapped at the next turn of the loop (at most half a second later).
    signal.signal(signal.SIGUSR1, lambda *_: setattr(relay, "remap_at", time.monotonic()))
    relay.run()
    report()


if __name__ == "__main__":
    main()
