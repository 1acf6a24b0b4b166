#!/usr/bin/env python3
"""A group's IP-multicast test peer that publishes a multicast stream by
datagrams alone: no member links to it. Every half second it names the
streams published in the group (options 0x21): "other0" to "other14",
"live", then "extra"; a group knows at most 16 streams, so a member that
heard of none before takes all but "extra". Every 100 ms it sends the next
message of "live" (1, 2, 3, ... until it is stopped) as one fragment
(option 0x01 with the key, option 0x0d with the fragment: flags 0x20,
VLU index, the message). A message is a data message (type 18, the
timestamp, AMF0 "onChunk", its number and a text of 10 + number % 7
letters a, b, c, ...), as the rendezvous server feeds them. Datagrams are the group's (group_update_peer.py).

The group is a specifier's with multicast, named NAME, a space and the
test run's server port (so that runs at the same time do not hear each
other).

With a third part "relay" the group also has IP-multicast member updates
(so that members on other addresses find each other) and the peer names
"live" alone.

With a third part "returns" the peer publishes "live" in runs instead:
run k (1, 2, ...) names "live" every half second, sends messages
100 k + 1 to 100 k + 15 as fragments 1 to 15, then the end of the stream
(fragment 16, flags 0x21, no data), waits a second and starts the next
run: the publisher unpublishes and publishes again.

usage: group_stream_peer.py NAME,GROUP:PORT[,returns|,relay] SERVER_PORT
"""
import sys
import time

from group_update_peer import Group, address, loopback_sender
from rtmfp_peer import option, vlu
from rtmfp_rendezvous import Rendezvous


def main():
    name, at, *mode = sys.argv[1].split(",")
    prefix = option(0x01, b"") + option(0x0e, (name + " " + sys.argv[2]).encode())
    if mode == ["relay"]:
        prefix += option(0x1b, b"")
    group = Group("G:" + prefix.hex())
    to = address(at)
    sender = loopback_sender()
    if mode == ["returns"]:
        returns(group, sender, to)
    keys = [b"live"] if mode == ["relay"] else [b"other%d" % k for k in range(15)] + [b"live", b"extra"]
    announcement = group.seal(b"".join(option(0x21, k) for k in keys))
    i = 0
    while True:
        if i % 5 == 0:
            sender.sendto(announcement, to)
        i += 1
        fragment = b"\x20" + vlu(i) + Rendezvous.chunk_message(i)
        sender.sendto(group.seal(option(0x01, b"live") + option(0x0d, fragment)), to)
        time.sleep(0.1)


def returns(group, sender, to):
    announcement = group.seal(option(0x21, b"live"))
    run = 0
    while True:
        run += 1
        for i in range(1, 16):
            if i % 5 == 1:
                sender.sendto(announcement, to)
            fragment = b"\x20" + vlu(i) + Rendezvous.chunk_message(100 * run + i)
            sender.sendto(group.seal(option(0x01, b"live") + option(0x0d, fragment)), to)
            time.sleep(0.1)
        sender.sendto(group.seal(option(0x01, b"live") + option(0x0d, b"\x21" + vlu(16))), to)
        time.sleep(1)


if __name__ == "__main__":
    main()
