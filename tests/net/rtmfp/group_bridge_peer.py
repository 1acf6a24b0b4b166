#!/usr/bin/env python3
"""A group's IP-multicast test peer that carries a group's datagrams from
one multicast address to another, without the members in them: options
0x1a (announcements), 0x1b (member updates) and 0x2a (requests for
announcements) are left out, everything else goes on as it came. So the
members on the second address hear the streams published on the first
(their keys and fragments) but never learn of their publishers, and link
to none of them. Datagrams are the group's (group_update_peer.py).

The group is a specifier's with multicast and member updates, named NAME,
a space and the test run's server port (so that runs at the same time do
not hear each other).

usage: group_bridge_peer.py NAME,FROM_GROUP:PORT,TO_GROUP:PORT SERVER_PORT
"""
import sys

from group_update_peer import Group, address, listener_on, loopback_sender
from rtmfp_peer import option, options

MEMBERS = (0x1a, 0x1b, 0x2a)


def main():
    name, heard_at, told_at = sys.argv[1].split(",")
    prefix = option(0x01, b"") + option(0x0e, (name + " " + sys.argv[2]).encode()) + option(0x1b, b"")
    group = Group("G:" + prefix.hex())
    listener = listener_on(heard_at)
    sender = loopback_sender()
    to = address(told_at)
    while True:
        plain = group.unseal(listener.recv(8192))
        try:
            found = options(plain) if plain is not None else []
        except ValueError:
            continue
        kept = b"".join(option(t, v) for t, v in found if t is not None and t not in MEMBERS)
        if kept:
            sender.sendto(group.seal(kept), to)


if __name__ == "__main__":
    main()
